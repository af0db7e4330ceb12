#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "disk/disk_error.h"
#include "disk/file_system_posix.h"
#include "disk/path.h"

namespace stream_db {
namespace {

// --- Temporary names and signals -----------------------------------------------------------
//
// Where the file system offers O_TMPFILE, a file being written has no name at all, and even
// SIGKILL leaves nothing. It still needs a hidden name for the moment between linking it in and
// renaming it onto its place, and file systems without O_TMPFILE need one for the whole write.
// While such a name exists, SIGINT, SIGTERM, SIGHUP and SIGPIPE remove it first and then end the
// process as they would have. A signal the process ignores or handles itself is left alone.
//
// Signals are process-wide, so this table is too: the handler may only read static memory.

constexpr int kCleanedUpSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// More than a batch of images holds at once (1024) without O_TMPFILE; past that, a claim fails
// and the batch is put in place early.
constexpr std::size_t kTemporarySlots = 2048;

struct TemporarySlot {
  volatile sig_atomic_t in_use;
  int directory_fd;
  char name[NAME_MAX + 1];
};

TemporarySlot temporary_slots[kTemporarySlots];
std::mutex temporary_slots_mutex;

void RemoveTemporariesAndDie(int signal_number) {
  for (auto& slot : temporary_slots) {
    if (slot.in_use) {
      ::unlinkat(slot.directory_fd, slot.name, 0);
    }
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);  // delivered, by its default action, once this handler returns
}

void InstallSignalCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = &RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : kCleanedUpSignals) {
      sigaddset(&action.sa_mask, signal_number);
    }
    for (const int signal_number : kCleanedUpSignals) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
          !(current.sa_flags & SA_SIGINFO)) {
        ::sigaction(signal_number, &action, nullptr);
      }
    }
  });
}

// Claimed before the name is created, released once it is gone, so that no moment is uncovered.
class HiddenName {
 public:
  HiddenName() = default;
  ~HiddenName() { Release(); }
  HiddenName(const HiddenName&) = delete;
  HiddenName& operator=(const HiddenName&) = delete;

  // A fresh name in the folder open as `directory_fd`; false when every slot is taken.
  bool Claim(int directory_fd) {
    static std::atomic<unsigned> counter{0};
    InstallSignalCleanup();
    // Short, so that it fits wherever the final (up to 255-byte) name does.
    name_ = ".tolvane-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const std::lock_guard lock(temporary_slots_mutex);
    for (std::size_t i = 0; i < kTemporarySlots; ++i) {
      if (!temporary_slots[i].in_use) {
        TemporarySlot& slot = temporary_slots[i];
        slot.directory_fd = directory_fd;
        std::memcpy(slot.name, name_.c_str(), name_.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the name is whole before it is used
        slot.in_use = 1;
        slot_ = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }

  void Release() {
    if (slot_ >= 0) {
      const std::lock_guard lock(temporary_slots_mutex);
      temporary_slots[slot_].in_use = 0;
      slot_ = -1;
    }
  }

  bool Claimed() const { return slot_ >= 0; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int slot_ = -1;
};

std::error_code Errno(int value) {
  return {value, std::system_category()};
}

// --- The file ------------------------------------------------------------------------------

class PosixOutputFile final : public OutputFile {
 public:
  // Takes `directory_fd`, the target's folder, and `name`, the target's name in it.
  PosixOutputFile(int directory_fd, std::string name, ExistingEntry existing)
      : directory_fd_(directory_fd), name_(std::move(name)), existing_(existing) {}

  ~PosixOutputFile() override {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (hidden_.Claimed()) {
      ::unlinkat(directory_fd_, hidden_.name().c_str(), 0);
    }
    hidden_.Release();
    ::close(directory_fd_);
  }

  std::error_code Open() {
    // No name at all where the file system can do that; a hidden one where it cannot.
    fd_ = ::openat(directory_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        if (!hidden_.Claim(directory_fd_)) {
          return Errno(EMFILE);
        }
        fd_ = ::openat(directory_fd_, hidden_.name().c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0) {
          const int reason = errno;
          hidden_.Release();
          if (reason != EEXIST) {
            return Errno(reason);
          }
          errno = EEXIST;
        }
      }
    }
    if (fd_ < 0) {
      return LastSystemError();
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      return LastSystemError();
    }
    id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
    return {};
  }

  // A replaced file keeps its permission bits, and its owner and group where we may set them.
  void TakeOwnershipAndModeOf(const struct stat& old) {
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
      (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    }
    (void)::fchmod(fd_, old.st_mode & 0777);
  }

  std::error_code Write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
      if (wrote < 0) {
        if (errno == EINTR) {
          continue;
        }
        return LastSystemError();
      }
      if (wrote == 0) {
        return Errno(EIO);  // no progress: waiting would never end
      }
      bytes = bytes.subspan(static_cast<std::size_t>(wrote));
    }
    return {};
  }

  std::error_code Sync() override {
    return ::fsync(fd_) == 0 ? std::error_code{} : LastSystemError();
  }

  std::error_code PutInPlace() override {
    const std::error_code error = hidden_.Claimed() ? RenameHidden() : LinkUnnamed();
    if (!error) {
      hidden_.Release();
    }
    return error;
  }

  FileId Id() const override { return id_; }

 private:
  // An unnamed file: linked in at its name, which fails on any entry there; an entry that is to
  // be replaced is replaced by a rename from a hidden name.
  std::error_code LinkUnnamed() {
    // Where nothing stands at the name, the link itself puts the file in place, in one step.
    const std::error_code direct = Link(name_);
    if (existing_ == ExistingEntry::Keep || direct != std::errc::file_exists) {
      return direct;
    }
    for (int attempt = 0;; ++attempt) {
      if (!hidden_.Claim(directory_fd_)) {
        return Errno(EMFILE);
      }
      const std::error_code error = Link(hidden_.name());
      if (!error) {
        break;
      }
      hidden_.Release();
      if (error != std::errc::file_exists || attempt == 100) {
        return error;
      }
    }
    return RenameHidden();
  }

  std::error_code Link(const std::string& name) {
    if (::linkat(fd_, "", directory_fd_, name.c_str(), AT_EMPTY_PATH) == 0) {
      return {};
    }
    if (errno != ENOENT && errno != EPERM) {
      return LastSystemError();
    }
    // AT_EMPTY_PATH needs a privilege on older kernels; the file's /proc entry does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), directory_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return {};
    }
    return errno == EEXIST ? std::make_error_code(std::errc::file_exists) : LastSystemError();
  }

