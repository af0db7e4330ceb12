/*
 * Turns names into text fit for a one-line message. PrintableName builds an escaped copy as it
 * decodes, but returns it only if a control character turned up; Quoted puts that result in
 * translated quotes. PrintableNameField works byte by byte and has no such way back: it doubles
 * each backslash.
 */
#include "cli/printable_name.h"

#include <cstdio>

#include "format/text_encoding.h"
#include "format/translation.h"

namespace tolvane::cli {

namespace {

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

void AppendEscaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  // Backslash, x, two hex digits and the closing null: five bytes.
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
  out += escaped;
}

}  // namespace

std::string PrintableName(std::string_view name) {
  std::string out;
  bool plain = true;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const auto decoded = format::DecodeUtf8(name, i);
    // A byte that starts no UTF-8 sequence stands for itself: 0x80 to 0x9F are C1 controls in
    // the 8-bit sets that terminals still honour.
    const char32_t c = decoded ? *decoded : static_cast<unsigned char>(name[i++]);
    if (IsControl(c)) {
      plain = false;
      // Every byte of the sequence is escaped: U+009B, stored as C2 9B, becomes \xC2\x9B.
      for (std::size_t j = start; j < i; ++j) {
        AppendEscaped(out, static_cast<unsigned char>(name[j]));
      }
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out.append(name.substr(start, i - start));
    }
  }
  // The doubled backslashes in `out` count only beside an escape: a\b stays a\b, but with a
  // newline after it becomes a\\b\n.
  return plain ? std::string(name) : out;
}

std::string PrintableNameField(std::string_view windows1252) {
  std::string out;
  for (char byte : windows1252) {
    const auto c = static_cast<unsigned char>(byte);
    const char32_t code_point = format::Windows1252CodePoint(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (IsControl(code_point)) {
      char escaped[5];
      // The stored byte is written, not its code point; a newline is \x0A here.
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      format::AppendUtf8(out, code_point);
    }
  }
  return out;
}

std::string Quoted(std::string_view name) {
  // TRANSLATORS: a name quoted in a message.
  return format::Filled(format::Tr("'{0}'"), {PrintableName(name)});
}

}  // namespace tolvane::cli
