#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "disk/disk_error.h"
#include "disk/file_system_kind_posix.h"
#include "disk/file_system_posix.h"
#include "disk/hidden_file_posix.h"
#include "disk/path.h"

namespace tolvane::disk {
namespace {

// Where the file system offers O_TMPFILE, a file being written has no name at all, and even
// SIGKILL leaves nothing. It takes its name by one link where nothing stands there; it is linked
// under a hidden name only to replace an entry, the instant before the rename. File systems
// without O_TMPFILE need the hidden name for the whole write. See hidden_file_posix.h for what
// removes such names when the process ends before they are gone.

std::error_code Errno(int value) {
  return {value, std::system_category()};
}

// A large file's bytes are sent on to the disk as they are written, a few MiB at a time, so
// that the sync that ends it waits for the last of them only. Small files never reach it.
constexpr off_t kWriteBackStep = 8 << 20;

}  // namespace

struct PosixOutputFolder {
  int fd = -1;
  FileId id;
  bool syncfs_reaches_disk = true;  // known to: each file is synced on its own elsewhere
  bool in_memory_only = false;      // tmpfs, ramfs
  PosixOutputFolder() = default;
  PosixOutputFolder(const PosixOutputFolder&) = delete;
  PosixOutputFolder& operator=(const PosixOutputFolder&) = delete;
  ~PosixOutputFolder() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

namespace {

// --- The file ------------------------------------------------------------------------------

class PosixOutputFile final : public OutputFile {
 public:
  // Goes into `folder`, at `name` in it.
  PosixOutputFile(std::shared_ptr<const PosixOutputFolder> folder, std::string name,
                  ExistingEntry existing)
      : folder_(std::move(folder)),
        directory_fd_(folder_->fd),
        name_(std::move(name)),
        existing_(existing) {}