  std::error_code RenameHidden() {
    const char* from = hidden_.name().c_str();
    const char* to = name_.c_str();
    if (existing_ == ExistingEntry::Replace) {
      if (::renameat(directory_fd_, from, directory_fd_, to) != 0) {
        return errno == EISDIR || errno == ENOTEMPTY ? make_error_code(DiskError::OutputIsFolder)
                                                     : LastSystemError();
      }
    } else if (::renameat2(directory_fd_, from, directory_fd_, to, RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) {
        return errno == EEXIST ? std::make_error_code(std::errc::file_exists) : LastSystemError();
      }
      // Where the file system cannot rename without replacing: a hard link fails on any existing
      // entry, links included, and the hidden name is then dropped.
      if (::linkat(directory_fd_, from, directory_fd_, to, 0) != 0) {
        return errno == EEXIST ? std::make_error_code(std::errc::file_exists) : LastSystemError();
      }
      ::unlinkat(directory_fd_, from, 0);
    }
    hidden_.Release();
    return {};
  }

  int directory_fd_;
  std::string name_;
  ExistingEntry existing_;
  int fd_ = -1;
  HiddenName hidden_;
  FileId id_;
};

int OpenDirectory(const std::string& directory) {
  return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::unique_ptr<OutputFile> PosixFileSystem::CreateOutput(const std::string& path,
                                                          ExistingEntry existing,
                                                          std::error_code& error) {
  const std::string name(LastPathComponent(path));
  if (name.empty() || name == "." || name == "..") {
    error = make_error_code(DiskError::OutputIsFolder);
    return nullptr;
  }
  const int directory_fd = OpenDirectory(DirectoryOf(path));
  if (directory_fd < 0) {
    error = LastSystemError();
    return nullptr;
  }
  auto output = std::make_unique<PosixOutputFile>(directory_fd, name, existing);

  // What stands at the name now decides, before a byte is written. A name the file system
  // refuses shows here too (ENAMETOOLONG, EILSEQ).
  struct stat old;
  const bool exists = ::fstatat(directory_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) {
    error = LastSystemError();
    return nullptr;
  }
  if (exists && existing == ExistingEntry::Keep) {
    error = std::make_error_code(std::errc::file_exists);
    return nullptr;
  }
  if (exists && S_ISDIR(old.st_mode)) {
    error = make_error_code(DiskError::OutputIsFolder);
    return nullptr;
  }
  // A read-only file stays protected, as it would be from being opened for writing.
  if (exists && S_ISREG(old.st_mode) &&
      ::faccessat(directory_fd, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    error = LastSystemError();
    return nullptr;
  }
  if ((error = output->Open())) {
    return nullptr;
  }
  if (exists && S_ISREG(old.st_mode)) {
    output->TakeOwnershipAndModeOf(old);
  }
  return output;
}

std::error_code PosixFileSystem::SyncFileSystem(const std::string& directory) {
  const int fd = OpenDirectory(directory);
  if (fd < 0) {
    return LastSystemError();
  }
  const bool synced = ::syncfs(fd) == 0;
  const std::error_code error = synced ? std::error_code{} : LastSystemError();
  ::close(fd);
  return error;
}

std::error_code PosixFileSystem::SyncDirectory(const std::string& directory) {
  const int fd = OpenDirectory(directory);
  if (fd < 0) {
    return LastSystemError();
  }
  std::error_code error;
  // Some file systems cannot sync a folder, and keep their names safe by other means.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
    error = LastSystemError();
  }
  ::close(fd);
  return error;
}

}  // namespace stream_db
