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
// PutInPlace succeeds; destroyed before that, it leaves nothing behind.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual std::error_code Write(std::span<const std::byte> bytes) = 0;
  // Puts the data on the disk (fsync), for a file made durable on its own.
  virtual std::error_code Sync() = 0;
  // Gives the file its final name in one step. With ExistingEntry::Keep, an entry that appeared
  // at the name since the output was created stays, and the result is std::errc::file_exists.
  virtual std::error_code PutInPlace() = 0;
  // The identity of the file being written, the one it keeps under its final name.
  virtual FileId Id() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<SourceFile> OpenSource(const std::string& path,
                                                 std::error_code& error) = 0;
  // The name under which the opened file's directory stores it; nothing when no entry is found.
  virtual std::optional<std::string> StoredName(const std::string& path,
                                                const SourceFile& source) = 0;
  // The identity of the entry at `path` itself (a link is not followed), when there is one.
  virtual std::optional<FileId> ExistingFileId(const std::string& path) = 0;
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
  // Puts everything written to the file system that holds `directory` on the disk at once
  // (syncfs); std::errc::not_supported where there is no such call.
  virtual std::error_code SyncFileSystem(const std::string& directory) = 0;
  // Puts the names given in `directory` on the disk.
  virtual std::error_code SyncDirectory(const std::string& directory) = 0;
};

// The machine's own file system.
std::unique_ptr<FileSystem> MakeRealFileSystem();

}  // namespace stream_db
