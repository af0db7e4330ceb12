#pragma once

// The programs and the library reach the disk only through these interfaces, so that tests can
// fake a folder or make any call fail, and see in which order they came, and so that a browser
// can give a disk of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "disk/file_id.h"
#include "disk/output_file.h"

namespace tolvane::disk {

// Read and write bits, as a POSIX mode. Windows keeps none: there they are always kReadWriteAll.
using FilePermissions = std::uint32_t;
inline constexpr FilePermissions kReadWriteAll = 0666;

class SourceFile {
 public:
  virtual ~SourceFile() = default;
  virtual FileId Id() const = 0;
  virtual bool IsRegularFile() const = 0;
  virtual std::uint64_t Size() const = 0;  // as measured when it was opened
  // Its read and write bits, which an output made from it may have at most.
  virtual FilePermissions Permissions() const = 0;
  // Fills the buffers in order, each before the next. Returns the number of bytes read, which is
  // less than the buffers hold only at the end of the file or on an error (then `error` is set).
  virtual std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                               std::error_code& error) = 0;
  // Fills `out` from `offset`, whatever was read before. Returns the number of bytes read, fewer
  // than `out` holds only at the end of the file or on an error (then `error` is set).
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out,
                             std::error_code& error) = 0;
  // A folder: opened, so that it can be named for what it is.
  virtual bool IsFolder() const { return false; }
  // Asked once the last byte is read: whether the file changed since it was opened, told by its
  // identity, its size and the times of its last write and of its last change of status (to the
  // nanosecond where the system keeps them), which any write, truncation, rename, removal or
  // change of permissions sets. DiskError::WrittenWhileRead or DiskError::StatusChangedWhileRead
  // when they differ; the system's reason when they cannot be asked again. A writer that puts both
  // times back as they were, or writes within their grain, is not seen.
  virtual std::error_code ChangeSinceOpened() const = 0;
};

// What becomes of an entry that stands at an output's name.
enum class ExistingEntry {
  Replace,  // the entry itself is replaced, whatever it is (never what a link points to)
  Keep,     // it stays, and the output is refused with std::errc::file_exists
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The one way a file is opened for reading, a source to pack or an image to read: without
  // waiting (a named pipe would wait for a writer), and then asked what it is on what was opened,
  // so that what is read is what was checked. A folder opens too.
  virtual std::unique_ptr<SourceFile> OpenSource(const std::string& path,
                                                 std::error_code& error) = 0;
  // The name under which the opened file's directory stores it; nothing when no entry is found.
  virtual std::optional<std::string> StoredName(const std::string& path,
                                                const SourceFile& source) = 0;
  // Whether `directory` takes names that differ only in letter case (FoldLetterCase) for one name,
  // as FAT and exFAT cards do, told by what it answers for `present_name`, a name with letters
  // known to be there (a few queries: a caller asks once per folder).
  virtual bool FoldsLetterCase(const std::string& directory, const std::string& present_name) = 0;
  // How many outputs may be open at once: what the limit of open files, read once, leaves beside
  // the files a run needs besides (standard streams, a source, folders, listings). At least 1.
  virtual std::size_t MaxOpenOutputs() = 0;
  // Checks the entry at `path` and starts the file that will take its place. Refused, before
  // anything is written: a folder at the name (DiskError::OutputIsFolder), a read-only file
  // (DiskError::ReadOnlyFile), a name the file system does not take, and with ExistingEntry::Keep
  // any entry at all (std::errc::file_exists).
  // The new file gets `permissions` as far as the umask allows. A file it replaces passes on its
  // own mode as far as those bits allow (it may narrow them, never widen them), and its group
  // only when it is this user's own, so that an entry another user planted gives nothing away;
  // one with other hard links passes on nothing.
  // The first output of a run in a folder removes what writers now gone left hidden there.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& path, ExistingEntry existing,
                                                   FilePermissions permissions,
                                                   std::error_code& error) = 0;

  // --- Folders and entries, as the programs ask of them ---
  // Why files cannot be written into `folder`: it is missing, is not a folder, or (as far as the
  // platform tells without trying) this process may not enter it and create files there. Nothing
  // when it looks usable; a failure can still come later.
  virtual std::error_code FolderWriteError(const std::string& folder) = 0;
  // Whether a folder stands at `path`, links followed.
  virtual bool IsFolder(const std::string& path) = 0;
  // Whether any entry stands at `path` itself: a link, even one to nothing, is one.
  virtual bool EntryExists(const std::string& path) = 0;
  // The names in `folder` (the working folder when empty), in the order it lists them; with
  // `error` set, those listed before it failed (none where it could not be opened).
  virtual std::vector<std::string> ListFolder(const std::string& folder,
                                              std::error_code& error) = 0;
  // Whether `a` and `b` lead to one file: a hard link, or another spelling of a name on a disk
  // that ignores letter case. False when either cannot be reached.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // The working folder's full path; "." where it cannot be told.
  virtual std::string WorkingFolder() = 0;
  // Whether the file system `folder` (the working folder when empty) is on is known to pass no
  // sync on to its disk (fusefat): what is written there is durable only once it is unmounted.
  virtual bool DropsSyncs(const std::string& folder) = 0;
};

// The machine's own file system.
std::unique_ptr<FileSystem> MakeRealFileSystem();

}  // namespace tolvane::disk
