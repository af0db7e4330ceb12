#include "disk/letter_case.h"

namespace stream_db {

std::string FoldLetterCase(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      folded += static_cast<char>(c + 0x20);
      continue;
    }
    folded += name[i];
    // U+00C0 to U+00DE, but for U+00D7 (the multiplication sign), are the capitals of U+00E0 on.
    if (c == 0xC3 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      const bool capital = next >= 0x80 && next <= 0x9E && next != 0x97;
      folded += static_cast<char>(capital ? next + 0x20 : next);
      ++i;
    }
  }
  return folded;
}

std::string WithLetterCaseChanged(std::string_view name) {
  std::string changed(name);
  for (char& c : changed) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      c = static_cast<char>(c ^ 0x20);
    }
  }
  return changed;
}

}  // namespace stream_db
