/*
 * Gives the DiskError values their texts and their match with the portable std::errc conditions.
 * An error code made from a DiskError carries the one category object here, and the standard
 * library calls back into it for the message and for comparisons.
 */
#include "disk/disk_error.h"

#include <string>

#include "format/translation.h"

namespace tolvane::disk {
namespace {

class DiskErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "disk"; }
  std::string message(int value) const override {
    switch (static_cast<DiskError>(value)) {
      case DiskError::OutputIsFolder:
        return format::Tr("a folder of that name is in the way");
      case DiskError::NotRegularFile:
        return format::Tr("not a regular file");
      case DiskError::ReadOnlyFile:
        return std::make_error_code(std::errc::permission_denied).message();
      case DiskError::WrittenWhileRead:
        return format::Tr("the file was written to while it was being read");
      case DiskError::StatusChangedWhileRead:
        return format::Tr(
            "the file was moved, removed, or had its permissions or times set while it was being "
            "read");
      case DiskError::SourceIsFolder:
        return format::Tr("a folder, not a file");
    }
    // Reached by a value outside the enum, such as 0, since the switch has no default.
    return format::Tr("unknown error");
  }
  std::error_condition default_error_condition(int value) const noexcept override {
    if (static_cast<DiskError>(value) == DiskError::ReadOnlyFile) {
      return std::errc::permission_denied;
    }
    if (static_cast<DiskError>(value) == DiskError::SourceIsFolder) {
      return std::errc::is_a_directory;
    }
    // The rest map to themselves, so they equal no std::errc value.
    return {value, *this};
  }
};

}  // namespace

const std::error_category& DiskErrorCategory() {
  // Categories compare by address, so there must be a single object.
  static const DiskErrorCategoryImpl category;
  return category;
}

}  // namespace tolvane::disk
