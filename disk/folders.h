#pragma once

// The questions the programs ask of folders and entries, answered for the machine's own disk on
// every platform alike; only whether a folder may be written differs (folders_posix.cpp,
// folders_win32.cpp). Paths are UTF-8.

#include <string>
#include <system_error>
#include <vector>

#include "disk/file_system.h"

namespace tolvane::disk::real_folders {

std::error_code FolderWriteError(const std::string& folder);
// Why this process may not enter `folder` and create files in it, as far as the platform can
// tell without trying.
std::error_code FolderAccessError(const std::string& folder);
bool IsFolder(const std::string& path);
bool EntryExists(const std::string& path);
std::vector<std::string> ListFolder(const std::string& folder, std::error_code& error);
bool SameFile(const std::string& a, const std::string& b);
std::string WorkingFolder();
bool DropsSyncs(const std::string& folder);

}  // namespace tolvane::disk::real_folders

namespace tolvane::disk {

// The machine's own disk as far as folders and entries go: each platform's FileSystem derives
// from it and adds what differs, its sources and outputs.
class RealFolders : public FileSystem {
 public:
  std::error_code FolderWriteError(const std::string& folder) override {
    return real_folders::FolderWriteError(folder);
  }
  bool IsFolder(const std::string& path) override { return real_folders::IsFolder(path); }
  bool EntryExists(const std::string& path) override { return real_folders::EntryExists(path); }
  std::vector<std::string> ListFolder(const std::string& folder, std::error_code& error) override {
    return real_folders::ListFolder(folder, error);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return real_folders::SameFile(a, b);
  }
  std::string WorkingFolder() override { return real_folders::WorkingFolder(); }
  bool DropsSyncs(const std::string& folder) override { return real_folders::DropsSyncs(folder); }
};

}  // namespace tolvane::disk
