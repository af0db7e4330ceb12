#include <windows.h>

#include "format/name_field.h"

namespace tolvane::format {
namespace {

// tolvane.exe and TolvaneDesktop.exe run with UTF-8 as their code page (their manifests say so),
// so that any file name reaches them; without such a manifest a program has the system's 8-bit
// code page, whose bytes are taken as they are.
bool NamesAreUtf8() {
  return GetACP() == CP_UTF8;
}

}  // namespace

std::array<std::byte, kNameSize> NameFieldFor(std::string_view stored_name) {
  return MakeNameField(NamesAreUtf8() ? Utf8ToWindows1252(stored_name) : std::string(stored_name));
}

bool NameFieldReplacesCharacters(std::string_view stored_name) {
  return NamesAreUtf8() && HasCharactersOutsideWindows1252(stored_name);
}

}  // namespace tolvane::format
