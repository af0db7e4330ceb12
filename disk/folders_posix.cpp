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

}  // namespace stream_db::real_folders
