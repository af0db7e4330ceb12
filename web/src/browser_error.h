#pragma once

// What a browser says when it cannot give a file's bytes, beside the system's own errors.

#include <system_error>

namespace tolvane::web {

enum class BrowserError {
  NotReadable = 1,  // the browser refuses to read it (NotReadableError, SecurityError)
  Gone,             // it is no longer where it was picked (NotFoundError)
  Cancelled,        // the user stopped it
};

const std::error_category& BrowserErrorCategory();

inline std::error_code make_error_code(BrowserError e) {
  return {static_cast<int>(e), BrowserErrorCategory()};
}

}  // namespace tolvane::web

template <>
struct std::is_error_code_enum<tolvane::web::BrowserError> : std::true_type {};
