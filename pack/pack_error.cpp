#include "pack/pack_error.h"

#include <string>

#include "disk/path.h"
#include "format/translation.h"
#include "pack/file_packer.h"

namespace stream_db {
namespace {

class PackErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "stream_db"; }
  std::string message(int value) const override {
    switch (static_cast<PackError>(value)) {
      case PackError::PathTooLong:
        return Filled(Tr("the path is longer than {0} characters"),
                      {std::to_string(kMaxPathLength)});
      case PackError::NameTooLong:
        return Filled(Tr("the image's name would be longer than {0} characters"),
                      {std::to_string(kMaxImageNameLength)});
      case PackError::SourceTooLarge:
        return Filled(Tr("larger than the {0} bytes an image can hold"),
                      {std::to_string(kMaxSourceSize)});
      case PackError::SourceShrank:
        return Tr("the file shrank while it was being read");
      case PackError::SourceGrew:
        return Tr("the file grew while it was being read");
      case PackError::HandheldNameRefused:
        return Filled(Tr("a handheld name of 1 to {0} characters the handheld can show is needed"),
                      {std::to_string(kNameMaxLength)});
    }
    return Tr("unknown error");
  }
};

}  // namespace

const std::error_category& PackErrorCategory() {
  static const PackErrorCategoryImpl category;
  return category;
}

}  // namespace stream_db
