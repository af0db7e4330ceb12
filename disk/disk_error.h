#pragma once

// Reasons of the disk layer's own, for failures the system has no error code for.

#include <system_error>

namespace stream_db {

enum class DiskError {
  OutputIsFolder = 1,  // a folder stands at an output's name
  NotRegularFile,      // a source or image that is no regular file (a pipe, a device)
};

const std::error_category& DiskErrorCategory();

inline std::error_code make_error_code(DiskError e) {
  return {static_cast<int>(e), DiskErrorCategory()};
}

}  // namespace stream_db

template <>
struct std::is_error_code_enum<stream_db::DiskError> : std::true_type {};
