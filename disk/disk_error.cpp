#include "disk/disk_error.h"

#include <string>

namespace stream_db {
namespace {

class DiskErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "disk"; }
  std::string message(int value) const override {
    switch (static_cast<DiskError>(value)) {
      case DiskError::OutputIsFolder:
        return "a folder of that name is in the way";
      case DiskError::NotRegularFile:
        return "not a regular file";
    }
    return "unknown error";
  }
};

}  // namespace

const std::error_category& DiskErrorCategory() {
  static const DiskErrorCategoryImpl category;
  return category;
}

}  // namespace stream_db
