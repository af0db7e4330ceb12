#pragma once

// A disk that passes every call on to another (the machine's own, unless told otherwise) and
// fails the one a test chooses, where the real disk cannot be made to fail so (a full disk, a
// read-only mount, a read error). The in-memory disk (fake_file_system.h) fails its own calls
// at chosen offsets and in chosen orders; this one fails a real disk's.

#include <memory>
#include <string>
#include <system_error>

#include "disk/file_system.h"

namespace fake {

class FaultyDisk : public stream_db::FileSystem {
 public:
  std::error_code open_error;          // OpenSource fails so
  std::error_code create_error;        // CreateOutput fails so, before anything is created
  std::error_code write_error;         // every write fails so
  std::error_code read_error;          // every read fails so
  std::error_code folder_write_error;  // FolderWriteError says so
  std::error_code list_error;          // ListFolder fails so, listing nothing
  bool source_shrinks = false;         // a byte fewer than measured is there to read
  std::error_code source_change;       // what the source's ChangeSinceOpened says, when set

  FaultyDisk() : own_(stream_db::MakeRealFileSystem()), real_(*own_) {}
  explicit FaultyDisk(stream_db::FileSystem& real) : real_(real) {}

  std::unique_ptr<stream_db::SourceFile> OpenSource(const std::string& path,
                                                    std::error_code& error) override {
    if (open_error) {
      error = open_error;
      return nullptr;
    }
    auto source = real_.OpenSource(path, error);
    return source ? std::make_unique<Source>(*this, std::move(source)) : nullptr;
  }
  std::optional<std::string> StoredName(const std::string& path,
                                        const stream_db::SourceFile& source) override {
    return real_.StoredName(path, *static_cast<const Source&>(source).real);
  }
  bool FoldsLetterCase(const std::string& directory, const std::string& present_name) override {
    return real_.FoldsLetterCase(directory, present_name);
  }
  std::size_t MaxOpenOutputs() override { return real_.MaxOpenOutputs(); }
  std::unique_ptr<stream_db::OutputFile> CreateOutput(const std::string& path,
                                                      stream_db::ExistingEntry existing,
                                                      stream_db::FilePermissions permissions,
                                                      std::error_code& error) override {
    if (create_error) {
      error = create_error;
      return nullptr;
    }
    auto output = real_.CreateOutput(path, existing, permissions, error);
    if (output && write_error) {
      return std::make_unique<UnwritableOutput>(write_error, std::move(output));
    }
    return output;
  }
  std::error_code FolderWriteError(const std::string& folder) override {
    return folder_write_error ? folder_write_error : real_.FolderWriteError(folder);
  }
  bool IsFolder(const std::string& path) override { return real_.IsFolder(path); }
  bool EntryExists(const std::string& path) override { return real_.EntryExists(path); }
  std::vector<std::string> ListFolder(const std::string& folder, std::error_code& error) override {
    if (list_error) {
      error = list_error;
      return {};
    }
    return real_.ListFolder(folder, error);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return real_.SameFile(a, b);
  }
  std::string WorkingFolder() override { return real_.WorkingFolder(); }
  bool DropsSyncs(const std::string& folder) override { return real_.DropsSyncs(folder); }

 private:
  struct Source : stream_db::SourceFile {
    Source(FaultyDisk& owner, std::unique_ptr<stream_db::SourceFile> source)
        : disk(owner), real(std::move(source)) {}
    stream_db::FileId Id() const override { return real->Id(); }
    bool IsRegularFile() const override { return real->IsRegularFile(); }
    bool IsFolder() const override { return real->IsFolder(); }
    std::uint64_t Size() const override { return real->Size() + (disk.source_shrinks ? 1 : 0); }
    stream_db::FilePermissions Permissions() const override { return real->Permissions(); }
    std::error_code ChangeSinceOpened() const override {
      return disk.source_change ? disk.source_change : real->ChangeSinceOpened();
    }
    std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                         std::error_code& error) override {
      if (disk.read_error) {
        error = disk.read_error;
        return 0;
      }
      return real->ReadInto(buffers, error);
    }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out,
                       std::error_code& error) override {
      if (disk.read_error) {
        error = disk.read_error;
        return 0;
      }
      return real->ReadAt(offset, out, error);
    }
    FaultyDisk& disk;
    std::unique_ptr<stream_db::SourceFile> real;
  };

  // Every write fails: a writer then drops the file, which never gets to its commit (whose steps
  // fail too, should one try). The real output is held so that dropping it is the real drop.
  struct UnwritableOutput : stream_db::OutputFile {
    UnwritableOutput(std::error_code fault, std::unique_ptr<stream_db::OutputFile> output)
        : error(fault), real(std::move(output)) {}
    std::error_code Write(std::span<const std::byte>) override { return error; }
    std::error_code Sync() override { return error; }
    std::error_code SyncFileSystem() override { return error; }
    std::error_code PutInPlace() override { return error; }
    std::error_code SyncDirectory() override { return error; }
    stream_db::FileId FolderId() const override { return {}; }
    std::error_code error;
    std::unique_ptr<stream_db::OutputFile> real;
  };

  std::unique_ptr<stream_db::FileSystem> own_;
  stream_db::FileSystem& real_;
};

}  // namespace fake
