#pragma once

// Reasons of the packer's own, for failures the system has no error code for.

#include <system_error>

namespace tolvane::pack {

enum class PackError {
  PathTooLong = 2,
  NameTooLong,
  SourceTooLarge,
  SourceShrank,
  SourceGrew,
  HandheldNameRefused,
};

const std::error_category& PackErrorCategory();

inline std::error_code make_error_code(PackError e) {
  return {static_cast<int>(e), PackErrorCategory()};
}

}  // namespace tolvane::pack

template <>
struct std::is_error_code_enum<tolvane::pack::PackError> : std::true_type {};
