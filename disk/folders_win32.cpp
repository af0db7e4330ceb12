#include "disk/folders.h"

namespace stream_db::real_folders {

// Windows decides on writing through access lists that no cheap query answers; a read-only
// folder is reported by the first file that cannot be created.
std::error_code FolderAccessError(const std::string&) {
  return {};
}

}  // namespace stream_db::real_folders
