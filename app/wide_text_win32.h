#pragma once

// The seam between Windows, whose texts are UTF-16, and the dialog and the library, whose texts
// are UTF-8.

#include <string>
#include <string_view>

namespace tolvane::app {

std::wstring WideFromUtf8(std::string_view utf8);
// Unpaired surrogates (a name Windows allows) become U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace tolvane::app
