#include <windows.h>

#include "disk/path.h"

namespace tolvane::disk {

// With long paths switched on (the programs' manifests ask for them), the file functions take
// paths up to the 32767 UTF-16 units of the system's own path strings.
const std::size_t kMaxPathLength = 32767 - 1;

std::string_view LastPathComponent(std::string_view path) {
  const auto separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (!joined.empty() && joined.back() != '\\' && joined.back() != '/' && joined.back() != ':') {
    // The folder's own separator, so that a path in a message has one kind: "C:/cartes/out"
    // gives "C:/cartes/out/Nord.gif.pdb".
    const bool slashes =
        joined.find('/') != std::string::npos && joined.find('\\') == std::string::npos;
    joined += slashes ? '/' : '\\';
  }
  joined += name;
  return joined;
}

std::string DirectoryOf(std::string_view path) {
  const auto separator = path.find_last_of("\\/:");
  if (separator == std::string_view::npos) {
    return ".";
  }
  // "C:\x" and "\x" keep their separator: without it "C:" would be that drive's working folder.
  const bool keep = separator == 0 || path[separator] == ':' || (separator == 2 && path[1] == ':');
  return std::string(path.substr(0, keep ? separator + 1 : separator));
}

std::error_code LastSystemError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

}  // namespace tolvane::disk
