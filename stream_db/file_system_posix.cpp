#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "stream_db/file_system.h"
#include "stream_db/path.h"
#include "stream_db/stored_name.h"

namespace stream_db {
namespace {

std::error_code LastError() {
  return {errno, std::system_category()};
}

FileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

class PosixSourceFile final : public SourceFile {
 public:
  PosixSourceFile(int fd, const struct stat& st) : fd_(fd), st_(st) {}
  ~PosixSourceFile() override { ::close(fd_); }

  FileId Id() const override { return IdOf(st_); }
  bool IsRegularFile() const override { return S_ISREG(st_.st_mode); }
  std::uint64_t Size() const override { return static_cast<std::uint64_t>(st_.st_size); }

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
        error = LastError();
        return total;
      }
      if (got == 0) {
        return total;
      }
      total += static_cast<std::size_t>(got);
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

 private:
  int fd_;
  struct stat st_;
};

// Writes go to a temporary file beside the target, renamed onto it once complete, so that an
// existing image is never left half overwritten. A target that is not a regular file (a device,
// a pipe) is written in place: there is nothing to rename onto.
class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string temporary_path, std::string target_path)
      : fd_(fd), temporary_path_(std::move(temporary_path)), target_path_(std::move(target_path)) {}

  ~PosixOutputFile() override {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (!committed_ && !temporary_path_.empty()) {
      ::unlink(temporary_path_.c_str());
    }
  }

  std::error_code Write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
      if (wrote < 0) {
        if (errno == EINTR) {
          continue;
        }
        return LastError();
      }
      bytes = bytes.subspan(static_cast<std::size_t>(wrote));
    }
    return {};
  }

  std::error_code Commit() override {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      return LastError();
    }
    if (!temporary_path_.empty() && ::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
      return LastError();
    }
    committed_ = true;
    return {};
  }

 private:
  int fd_;
  std::string temporary_path_;  // empty when writing in place
  std::string target_path_;
  bool committed_ = false;
};

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the image really goes: through a link to its target, so that the link stays a link.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::string target(resolved);
      ::free(resolved);
      return target;
    }
  }
  return path;
}

int CreateTemporaryBeside(const std::string& target, std::string& temporary_path) {
  static std::atomic<unsigned> counter{0};
  const std::string directory = DirectoryOf(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Short, so that it fits wherever the target's own (up to 255-byte) name does.
    temporary_path = JoinPath(directory, ".tolvane-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter++) + ".tmp");
    const int fd =
        ::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<SourceFile> OpenSource(const std::string& path, std::error_code& error) override {
    // Non-blocking, so that a pipe given as the source is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      error = LastError();
      return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      error = LastError();
      ::close(fd);
      return nullptr;
    }
    if (S_ISREG(st.st_mode)) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return std::make_unique<PosixSourceFile>(fd, st);
  }

  std::optional<std::string> StoredName(const std::string& path,
                                        const SourceFile& source) override {
    const std::string given(LastPathComponent(path));
    const FileId opened = source.Id();
    DIR* dir = ::opendir(DirectoryOf(path).c_str());
    if (!dir) {
      return std::nullopt;
    }
    // Only entries that may lead to the file are looked at closely: its own inode number, or a
    // link, or a type the directory does not tell.
    std::vector<DirectoryEntry> candidates;
    std::vector<DirectoryEntry> others;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      const bool maybe = name == given || entry->d_ino == opened.index || entry->d_type == DT_LNK ||
                         entry->d_type == DT_UNKNOWN;
      (maybe ? candidates : others).push_back({name, {}});
    }
    auto identify = [&](std::vector<DirectoryEntry>& entries) {
      for (auto& entry : entries) {
        struct stat st;
        if (::fstatat(::dirfd(dir), entry.name.c_str(), &st, 0) == 0) {
          entry.id = IdOf(st);
        }
      }
      return PickStoredName(given, opened, entries);
    };
    auto found = identify(candidates);
    if (!found) {
      // Some file systems report other inode numbers in listings than in stat: ask each entry.
      found = identify(others);
    }
    ::closedir(dir);
    return found;
  }

  std::optional<FileId> ExistingFileId(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      return std::nullopt;
    }
    return IdOf(st);
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path,
                                           std::error_code& error) override {
    const std::string target = ResolveTarget(path);
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        error = LastError();
        return nullptr;
      }
      return std::make_unique<PosixOutputFile>(fd, std::string(), target);
    }
    // A read-only image stays protected, as it would be from being opened for writing.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
      error = LastError();
      return nullptr;
    }
    std::string temporary_path;
    const int fd = CreateTemporaryBeside(target, temporary_path);
    if (fd < 0) {
      error = LastError();
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd, std::move(temporary_path), target);
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

void IgnoreFileSizeLimitSignal() {
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace stream_db
