#pragma once

// The machine's own disk on Windows: sources and stored names in file_system_win32.cpp, outputs
// and syncs in output_file_win32.cpp.

#include <map>
#include <string>

#include "disk/file_system.h"
#include "disk/folders.h"

namespace stream_db {

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<SourceFile> OpenSource(const std::string& path, std::error_code& error) override;
  std::optional<std::string> StoredName(const std::string& path, const SourceFile& source) override;
  bool FoldsLetterCase(const std::string& directory, const std::string& present_name) override;
  // Windows keeps no small limit of open handles.
  std::size_t MaxOpenOutputs() override { return 1024; }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, ExistingEntry existing,
                                           FilePermissions permissions,
                                           std::error_code& error) override;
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

 private:
  // Output folders, each swept of what writers now gone left there at its first output.
  std::map<std::string, FileId> folder_ids_;
};

}  // namespace stream_db
