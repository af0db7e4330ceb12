#include "read/image_file.h"

namespace tolvane::read {

std::error_code ImageOpenError(std::error_code error) {
  return error;  // errno values say it already
}

}  // namespace tolvane::read
