#pragma once

#include <cstdint>

namespace tolvane::disk {

// What makes a file the same file whatever name reaches it: device and inode on POSIX, volume
// serial number and the 128-bit file id on Windows (`index_high` is 0 on POSIX). All zero means
// the file system gave no identity; no two unknown identities are the same file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  std::uint64_t index_high = 0;
  bool operator==(const FileId&) const = default;
  bool IsKnown() const { return device != 0 || index != 0 || index_high != 0; }
};

}  // namespace tolvane::disk
