/*
 * Both conversion functions return early for ASCII, which is the same in either encoding, and
 * otherwise walk the text one character at a time, with DecodeUtf8 moving the index on.
 */
#include "format/name_field.h"

#include <algorithm>

#include "format/text_encoding.h"

namespace tolvane::format {

bool IsAscii(std::string_view text) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
  // cast.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Utf8ToWindows1252(std::string_view utf8) {
  if (IsAscii(utf8)) {
    return std::string(utf8);
  }
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = DecodeUtf8(utf8, i);
    if (!c) {
      return std::string(utf8);  // not UTF-8 at all: take the bytes as they are
    }
    // One byte per character, so "é" (C3 A9) shrinks to E9.
    out.push_back(static_cast<char>(Windows1252Byte(*c).value_or('_')));
  }
  return out;
}

bool HasCharactersOutsideWindows1252(std::string_view utf8) {
  if (IsAscii(utf8)) {
    return false;
  }
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = DecodeUtf8(utf8, i);
    if (!c) {
      return false;  // taken byte for byte: nothing is replaced
    }
    if (!Windows1252Byte(*c)) {
      return true;
    }
  }
  return false;
}

}  // namespace tolvane::format
