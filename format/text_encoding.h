#pragma once

// Windows-1252, the 8-bit code page of Palm OS names, and UTF-8, the file names of POSIX systems
// and the text of terminals and JSON.

#include <optional>
#include <string>
#include <string_view>

namespace stream_db {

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

}  // namespace stream_db
