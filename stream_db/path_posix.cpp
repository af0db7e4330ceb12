/*
 * Splits and joins paths at '/'. A path ending in '/' has an empty last component, and a directory
 * already ending in '/' gains no second one.
 */
#include "stream_db/path.h"

namespace stream_db {

std::string_view LastPathComponent(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (!joined.empty() && joined.back() != '/') {
    joined += '/';
  }
  joined += name;
  return joined;
}

}  // namespace stream_db
