#pragma once

// A Name field as the page shows it, in its JSON answers.

#include <string>
#include <string_view>

namespace tolvane::web {

// The Name field (8-bit Windows-1252) as UTF-8 text, control characters shown as U+FFFD.
std::string ShownNameField(std::string_view name_field);

}  // namespace tolvane::web
