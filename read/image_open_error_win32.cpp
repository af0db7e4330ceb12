#include <windows.h>

#include "read/image_file.h"

namespace tolvane::read {

// In the words the other platforms use where Windows has the same reason.
std::error_code ImageOpenError(std::error_code error) {
  if (error.category() != std::system_category()) {
    return error;
  }
  switch (static_cast<DWORD>(error.value())) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return std::make_error_code(std::errc::permission_denied);
    default:
      return error;
  }
}

}  // namespace tolvane::read
