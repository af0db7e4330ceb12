#pragma once

// The disk seam in the browser's Worker. A source is a File the page handed over, read in chunks
// as the library asks for them; an output gathers its bytes in the Worker and offers them to the
// page only once it is committed, the page's form of "never a partial file". The host side of
// each call is in web/site/worker.js.
//
// The page has no folders: its files are known by number, and its outputs go to no folder, so
// there is no entry an output could meet or replace.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/file_system.h"

namespace tolvane::web {

// The Worker knows the files it was given by number. Their paths are "NUMBER/NAME": the library
// finds the name where a path keeps it, and two files of one name stay two files.
std::string PathOfFile(int file, std::string_view name);

class BrowserFileSystem : public disk::FileSystem {
 public:
  std::unique_ptr<disk::SourceFile> OpenSource(const std::string& path,
                                               std::error_code& error) override;
  // The name the page gave the file, whole: it is no path, whatever it holds.
  std::optional<std::string> StoredName(const std::string& path,
                                        const disk::SourceFile& source) override;
  // Where the images go (downloads, a zip, a folder) may tell letter case apart or not: they are
  // taken as different names, as most disks take them.
  bool FoldsLetterCase(const std::string&, const std::string&) override { return false; }
  // Each output is offered once complete, and holds nothing open.
  std::size_t MaxOpenOutputs() override { return 1; }
  // The path is the output's name, whatever it holds: it goes into no folder.
  std::unique_ptr<disk::OutputFile> CreateOutput(const std::string& path,
                                                 disk::ExistingEntry existing,
                                                 disk::FilePermissions permissions,
                                                 std::error_code& error) override;

  std::error_code FolderWriteError(const std::string&) override { return {}; }
  bool IsFolder(const std::string&) override { return false; }
  bool EntryExists(const std::string&) override { return false; }
  // No folder, so nothing in one: no image there can share a handheld name with those packed.
  std::vector<std::string> ListFolder(const std::string&, std::error_code& error) override {
    error.clear();
    return {};
  }
  // A page's file and an output are never one: the outputs are new, and go elsewhere.
  bool SameFile(const std::string&, const std::string&) override { return false; }
  std::string WorkingFolder() override { return "."; }
  // Nothing is synced: what the page offers lives in the page until it is saved.
  bool DropsSyncs(const std::string&) override { return false; }
};

}  // namespace tolvane::web