  ~PosixOutputFile() override {
    // The name goes before the descriptor. A FUSE daemon (libfuse) keeps a file removed while
    // open as .fuse_hidden* and deletes it when it is closed; removed just after the close, the
    // removal can overtake the close on its way to the daemon, which then kept the whole file
    // (fuse2fs, a full disk).
    if (hidden_.Claimed()) {
      ::unlinkat(directory_fd_, hidden_.name(), 0);
    }
    hidden_.Release();
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  // `permissions`, less the umask, are the new file's mode.
  std::error_code Open(FilePermissions permissions) {
    const mode_t mode = static_cast<mode_t>(permissions & 0666);
    // No name at all where the file system can do that; a hidden one where it cannot.
    fd_ = ::openat(directory_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        if (!hidden_.Claim(directory_fd_)) {
          return Errno(EMFILE);
        }
        fd_ = ::openat(directory_fd_, hidden_.name(),
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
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
    return fd_ < 0 ? LastSystemError() : std::error_code{};
  }

  // A replaced file passes on its permission bits as far as the new file's own allow (the
  // source's, less the umask), so that it may narrow them, never widen them; and its group, where
  // we may set it, only when it is this user's own: an entry someone else planted (a shared
  // folder, where any member may make one) chooses nothing of who can read the new file.
  void TakeOwnershipAndModeOf(const struct stat& old) {
    if (old.st_uid == ::geteuid()) {
      (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    }
    struct stat own;
    if (::fstat(fd_, &own) == 0) {
      (void)::fchmod(fd_, own.st_mode & old.st_mode & 0666);
    }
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
      written_ += wrote;
    }
    if (written_ - sent_to_disk_ >= kWriteBackStep) {
      // Only starts the write-back, without waiting: the sync still decides what is durable.
      (void)::sync_file_range(fd_, sent_to_disk_, written_ - sent_to_disk_, SYNC_FILE_RANGE_WRITE);
      sent_to_disk_ = written_;
    }
    return {};
  }

  std::error_code Sync() override {
    return ::fsync(fd_) == 0 ? std::error_code{} : LastSystemError();
  }

  std::error_code SyncFileSystem() override {
    if (!folder_->syncfs_reaches_disk) {
      return Errno(ENOTSUP);
    }
    return ::syncfs(directory_fd_) == 0 ? std::error_code{} : LastSystemError();
  }

  std::error_code PutInPlace() override {
    const std::error_code error = hidden_.Claimed() ? RenameHidden() : LinkUnnamed();
    if (!error) {
      hidden_.Release();
    }
    return error;
  }

  std::error_code SyncDirectory() override {
    // Some file systems cannot sync a folder, and keep their names safe by other means.
    if (::fsync(directory_fd_) != 0 && errno != EINVAL && errno != ENOTSUP) {
      return LastSystemError();
    }
    return {};
  }

  FileId FolderId() const override { return folder_->id; }

  const std::string& Name() const { return name_; }

  bool InMemoryOnly() const override { return folder_->in_memory_only; }

  bool SyncedOnItsOwn() const override { return !folder_->syncfs_reaches_disk; }

 private:
  // An unnamed file: linked in at its name, which fails on any entry there; an entry that is to
  // be replaced is replaced by a rename from a hidden name.
  std::error_code LinkUnnamed() {
    // Where nothing stands at the name, the link itself puts the file in place, in one step.
    const std::error_code direct = Link(name_.c_str());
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

  std::error_code Link(const char* name) {
    if (::linkat(fd_, "", directory_fd_, name, AT_EMPTY_PATH) == 0) {
      return {};
    }
    if (errno != ENOENT && errno != EPERM) {
      return LastSystemError();
    }
    // AT_EMPTY_PATH needs a privilege on older kernels; the file's /proc entry does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), directory_fd_, name, AT_SYMLINK_FOLLOW) == 0) {
      return {};
    }
    return errno == EEXIST ? std::make_error_code(std::errc::file_exists) : LastSystemError();
  }

  std::error_code RenameHidden() {
    const char* from = hidden_.name();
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
      if (::linkat(directory_fd_, from, directory_fd_, to, 0) == 0) {
        ::unlinkat(directory_fd_, from, 0);
      } else if (errno == EEXIST) {
        return std::make_error_code(std::errc::file_exists);
      } else if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) {
        return LastSystemError();
      } else if (const std::error_code error = RenameUnlessTaken(from, to)) {
        return error;  // neither (FAT): the name is looked at, then the rename made
      }
    }
    hidden_.Release();
    return {};
  }

  // An entry made at the name between the look and the rename is replaced: the one window
  // where a file system has no way to refuse in the same step.
  std::error_code RenameUnlessTaken(const char* from, const char* to) {
    struct stat st;
    if (::fstatat(directory_fd_, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return std::make_error_code(std::errc::file_exists);
    }
    if (errno != ENOENT) {
      return LastSystemError();
    }
    if (::renameat(directory_fd_, from, directory_fd_, to) != 0) {
      return LastSystemError();
    }
    return {};
  }

  std::shared_ptr<const PosixOutputFolder> folder_;  // first: it outlives the claim on its name
  int directory_fd_;
  std::string name_;
  ExistingEntry existing_;
  int fd_ = -1;
  off_t written_ = 0;       // bytes written so far
  off_t sent_to_disk_ = 0;  // of which write-back was started for the first so many
  HiddenFileClaim hidden_;
};

// A read-only file stays protected, as it would be from being opened for writing: one this user
// may not write, and, as root may write anything, one with no write bit at all.
std::error_code WriteProtection(int directory_fd, const std::string& name, const struct stat& old) {
  if ((old.st_mode & 0222) == 0) {
    return make_error_code(DiskError::ReadOnlyFile);
  }
  if (::faccessat(directory_fd, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    // Any other reason (a read-only disk) is the system's.
    return errno == EACCES || errno == EPERM ? make_error_code(DiskError::ReadOnlyFile)
                                             : LastSystemError();
  }
  return {};
}

// Whether the new file may take anything of the regular file `old` it replaces: not from a hard
// link, whose owner and mode are another file's.
bool MayPassOnOwnerAndMode(const struct stat& old) {
  return old.st_nlink == 1;
}

}  // namespace

std::shared_ptr<PosixOutputFolder> PosixFileSystem::OutputFolder(std::string_view path,
                                                                 std::string_view name,
                                                                 std::error_code& error) {
  // Known by the path's part before its last name ("out/", or "" for the working folder): a
  // batch asks once per image, and finds its folder without making a string.
  const std::string_view part = path.substr(0, path.size() - name.size());
  if (const auto known = output_folders_.find(part); known != output_folders_.end()) {
    return known->second;
  }
  const std::string directory = DirectoryOf(path);
  auto folder = std::make_shared<PosixOutputFolder>();
  folder->fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  struct statfs fs;
  if (folder->fd < 0 || ::fstat(folder->fd, &st) != 0 || ::fstatfs(folder->fd, &fs) != 0) {
    error = LastSystemError();
    return nullptr;
  }
  folder->id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
  const auto kind = static_cast<unsigned long>(fs.f_type);
  folder->syncfs_reaches_disk = SyncFileSystemReachesDisk(kind);
  folder->in_memory_only = LivesInMemoryOnly(kind);
  // Once a run and folder, in one listing: what writers now gone left hidden there.
  RemoveLeftoverHiddenFiles(folder->fd);
  output_folders_.emplace(part, folder);
  return folder;
}

std::unique_ptr<OutputFile> PosixFileSystem::CreateOutput(const std::string& path,
                                                          ExistingEntry existing,
                                                          FilePermissions permissions,
                                                          std::error_code& error) {
  const std::string_view last = LastPathComponent(path);
  if (last.empty() || last == "." || last == "..") {
    error = make_error_code(DiskError::OutputIsFolder);
    return nullptr;
  }
  auto folder = OutputFolder(path, last, error);
  if (!folder) {
    return nullptr;
  }
  const int directory_fd = folder->fd;
  auto output = std::make_unique<PosixOutputFile>(folder, std::string(last), existing);
  const std::string& name = output->Name();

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
  if (exists && S_ISREG(old.st_mode) && (error = WriteProtection(directory_fd, name, old))) {
    return nullptr;
  }
  if ((error = output->Open(permissions))) {
    return nullptr;
  }
  if (exists && S_ISREG(old.st_mode) && MayPassOnOwnerAndMode(old)) {
    output->TakeOwnershipAndModeOf(old);
  }
  return output;
}

}  // namespace tolvane::disk
