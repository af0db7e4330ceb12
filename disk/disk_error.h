#pragma once

// Reasons of the disk layer's own, for failures the system has no error code for.

#include <system_error>

namespace tolvane::disk {

enum class DiskError {
  OutputIsFolder = 1,  // a folder stands at an output's name
  NotRegularFile,      // a source or image that is no regular file (a pipe, a device)
  // A file at an output's name that is kept for its own sake, whatever its folder allows: one
  // with no write bit at all, or one this user may not write. Compares equal to
  // std::errc::permission_denied, and says what the system says for it.
  ReadOnlyFile,
  // A source or image whose size or last-write time changed between its open and its last read:
  // what was read may mix old bytes and new.
  WrittenWhileRead,
  // One whose time of last change of status moved alone: renamed, removed, its permissions or
  // times set (as a writer that puts its last-write time back does).
  StatusChangedWhileRead,
  // A folder given where a file is read, on every system alike (Windows opens one too). Compares
  // equal to std::errc::is_a_directory.
  SourceIsFolder,
};

const std::error_category& DiskErrorCategory();

inline std::error_code make_error_code(DiskError e) {
  return {static_cast<int>(e), DiskErrorCategory()};
}

}  // namespace tolvane::disk

template <>
struct std::is_error_code_enum<tolvane::disk::DiskError> : std::true_type {};
