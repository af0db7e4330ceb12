#include "read/image_file.h"

namespace stream_db {

std::error_code ImageOpenError(std::error_code error) {
  return error;  // errno values say it already
}

}  // namespace stream_db
