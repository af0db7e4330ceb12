// Preloaded into the real tolvane to change a file under it at a chosen moment: on its first
// read of TOLVANE_FAULT_PATH, the file shrinks, grows or is deleted (TOLVANE_FAULT); on its third
// read, once a first part has been copied, it is rewritten with the bytes of TOLVANE_FAULT_WITH
// (a file of its size), as `cp B.bin Nord.gif` does (TOLVANE_FAULT=rewrite-truncate: emptied,
// then written) or as `dd conv=notrunc` does (rewrite-in-place: written over); or, on its
// third read, the process gets signal TOLVANE_FAULT_SIGNAL
// (TOLVANE_FAULT=signal; TOLVANE_FAULT_READ=N on its N-th read instead, N=1 before any of it is
// copied; with TOLVANE_FAULT_AGAIN set, the signal comes once more at the next fsync or syncfs,
// as the files finished are being put in place; TOLVANE_FAULT=pause says "tolvane-fault: paused"
// on standard error there instead and waits, for a signal from outside or 30 seconds, or until
// the file TOLVANE_FAULT_RESUME exists where that is set), or
// crashes there for real (TOLVANE_FAULT=crash): a
// bad pointer (TOLVANE_FAULT_CRASH=segv), a page past the end of a mapped file (bus), abort()
// (abort) or an illegal instruction (ill). TOLVANE_FAULT=fifo puts a named pipe in the file's place
// the moment before it is first opened, as if swapped in between a look at the name and the open;
// TOLVANE_FAULT=kill-at-rename kills the process (SIGKILL) as it makes its first rename, when the
// file it puts in place has a hidden name. With TOLVANE_NO_TMPFILE set, the file system seems to
// offer no O_TMPFILE, so that the image is written under a hidden name. With TOLVANE_NO_LINKS set,
// it can neither rename without replacing (renameat2 with RENAME_NOREPLACE gives EINVAL) nor make
// hard links (linkat gives EPERM), as FAT and exFAT through FUSE. TOLVANE_FAULT=eio makes one step
// of putting a file in place fail with EIO, each time it is taken: TOLVANE_FAULT_AT=data-sync (an
// fsync of a file, and syncfs), name (linkat, renameat, renameat2) or folder-sync (an fsync of a
// folder). TOLVANE_FAULT=pull-card kills the process TOLVANE_FAULT_PID (a FUSE daemon: the card is
// pulled) once TOLVANE_FAULT_COUNT names have been given by rename, and waits for it to be gone.

#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static int fault_done;
static int reads_seen;

// dlsym returns an object pointer; POSIX guarantees it converts to a function pointer this way.

static void Crash(const char* how) {
  if (!how) {
    return;
  }
  if (strcmp(how, "segv") == 0) {
    *(volatile int*)(uintptr_t)8 = 1;
  } else if (strcmp(how, "bus") == 0) {
    // A mapping of an empty file: its first page lies past the file's end.
    const int empty = memfd_create("empty", 0);
    volatile char* page = mmap(NULL, 4096, PROT_READ, MAP_SHARED, empty, 0);
    if (page != MAP_FAILED) {
      (void)page[0];
    }
  } else if (strcmp(how, "abort") == 0) {
    abort();
  } else if (strcmp(how, "ill") == 0) {
    __builtin_trap();
  }
}

// Writes the bytes of `with` over `path`, emptied first or not, as cp and dd do.
static void Rewrite(const char* path, const char* with, int truncate_first) {
  // Past the clock's tick: a change within the tick of the last one may carry the same time stamp
  // on kernels without fine-grained time stamps, which no reader could tell from no change.
  const struct timespec tick = {0, 20 * 1000 * 1000};
  nanosleep(&tick, NULL);
  const int in = open(with, O_RDONLY);
  const int out = open(path, O_WRONLY | (truncate_first ? O_TRUNC : 0));
  static char bytes[65536];
  ssize_t got;
  // This shim's own read, which strikes no more once it has struck.
  while (in >= 0 && out >= 0 && (got = read(in, bytes, sizeof bytes)) > 0) {
    write(out, bytes, (size_t)got);
  }
  close(in);
  close(out);
}

