// Preloaded into the real tolvane to change a file under it at a chosen moment: on its first
// read of TOLVANE_FAULT_PATH, the file shrinks, grows or is deleted (TOLVANE_FAULT); or, on its
// third read, once a first part has been copied, the process gets signal TOLVANE_FAULT_SIGNAL
// (TOLVANE_FAULT=signal). With TOLVANE_NO_TMPFILE set, the file system seems to offer no
// O_TMPFILE, so that the image is written under a hidden name.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

static int fault_done;
static int reads_seen;

// dlsym returns an object pointer; POSIX guarantees it converts to a function pointer this way.

static void MaybeStrike(int fd) {
  const char* path = getenv("TOLVANE_FAULT_PATH");
  const char* fault = getenv("TOLVANE_FAULT");
  struct stat target, opened;
  if (fault_done || !path || !fault || stat(path, &target) != 0 || fstat(fd, &opened) != 0 ||
      target.st_ino != opened.st_ino || target.st_dev != opened.st_dev) {
    return;
  }
  if (strcmp(fault, "signal") == 0) {
    if (++reads_seen == 3) {
      fault_done = 1;
      raise(atoi(getenv("TOLVANE_FAULT_SIGNAL")));
    }
    return;
  }
  fault_done = 1;
  if (strcmp(fault, "shrink") == 0) {
    truncate(path, target.st_size / 2);
  } else if (strcmp(fault, "grow") == 0) {
    const int out = open(path, O_WRONLY | O_APPEND);
    static const char more[5000];
    write(out, more, sizeof more);
    close(out);
  } else if (strcmp(fault, "delete") == 0) {
    unlink(path);
  }
}

ssize_t read(int fd, void* buffer, size_t size) {
  static ssize_t (*real)(int, void*, size_t);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "read");
  }
  MaybeStrike(fd);
  return real(fd, buffer, size);
}

ssize_t readv(int fd, const struct iovec* vectors, int count) {
  static ssize_t (*real)(int, const struct iovec*, int);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "readv");
  }
  MaybeStrike(fd);
  return real(fd, vectors, count);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static ssize_t (*real)(int, void*, size_t, off_t);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "pread");
  }
  MaybeStrike(fd);
  return real(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  static ssize_t (*real)(int, void*, size_t, off_t);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "pread64");
  }
  MaybeStrike(fd);
  return real(fd, buffer, size, offset);
}

static int RefuseTmpfile(int flags) {
  return getenv("TOLVANE_NO_TMPFILE") && (flags & O_TMPFILE) == O_TMPFILE;
}

typedef int (*OpenAtFunction)(int, const char*, int, ...);

// The mode is read whatever the flags: O_TMPFILE needs one as O_CREAT does.
static int OpenAtUnlessRefused(const char* name, OpenAtFunction* real, int dir_fd, const char* path,
                               int flags, mode_t mode) {
  if (!*real) {
    *(void**)real = dlsym(RTLD_NEXT, name);
  }
  if (RefuseTmpfile(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return (*real)(dir_fd, path, flags, mode);
}

int openat(int dir_fd, const char* path, int flags, ...) {
  static OpenAtFunction real;
  va_list args;
  va_start(args, flags);
  const mode_t mode = va_arg(args, mode_t);
  va_end(args);
  return OpenAtUnlessRefused("openat", &real, dir_fd, path, flags, mode);
}

int openat64(int dir_fd, const char* path, int flags, ...) {
  static OpenAtFunction real;
  va_list args;
  va_start(args, flags);
  const mode_t mode = va_arg(args, mode_t);
  va_end(args);
  return OpenAtUnlessRefused("openat64", &real, dir_fd, path, flags, mode);
}
