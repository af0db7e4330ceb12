#pragma once

// The machine's own disk on Windows: sources and stored names in file_system_win32.cpp, outputs
// and syncs in output_file_win32.cpp.

#include <set>
#include <string>

#include "disk/file_system.h"

namespace stream_db {

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<SourceFile> OpenSource(const std::string& path, std::error_code& error) override;
  std::optional<std::string> StoredName(const std::string& path, const SourceFile& source) override;
  std::optional<FileId> ExistingFileId(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, ExistingEntry existing,
                                           FilePermissions permissions,
                                           std::error_code& error) override;
  std::error_code SyncFileSystem(const std::string& directory) override;
  std::error_code SyncDirectory(const std::string& directory) override;

 private:
  std::set<std::string> swept_directories_;  // output folders whose leftovers are removed
};

}  // namespace stream_db
