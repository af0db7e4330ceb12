#pragma once

// The disk seam in the browser's Worker. A source is a File the page handed over, read in chunks
// as the packer asks for them; an output gathers its bytes in the Worker and offers them to the
// page only once it is complete, the page's form of "never a partial file". The host side of
// each call is in web/site/worker.js.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "disk/file_system.h"
#include "read/stream_db_reader.h"

namespace stream_db::web {

// The Worker knows the files it was given by number. Their paths are "NUMBER/NAME": the packer
// finds the name where a path keeps it, and two files of one name stay two files.
std::string PathOfFile(int file, std::string_view name);

// The page's file `file`, read where the reader asks.
std::unique_ptr<ImageSource> OpenBrowserImage(int file);

// An output the page gets under `name` once Offer is called; dropped unoffered, it is gone.
class BrowserOutput : public OutputFile {
 public:
  explicit BrowserOutput(std::string name);
  ~BrowserOutput() override;
  BrowserOutput(const BrowserOutput&) = delete;
  BrowserOutput& operator=(const BrowserOutput&) = delete;

  std::error_code Write(std::span<const std::byte> bytes) override;
  // Nothing to make durable: the bytes live in the page until it is closed.
  std::error_code Sync() override { return {}; }
  std::error_code SyncFileSystem() override { return {}; }
  std::error_code SyncDirectory() override { return {}; }
  std::error_code PutInPlace() override;
  FileId FolderId() const override { return {1, 1, 0}; }
  bool InMemoryOnly() const override { return true; }

 private:
  int handle_;
  std::string name_;
  bool offered_ = false;
};

class BrowserFileSystem : public FileSystem {
 public:
  std::unique_ptr<SourceFile> OpenSource(const std::string& path, std::error_code& error) override;
  // The name the page gave the file, whole: it is no path, whatever it holds.
  std::optional<std::string> StoredName(const std::string& path, const SourceFile& source) override;
  // Where the images go (downloads, a zip, a folder) may tell letter case apart or not: they are
  // taken as different names, as most disks take them.
  bool FoldsLetterCase(const std::string&, const std::string&) override { return false; }
  // Each image is offered once complete.
  std::size_t MaxOpenOutputs() override { return 1; }
  // The page holds no entry an image could replace.
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, ExistingEntry existing,
                                           FilePermissions permissions,
                                           std::error_code& error) override;
};

}  // namespace stream_db::web
