#include <windows.h>

#include <string>

#include "disk/folders.h"

namespace stream_db::real_folders {

// Windows decides on writing through access lists that no cheap query answers; a read-only
// folder is reported by the first file that cannot be created.
std::error_code FolderAccessError(const std::string&) {
  return {};
}

bool IsReadOnlyFile(const std::string& path) {
  // The wide name, whatever the process's code page.
  std::wstring wide(path.size() + 1, L'\0');
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                           wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  // A link at the name is replaced, whatever it points to; a read-only file is kept.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
         !(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace stream_db::real_folders
