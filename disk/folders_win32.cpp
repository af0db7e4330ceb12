#include "disk/folders.h"

namespace tolvane::disk::real_folders {

// Windows decides on writing through access lists that no cheap query answers; a read-only
// folder is reported by the first file that cannot be created.
std::error_code FolderAccessError(const std::string&) {
  return {};
}

// Every write-back Windows is asked for (FlushFileBuffers, MOVEFILE_WRITE_THROUGH) is its own.
bool DropsSyncs(const std::string&) {
  return false;
}

}  // namespace tolvane::disk::real_folders
