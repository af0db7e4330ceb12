#pragma once

// The packer reaches the disk only through these interfaces, so that tests can fake a directory
// or make any read, write, sync or rename fail, and see in which order they came.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace stream_db {

// What makes a file the same file whatever name reaches it: device and inode on POSIX, volume
// serial number and the 128-bit file id on Windows (`index_high` is 0 on POSIX). All zero means
// the file system gave no identity; no two unknown identities are the same file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  std::uint64_t index_high = 0;
  bool operator==(const FileId&) const = default;
  bool IsKnown() const { return device != 0 || index != 0 || index_high != 0; }
};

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
};

// What becomes of an entry that stands at an output's name.
enum class ExistingEntry {
  Replace,  // the entry itself is replaced, whatever it is (never what a link points to)
  Keep,     // it stays, and the output is refused with std::errc::file_exists
};

// A file being written in place of an entry. It has no visible name, or a hidden one, until
// PutInPlace succeeds; destroyed before that, it leaves nothing behind. It holds its folder open
// from creation to destruction, and every sync goes through what it holds: a flush opens nothing
// (so no limit of open files can fail it), and the folder synced is the one the file went into,
// even where another folder has since taken that folder's path.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual std::error_code Write(std::span<const std::byte> bytes) = 0;
  // Puts the data on the disk (fsync), for a file made durable on its own.
  virtual std::error_code Sync() = 0;
  // Puts everything written to the file system the file is on, on the disk at once (syncfs);
  // std::errc::not_supported where there is no such call, or where it does not reach the disk
  // (FUSE: the daemon is never told), so that each file must be synced on its own.
  virtual std::error_code SyncFileSystem() = 0;
  // Gives the file its final name in one step. With ExistingEntry::Keep, an entry that appeared
  // at the name since the output was created stays, and the result is std::errc::file_exists;
  // where the file system can neither rename without replacing nor link (FAT), the name is looked
  // at just before the rename, and only an entry made in that instant can be replaced.
  virtual std::error_code PutInPlace() = 0;
  // Puts the names of the file's folder on the disk.
  virtual std::error_code SyncDirectory() = 0;
  // The folder the file goes into: outputs with the same one share its syncs.
  virtual FileId FolderId() const = 0;
  // On a file system kept in memory alone (tmpfs, ramfs) a power loss takes everything, so there
  // is nothing to make durable: such a file needs no sync, and takes its name as soon as it is
  // complete instead of waiting for its group.
  virtual bool InMemoryOnly() const { return false; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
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
  // anything is written: a folder at the name, a read-only file, a name the file system does not
  // take, and with ExistingEntry::Keep any entry at all (std::errc::file_exists).
  // The new file gets `permissions` as far as the umask allows. A file it replaces passes on its
  // own mode, and its owner and group where the program may set them, unless that could give the
  // new file away: the entry has other hard links, or another user's entry in a sticky folder.
  // The first output of a run in a folder removes what writers now gone left hidden there.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& path, ExistingEntry existing,
                                                   FilePermissions permissions,
                                                   std::error_code& error) = 0;
};

// The machine's own file system.
std::unique_ptr<FileSystem> MakeRealFileSystem();

}  // namespace stream_db
