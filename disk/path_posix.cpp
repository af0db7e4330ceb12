#include <string.h>

#include <cerrno>
#include <climits>

#include "disk/path.h"

namespace tolvane::disk {

const std::size_t kMaxPathLength = PATH_MAX - 1;

std::string_view LastPathComponent(std::string_view path) {
  if (path.empty()) {
    return path;  // whose data may be null, which memrchr must not be given
  }
  // memrchr looks at many bytes a step: a batch asks this of every path several times.
  const auto* slash = static_cast<const char*>(::memrchr(path.data(), '/', path.size()));
  return slash ? path.substr(static_cast<std::size_t>(slash - path.data()) + 1) : path;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (!joined.empty() && joined.back() != '/') {
    joined += '/';
  }
  joined += name;
  return joined;
}

std::string DirectoryOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::error_code LastSystemError() {
  return {errno, std::system_category()};
}

}  // namespace tolvane::disk
