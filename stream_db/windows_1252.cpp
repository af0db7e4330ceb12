/*
 * Converts UTF-8 text to Windows-1252 in two passes: the whole text is decoded to code points,
 * then each becomes one byte. Text that is not valid UTF-8 comes back unchanged, while a valid
 * character without a Windows-1252 byte becomes '_'.
 */
#include <cstdint>
#include <optional>
#include <vector>

#include "stream_db/name_field.h"

namespace stream_db {
namespace {

// Code points of bytes 0x80..0x9F in Windows-1252; 0 where the byte is unassigned.
constexpr char32_t kHighControlRange[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToWindows1252(char32_t c) {
  // Here the byte equals the code point. Zero also leaves by this way, so it cannot match the
  // zeros that mark unassigned bytes in the table.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    return static_cast<char>(c);
  }
  for (unsigned i = 0; i < 32; ++i) {
    if (kHighControlRange[i] == c) {
      return static_cast<char>(0x80 + i);
    }
  }
  return '_';
}

// Strict decoding: overlong forms, surrogates and values past U+10FFFF are refused.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t c;
    char32_t min;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1Fu, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0Fu, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07u, min = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) {
      return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return std::nullopt;
      }
      // Each continuation byte adds six bits: C3 A9 starts with 0x03 and gives (0x03 << 6) | 0x29
      // = 0xE9.
      c = (c << 6) | (next & 0x3Fu);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 at which two bytes
    // become necessary.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

}  // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
  const auto code_points = DecodeUtf8(utf8);
  if (!code_points) {
    return std::string(utf8);
  }
  std::string out;
  out.reserve(code_points->size());
  for (char32_t c : *code_points) {
    out.push_back(ToWindows1252(c));
  }
  return out;
}

}  // namespace stream_db
