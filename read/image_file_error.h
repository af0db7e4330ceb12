#pragma once

// Errors of an image file itself, beside the system's own.

#include <system_error>

namespace tolvane::read {

enum class ImageFileError { ShrankWhileRead = 2 };

const std::error_category& ImageFileErrorCategory();

inline std::error_code MakeImageFileError(ImageFileError error) {
  return {static_cast<int>(error), ImageFileErrorCategory()};
}

}  // namespace tolvane::read
