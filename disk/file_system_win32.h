#pragma once

// The machine's own disk on Windows: sources and stored names in file_system_win32.cpp, outputs
// and syncs in output_file_win32.cpp.

#include <map>
#include <string>

#include "disk/file_system.h"
#include "disk/folders.h"

namespace tolvane::disk {

class Win32FileSystem final : public RealFolders {
 public:
  std::unique_ptr<SourceFile> OpenSource(const std::string& path, std::error_code& error) override;
  std::optional<std::string> StoredName(const std::string& path, const SourceFile& source) override;
  bool FoldsLetterCase(const std::string& directory, const std::string& present_name) override;
  // Windows keeps no small limit of open handles.
  std::size_t MaxOpenOutputs() override { return 1024; }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, ExistingEntry existing,
                                           FilePermissions permissions,
                                           std::error_code& error) override;

 private:
  // Output folders, each swept of what writers now gone left there at its first output.
  std::map<std::string, FileId> folder_ids_;
};

}  // namespace tolvane::disk