static void MaybeStrike(int fd) {
  const char* path = getenv("TOLVANE_FAULT_PATH");
  const char* fault = getenv("TOLVANE_FAULT");
  struct stat target, opened;
  if (fault_done || !path || !fault || stat(path, &target) != 0 || fstat(fd, &opened) != 0 ||
      target.st_ino != opened.st_ino || target.st_dev != opened.st_dev) {
    return;
  }
  const int pause = strcmp(fault, "pause") == 0;
  if (strcmp(fault, "signal") == 0 || pause) {
    const char* at = getenv("TOLVANE_FAULT_READ");
    if (++reads_seen == (at ? atoi(at) : 3)) {
      fault_done = 1;
      if (pause) {
        static const char said[] = "tolvane-fault: paused\n";
        write(2, said, sizeof said - 1);
        // Until the test says go on, or a handled signal ends it early.
        const char* resume = getenv("TOLVANE_FAULT_RESUME");
        const struct timespec moment = {0, 10 * 1000 * 1000};
        for (int waited = 0; resume && access(resume, F_OK) != 0 && waited < 3000; ++waited) {
          nanosleep(&moment, NULL);
        }
        if (!resume) {
          sleep(30);
        }
      } else {
        raise(atoi(getenv("TOLVANE_FAULT_SIGNAL")));
      }
    }
    return;
  }
  if (strncmp(fault, "rewrite-", 8) == 0) {
    if (++reads_seen == 3) {
      fault_done = 1;
      Rewrite(path, getenv("TOLVANE_FAULT_WITH"), strcmp(fault, "rewrite-truncate") == 0);
    }
    return;
  }
  if (strcmp(fault, "crash") == 0) {
    if (++reads_seen == 3) {
      fault_done = 1;
      Crash(getenv("TOLVANE_FAULT_CRASH"));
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

static int FaultIs(const char* name) {
  const char* fault = getenv("TOLVANE_FAULT");
  return fault && strcmp(fault, name) == 0;
}

// The second signal of TOLVANE_FAULT_AGAIN, once the first has come.
static void MaybeSignalAgain(void) {
  static int again_done;
  if (fault_done && !again_done && FaultIs("signal") && getenv("TOLVANE_FAULT_AGAIN")) {
    again_done = 1;
    raise(atoi(getenv("TOLVANE_FAULT_SIGNAL")));
  }
}

static void MaybeSwapForPipe(const char* opened) {
  const char* path = getenv("TOLVANE_FAULT_PATH");
  struct stat target, named;
  if (fault_done || !path || !FaultIs("fifo") || stat(path, &target) != 0 ||
      stat(opened, &named) != 0 || target.st_ino != named.st_ino || target.st_dev != named.st_dev) {
    return;
  }
  fault_done = 1;
  unlink(path);
  mkfifo(path, 0644);
}

// Whether TOLVANE_FAULT=eio strikes at `step`; then errno is EIO.
static int FailsWithEio(const char* step) {
  const char* at = getenv("TOLVANE_FAULT_AT");
  if (FaultIs("eio") && at && strcmp(at, step) == 0) {
    errno = EIO;
    return 1;
  }
  return 0;
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "fsync");
  }
  MaybeSignalAgain();
  struct stat st;
  if (fstat(fd, &st) == 0 && FailsWithEio(S_ISDIR(st.st_mode) ? "folder-sync" : "data-sync")) {
    return -1;
  }
  return real(fd);
}

int syncfs(int fd) {
  static int (*real)(int);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "syncfs");
  }
  MaybeSignalAgain();
  if (FailsWithEio("data-sync")) {
    return -1;
  }
  return real(fd);
}

static int names_given;

// After a rename that succeeded.
static void MaybePullCard(void) {
  const char* pid = getenv("TOLVANE_FAULT_PID");
  const char* count = getenv("TOLVANE_FAULT_COUNT");
  if (!FaultIs("pull-card") || !pid || !count || ++names_given != atoi(count)) {
    return;
  }
  const pid_t daemon = (pid_t)atoi(pid);
  kill(daemon, SIGKILL);
  for (int tries = 0; tries < 500 && kill(daemon, 0) == 0; ++tries) {
    usleep(10000);
  }
}

static void MaybeKillAtRename(void) {
  if (FaultIs("kill-at-rename")) {
    kill(getpid(), SIGKILL);
  }
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "rename");
  }
  if (FailsWithEio("name")) {
    return -1;
  }
  MaybeKillAtRename();
  return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "renameat");
  }
  if (FailsWithEio("name")) {
    return -1;
  }
  MaybeKillAtRename();
  const int result = real(from_dir, from, to_dir, to);
  if (result == 0) {
    MaybePullCard();
  }
  return result;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "renameat2");
  }
  if (getenv("TOLVANE_NO_LINKS") && (flags & RENAME_NOREPLACE)) {
    errno = EINVAL;
    return -1;
  }
  if (FailsWithEio("name")) {
    return -1;
  }
  MaybeKillAtRename();
  return real(from_dir, from, to_dir, to, flags);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static int (*real)(int, const char*, int, const char*, int);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "linkat");
  }
  if (getenv("TOLVANE_NO_LINKS")) {
    errno = EPERM;
    return -1;
  }
  if (FailsWithEio("name")) {
    return -1;
  }
  return real(from_dir, from, to_dir, to, flags);
}

FILE* fopen(const char* path, const char* mode) {
  static FILE* (*real)(const char*, const char*);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "fopen");
  }
  MaybeSwapForPipe(path);
  return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  static FILE* (*real)(const char*, const char*);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "fopen64");
  }
  MaybeSwapForPipe(path);
  return real(path, mode);
}

typedef int (*OpenFunction)(const char*, int, ...);

int open(const char* path, int flags, ...) {
  static OpenFunction real;
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "open");
  }
  va_list args;
  va_start(args, flags);
  const mode_t mode = va_arg(args, mode_t);
  va_end(args);
  MaybeSwapForPipe(path);
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static OpenFunction real;
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "open64");
  }
  va_list args;
  va_start(args, flags);
  const mode_t mode = va_arg(args, mode_t);
  va_end(args);
  MaybeSwapForPipe(path);
  return real(path, flags, mode);
}

// TOLVANE_FAULT=list-eio: every listing of the folder TOLVANE_FAULT_PATH fails with EIO at its
// first entry, as on a failing disk.
static int ListingFails(DIR* listing) {
  const char* folder = getenv("TOLVANE_FAULT_PATH");
  struct stat target, listed;
  if (!listing || !FaultIs("list-eio") || !folder || stat(folder, &target) != 0 ||
      fstat(dirfd(listing), &listed) != 0 || target.st_ino != listed.st_ino ||
      target.st_dev != listed.st_dev) {
    return 0;
  }
  errno = EIO;
  return 1;
}

struct dirent* readdir(DIR* listing) {
  static struct dirent* (*real)(DIR*);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "readdir");
  }
  return ListingFails(listing) ? NULL : real(listing);
}

struct dirent64* readdir64(DIR* listing) {
  static struct dirent64* (*real)(DIR*);
  if (!real) {
    *(void**)&real = dlsym(RTLD_NEXT, "readdir64");
  }
  return ListingFails(listing) ? NULL : real(listing);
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
