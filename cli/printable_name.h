#pragma once

#include <string>
#include <string_view>

// A file name as it can appear in a one-line message: control characters (a newline in a name,
// say) are written as C escapes, and then so are backslashes, so that the text stays
// unambiguous. Names without control characters, Windows paths among them, are shown unchanged.
std::string PrintableName(std::string_view name);
