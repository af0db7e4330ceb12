#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "format/stream_db_format.h"

namespace tolvane::format {

// Most names are ASCII, which Windows-1252 holds byte for byte: they need no conversion.
bool IsAscii(std::string_view text);

// Palm OS names are 8-bit Windows-1252. Converts a UTF-8 name; a character with no Windows-1252
// form becomes '_'. A name that is not valid UTF-8 is returned byte for byte.
std::string Utf8ToWindows1252(std::string_view utf8);

// Whether a UTF-8 name holds characters that Utf8ToWindows1252 turns into '_'.
bool HasCharactersOutsideWindows1252(std::string_view utf8);

// Whether the Name field for a stored name, in this platform's file-name encoding, has had
// characters replaced by '_'.
bool NameFieldReplacesCharacters(std::string_view stored_name);

// The header's Name field for a stored name in this platform's file-name encoding.
std::array<std::byte, kNameSize> NameFieldFor(std::string_view stored_name);

}  // namespace tolvane::format
