#include "pack/pack_error.h"

#include <string>

#include "disk/path.h"
#include "pack/file_packer.h"

namespace stream_db {
namespace {

class PackErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "stream_db"; }
  std::string message(int value) const override {
    switch (static_cast<PackError>(value)) {
      case PackError::PathTooLong:
        return "the path is longer than " + std::to_string(kMaxPathLength) + " characters";
      case PackError::NameTooLong:
        return "the image's name would be longer than " + std::to_string(kMaxImageNameLength) +
               " characters";
      case PackError::SourceTooLarge:
        return "larger than the " + std::to_string(kMaxSourceSize) + " bytes an image can hold";
      case PackError::SourceShrank:
        return "the file shrank while it was being read";
      case PackError::SourceGrew:
        return "the file grew while it was being read";
      case PackError::HandheldNameRefused:
        return "a handheld name of 1 to " + std::to_string(kNameMaxLength) +
               " characters the handheld can show is needed";
    }
    return "unknown error";
  }
};

}  // namespace

const std::error_category& PackErrorCategory() {
  static const PackErrorCategoryImpl category;
  return category;
}

}  // namespace stream_db
