/*
 * Lets BrowserError values travel as std::error_code and turns them into translated text.
 */
#include "web/src/browser_error.h"

#include <string>

#include "format/translation.h"

namespace tolvane::web {
namespace {

class Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "browser"; }
  std::string message(int value) const override {
    switch (static_cast<BrowserError>(value)) {
      case BrowserError::NotReadable:
        return format::Tr("the browser cannot read the file");
      case BrowserError::Gone:
        return format::Tr("the file is no longer where it was picked");
      case BrowserError::Cancelled:
        return format::Tr("cancelled");
    }
    // Reached by an int that matches no enumerator, such as 0 or 4.
    return format::Tr("unknown browser error");
  }
};

}  // namespace

const std::error_category& BrowserErrorCategory() {
  // Categories compare by address, so equal codes match only because every call returns this one
  // object.
  static const Category category;
  return category;
}

}  // namespace tolvane::web
