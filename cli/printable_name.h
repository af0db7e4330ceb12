#pragma once

#include <string>
#include <string_view>

namespace tolvane::cli {

// A file name as it can appear in a one-line message. Control characters, C0, DEL and C1, would
// let a name steer the terminal (U+009B starts an escape sequence on many of them), so they are
// written as C escapes, byte by byte, whether they come as UTF-8 or as raw bytes; and then so are
// backslashes, so that the text stays unambiguous. Names without control characters, Windows
// paths among them, are shown unchanged, and so are bytes that are not UTF-8 but no control.
std::string PrintableName(std::string_view name);

// A name as a message quotes it: 'Nord.gif', printable.
std::string Quoted(std::string_view name);

// The Name field of an image (8-bit Windows-1252) as UTF-8 for the terminal: control characters,
// undefined bytes and the backslash are written as escapes, so that what is shown is exactly what
// is stored.
std::string PrintableNameField(std::string_view windows1252);

}  // namespace tolvane::cli
