#pragma once

// The packer reaches the disk only through these interfaces, so that tests can fake a directory
// or make any read, write or commit fail.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace stream_db {

// What makes a file the same file whatever name reaches it: device and inode on POSIX, volume
// serial number and file index on Windows.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

class SourceFile {
 public:
  virtual ~SourceFile() = default;
  virtual FileId Id() const = 0;
  virtual bool IsRegularFile() const = 0;
  virtual std::uint64_t Size() const = 0;  // as measured when it was opened
  // Fills the buffers in order, each before the next. Returns the number of bytes read, which is
  // less than the buffers hold only at the end of the file or on an error (then `error` is set).
  virtual std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                               std::error_code& error) = 0;
};

// A file being written. Nothing appears under its final name until Commit succeeds; destroying it
// without a successful Commit removes what was written.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual std::error_code Write(std::span<const std::byte> bytes) = 0;
  // Flushes, closes and puts the file in place under its final name.
  virtual std::error_code Commit() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<SourceFile> OpenSource(const std::string& path,
                                                 std::error_code& error) = 0;
  // The name under which the opened file's directory stores it; nothing when no entry is found.
  virtual std::optional<std::string> StoredName(const std::string& path,
                                                const SourceFile& source) = 0;
  // The identity of the file `path` names (following links), when there is one.
  virtual std::optional<FileId> ExistingFileId(const std::string& path) = 0;
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& path,
                                                   std::error_code& error) = 0;
};

// The machine's own file system.
std::unique_ptr<FileSystem> MakeRealFileSystem();

// Makes a write past the process's file-size limit fail with an error instead of killing the
// process half way through an image. Programs call it once at start.
void IgnoreFileSizeLimitSignal();

}  // namespace stream_db
