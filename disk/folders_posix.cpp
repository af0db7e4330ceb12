#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "disk/file_system_kind_posix.h"
#include "disk/folders.h"

namespace tolvane::disk::real_folders {

std::error_code FolderAccessError(const std::string& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return {errno, std::generic_category()};
  }
  return {};
}

bool DropsSyncs(const std::string& folder) {
  const char* path = folder.empty() ? "." : folder.c_str();
  struct statfs fs;
  struct stat st;
  // Only a FUSE daemon is known to drop them; the mount table is read for those alone.
  return ::statfs(path, &fs) == 0 && IsFuse(static_cast<unsigned long>(fs.f_type)) &&
         ::stat(path, &st) == 0 && MountDropsSyncs(st.st_dev);
}

}  // namespace tolvane::disk::real_folders
