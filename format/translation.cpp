/*
 * Fills numbered placeholders in a single pass over the text, so braces inside a value are not
 * expanded in turn.
 */
#include "format/translation.h"

namespace tolvane::format {

std::string Filled(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool placeholder = text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '0' &&
                             text[i + 1] <= '9' && text[i + 2] == '}';
    const auto index = placeholder ? static_cast<std::size_t>(text[i + 1] - '0') : values.size();
    // With two values, "{2}" has none and is copied as it stands, character by character.
    if (index < values.size()) {
      out.append(values.begin()[index]);
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace tolvane::format
