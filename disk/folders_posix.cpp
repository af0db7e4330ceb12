#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "disk/folders.h"

namespace stream_db::real_folders {

std::error_code FolderAccessError(const std::string& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return {errno, std::generic_category()};
  }
  return {};
}

bool IsReadOnlyFile(const std::string& path) {
  // Only a file is kept for its own sake: a link or any other entry is replaced.
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  return (status.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace stream_db::real_folders
