#include "format/name_field.h"

namespace tolvane::format {

// File names here are UTF-8: convert first, so that the cut at 31 bytes never splits a character.
std::array<std::byte, kNameSize> NameFieldFor(std::string_view stored_name) {
  if (IsAscii(stored_name)) {
    return MakeNameField(stored_name);
  }
  return MakeNameField(Utf8ToWindows1252(stored_name));
}

bool NameFieldReplacesCharacters(std::string_view stored_name) {
  return HasCharactersOutsideWindows1252(stored_name);
}

}  // namespace tolvane::format
