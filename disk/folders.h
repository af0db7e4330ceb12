#pragma once

// The questions the programs ask of folders and entries, answered for the machine's own disk on
// every platform alike; only whether a folder may be written differs (folders_posix.cpp,
// folders_win32.cpp). Paths are UTF-8.

#include <string>
#include <system_error>
#include <vector>

namespace stream_db::real_folders {

std::error_code FolderWriteError(const std::string& folder);
// Why this process may not enter `folder` and create files in it, as far as the platform can
// tell without trying.
std::error_code FolderAccessError(const std::string& folder);
bool IsFolder(const std::string& path);
bool EntryExists(const std::string& path);
std::vector<std::string> ListFolder(const std::string& folder, std::error_code& error);
bool SameFile(const std::string& a, const std::string& b);
std::string WorkingFolder();
bool DropsSyncs(const std::string& folder);

}  // namespace stream_db::real_folders
