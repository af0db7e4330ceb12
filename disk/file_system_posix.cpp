#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "disk/disk_error.h"
#include "disk/file_system_posix.h"
#include "disk/output_batch.h"
#include "disk/path.h"

namespace tolvane::disk {
namespace {

// What a reader here takes in one read at least (the packer reads 1 MiB at a time).
constexpr off_t kReadInOneGo = 256 * 1024;

FileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class PosixSourceFile final : public SourceFile {
 public:
  PosixSourceFile(int fd, const struct stat& st) : fd_(fd), st_(st) {}
  ~PosixSourceFile() override { ::close(fd_); }

  FileId Id() const override { return IdOf(st_); }
  bool IsRegularFile() const override { return S_ISREG(st_.st_mode); }
  bool IsFolder() const override { return S_ISDIR(st_.st_mode); }
  std::uint64_t Size() const override { return static_cast<std::uint64_t>(st_.st_size); }
  FilePermissions Permissions() const override { return st_.st_mode & 0666; }

  std::error_code ChangeSinceOpened() const override {
    struct stat now;
    if (::fstat(fd_, &now) != 0) {
      return LastSystemError();
    }
    if (now.st_dev != st_.st_dev || now.st_ino != st_.st_ino || now.st_size != st_.st_size ||
        !SameTime(now.st_mtim, st_.st_mtim)) {
      return make_error_code(DiskError::WrittenWhileRead);
    }
    if (!SameTime(now.st_ctim, st_.st_ctim)) {
      return make_error_code(DiskError::StatusChangedWhileRead);
    }
    return {};
  }

  std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                       std::error_code& error) override {
    std::size_t total = 0;
    std::size_t next = 0;  // first buffer not yet full
    std::size_t done_in_next = 0;
    while (next < buffers.size()) {
      iovec vectors[IOV_MAX];
      int count = 0;
      for (std::size_t i = next; i < buffers.size() && count < IOV_MAX; ++i) {
        const std::size_t skip = i == next ? done_in_next : 0;
        vectors[count].iov_base = buffers[i].data() + skip;
        vectors[count].iov_len = buffers[i].size() - skip;
        ++count;
      }
      const ssize_t got = ::readv(fd_, vectors, count);
      if (got < 0) {
        if (errno == EINTR) {
          continue;
        }
        error = LastSystemError();
        return total;
      }
      if (got == 0) {
        return total;
      }
      total += static_cast<std::size_t>(got);
      offset_ += got;
      // Short of what was asked, at the size the file had when opened: its end, as a further
      // read would say (one that grew since gave its new bytes to this read).
      if (static_cast<std::size_t>(got) < Asked(vectors, count) && offset_ >= st_.st_size) {
        return total;
      }
      auto left = static_cast<std::size_t>(got);
      while (next < buffers.size() && left >= buffers[next].size() - done_in_next) {
        left -= buffers[next].size() - done_in_next;
        ++next;
        done_in_next = 0;
      }
      done_in_next += left;
      // Empty buffers need no read.
      while (next < buffers.size() && buffers[next].size() == done_in_next) {
        ++next;
        done_in_next = 0;
      }
    }
    return total;
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out,
                     std::error_code& error) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t got =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) {
          continue;
        }
        error = LastSystemError();
        break;
      }
      if (got == 0) {
        break;  // the end, sooner than the size measured: the reader says so
      }
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  static std::size_t Asked(const iovec* vectors, int count) {
    std::size_t asked = 0;
    for (int i = 0; i < count; ++i) {
      asked += vectors[i].iov_len;
    }
    return asked;
  }

  int fd_;
  struct stat st_;
  off_t offset_ = 0;
};

// Descriptors a run holds beside its outputs, at most: the three standard streams, a source, an
// output folder or two, a listing of a folder and a small system file being read.
constexpr rlim_t kDescriptorsBesideOutputs = 12;
constexpr rlim_t kMostOpenOutputs = kMostOutputsHeld;

std::size_t OutputsTheLimitLeaves() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kMostOpenOutputs;
  }
  if (limit.rlim_cur <= kDescriptorsBesideOutputs) {
    return 1;
  }
  return static_cast<std::size_t>(
      std::min(limit.rlim_cur - kDescriptorsBesideOutputs, kMostOpenOutputs));
}

}  // namespace

PosixFileSystem::PosixFileSystem() : max_open_outputs_(OutputsTheLimitLeaves()) {}

PosixFileSystem::~PosixFileSystem() = default;

std::unique_ptr<SourceFile> PosixFileSystem::OpenSource(const std::string& path,
                                                        std::error_code& error) {
  // Non-blocking, so that a pipe given as the source is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = LastSystemError();
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = LastSystemError();
    ::close(fd);
    return nullptr;
  }
  // A file one read takes whole needs no read-ahead, and never waits whatever its flags say.
  if (S_ISREG(st.st_mode) && st.st_size > kReadInOneGo) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return std::make_unique<PosixSourceFile>(fd, st);
}

std::optional<std::string> PosixFileSystem::StoredName(const std::string& path,
                                                       const SourceFile& source) {
  return stored_names_.Find(DirectoryOf(path), std::string(LastPathComponent(path)), source.Id());
}

bool PosixFileSystem::FoldsLetterCase(const std::string& directory,
                                      const std::string& present_name) {
  return FolderFoldsLetterCase(*directories_, directory, present_name);
}

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace tolvane::disk
