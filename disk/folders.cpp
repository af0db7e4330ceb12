/*
 * Answers each folder question through the std::filesystem overloads that take an error code, so a
 * failed lookup comes back as that code or as a plain fallback answer, not as an exception.
 */
#include "disk/folders.h"

#include <filesystem>

namespace tolvane::disk::real_folders {
namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 on every platform, whatever the process's code page.
fs::path PathOf(const std::string& utf8) {
  // The detour through char8_t makes the path read the bytes as UTF-8; a plain std::string would
  // be read in the platform's narrow encoding.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::error_code FolderWriteError(const std::string& folder) {
  std::error_code error;
  const auto status = fs::status(PathOf(folder), error);
  if (error) {
    return error;
  }
  if (status.type() != fs::file_type::directory) {
    return std::make_error_code(std::errc::not_a_directory);
  }
  return FolderAccessError(folder);
}

bool IsFolder(const std::string& path) {
  std::error_code ignored;
  return fs::is_directory(PathOf(path), ignored);
}

// Looks at the entry itself without following a link, so a symbolic link whose target is gone
// still counts.
bool EntryExists(const std::string& path) {
  std::error_code error;
  const auto status = fs::symlink_status(PathOf(path), error);
  return !error && status.type() != fs::file_type::not_found;
}

std::vector<std::string> ListFolder(const std::string& folder, std::error_code& error) {
  std::vector<std::string> names;
  error.clear();
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : PathOf(folder), error);
  // A failed increment ends the loop too, and the names read so far are returned, so only `error`
  // tells a partial list from a full one.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    names.push_back(Utf8Of(entries->path().filename()));
  }
  return names;
}

// Compares what the paths lead to, not their spelling; when the comparison fails, the answer is
// false.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code not_same;
  return fs::equivalent(PathOf(a), PathOf(b), not_same);
}

std::string WorkingFolder() {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  return error ? std::string(".") : Utf8Of(here);
}

}  // namespace tolvane::disk::real_folders
