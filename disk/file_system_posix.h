#pragma once

// The machine's own disk on POSIX systems: sources and stored names in file_system_posix.cpp,
// outputs and syncs in output_file_posix.cpp.

#include <set>
#include <string>

#include "disk/file_system.h"
#include "disk/stored_name.h"

namespace stream_db {

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<SourceFile> OpenSource(const std::string& path, std::error_code& error) override;
  // One lookup for the life of this object, so that a run lists each folder once at most.
  std::optional<std::string> StoredName(const std::string& path, const SourceFile& source) override;
  std::optional<FileId> ExistingFileId(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, ExistingEntry existing,
                                           FilePermissions permissions,
                                           std::error_code& error) override;
  std::error_code SyncFileSystem(const std::string& directory) override;
  std::error_code SyncDirectory(const std::string& directory) override;

 private:
  std::unique_ptr<DirectoryAccess> directories_ = MakeRealDirectoryAccess();
  StoredNameLookup stored_names_{*directories_};
  std::set<std::string> swept_directories_;  // output folders whose leftovers are removed
};

}  // namespace stream_db
