#pragma once

// Windows-1252, the 8-bit code page of Palm OS names, and UTF-8, the file names of POSIX systems
// and the text of terminals and JSON.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/translation.h"

namespace tolvane::format {

// The character a Windows-1252 byte stands for; the five bytes the code page leaves undefined
// stand for the C1 control of the same value.
char32_t Windows1252CodePoint(unsigned char byte);

// The Windows-1252 byte for a character; nothing for characters the code page cannot hold
// (C1 controls included).
std::optional<unsigned char> Windows1252Byte(char32_t c);

// Decodes the UTF-8 sequence at `i` and moves `i` past it. Nothing, with `i` unmoved, for a byte
// that starts no valid sequence: overlong forms, surrogates and values past U+10FFFF are refused.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i);

void AppendUtf8(std::string& out, char32_t c);

// `value`'s last `digits` hexadecimal digits, in upper case, without a prefix: HexDigits(0x88, 4)
// is "0088".
std::string HexDigits(std::uint32_t value, int digits);

// "a, b and c": the items, each as `quote` shows it, with `last_separator` (" and ", " et ")
// before the last. With `shown` less than their number, the first `shown` and "and N more", or
// `more` with N for its "{0}".
template <typename Quote>
std::string JoinedList(const std::vector<std::string>& items, std::string_view last_separator,
                       Quote quote, std::size_t shown = SIZE_MAX,
                       std::string_view more = "{0} more") {
  shown = shown < items.size() ? shown : items.size();
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) {
    text += i == 0 ? "" : i + 1 == items.size() ? std::string(last_separator) : ", ";
    text += quote(items[i]);
  }
  if (shown < items.size()) {
    text += std::string(last_separator) + Filled(more, {std::to_string(items.size() - shown)});
  }
  return text;
}

}  // namespace tolvane::format
