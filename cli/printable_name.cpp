#include "cli/printable_name.h"

#include <cstdio>

std::string PrintableName(std::string_view name) {
  bool plain = true;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    plain = plain && c >= 0x20 && c != 0x7F;
  }
  if (plain) {
    return std::string(name);
  }
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}
