#pragma once

// The machine's own disk on POSIX systems: sources and stored names in file_system_posix.cpp,
// outputs and syncs in output_file_posix.cpp.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "disk/file_system.h"
#include "disk/folders.h"
#include "disk/stored_name.h"

namespace tolvane::disk {

// An output folder, open once for a run: every output in it, and every sync of them, goes through
// this one descriptor.
struct PosixOutputFolder;

class PosixFileSystem final : public RealFolders {
 public:
  PosixFileSystem();
  ~PosixFileSystem() override;
  std::unique_ptr<SourceFile> OpenSource(const std::string& path, std::error_code& error) override;
  // One lookup for the life of this object, so that a run lists each folder once at most.
  std::optional<std::string> StoredName(const std::string& path, const SourceFile& source) override;
  bool FoldsLetterCase(const std::string& directory, const std::string& present_name) override;
  std::size_t MaxOpenOutputs() override { return max_open_outputs_; }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, ExistingEntry existing,
                                           FilePermissions permissions,
                                           std::error_code& error) override;

 private:
  // The folder `path` goes into, opened at the first output there; `name` is the path's last
  // component, LastPathComponent(path).
  std::shared_ptr<PosixOutputFolder> OutputFolder(std::string_view path, std::string_view name,
                                                  std::error_code& error);

  std::unique_ptr<DirectoryAccess> directories_ = MakeRealDirectoryAccess();
  StoredNameLookup stored_names_{*directories_};
  // Opened at the first output in each, which also removes what writers now gone left there.
  std::map<std::string, std::shared_ptr<PosixOutputFolder>, std::less<>> output_folders_;
  std::size_t max_open_outputs_;
};

}  // namespace tolvane::disk
