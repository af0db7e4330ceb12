#include "disk/letter_case.h"

namespace tolvane::disk {

std::string FoldLetterCase(std::string_view name) {
  std::string folded(name);  // changed in place, byte for byte: folding keeps every length
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto c = static_cast<unsigned char>(folded[i]);
    if (c >= 'A' && c <= 'Z') {
      folded[i] = static_cast<char>(c + 0x20);
    } else if (c == 0xC3 && i + 1 < folded.size()) {
      // U+00C0 to U+00DE, but for U+00D7 (the multiplication sign), are the capitals of U+00E0 on.
      const auto next = static_cast<unsigned char>(folded[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) {
        folded[i + 1] = static_cast<char>(next + 0x20);
      }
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

}  // namespace tolvane::disk
