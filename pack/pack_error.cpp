/*
 * Gives the packer's own failures their text, so that they travel as ordinary std::error_code
 * values beside the system's. A code made from a PackError carries the one category object kept
 * here, and its message is looked up and translated when it is asked for, with the limits filled
 * in from named constants.
 */
#include "pack/pack_error.h"

#include <string>

#include "disk/path.h"
#include "format/translation.h"
#include "pack/file_packer.h"

namespace tolvane::pack {
namespace {

class PackErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "stream_db"; }
  std::string message(int value) const override {
    switch (static_cast<PackError>(value)) {
      case PackError::PathTooLong:
        return format::Filled(format::Tr("the path is longer than {0} characters"),
                              {std::to_string(disk::kMaxPathLength)});
      case PackError::NameTooLong:
        return format::Filled(format::Tr("the image's name would be longer than {0} characters"),
                              {std::to_string(kMaxImageNameLength)});
      case PackError::SourceTooLarge:
        return format::Filled(format::Tr("larger than the {0} bytes an image can hold"),
                              {std::to_string(format::kMaxSourceSize)});
      case PackError::SourceShrank:
        return format::Tr("the file shrank while it was being read");
      case PackError::SourceGrew:
        return format::Tr("the file grew while it was being read");
      case PackError::HandheldNameRefused:
        return format::Filled(
            format::Tr("a handheld name of 1 to {0} characters the handheld can show is needed"),
            {std::to_string(format::kNameMaxLength)});
    }
    // Reached for a number that is no PackError, such as 0 or 1, since the enumerators start at 2.
    return format::Tr("unknown error");
  }
};

}  // namespace

const std::error_category& PackErrorCategory() {
  // Error codes compare their categories by address, so there must be just one object.
  static const PackErrorCategoryImpl category;
  return category;
}

}  // namespace tolvane::pack
