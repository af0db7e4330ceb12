/*
 * Runs a table of UTF-8 names through Utf8ToWindows1252 and compares the resulting bytes. A valid
 * character with no Windows-1252 form becomes one '_', however many bytes it took; a name with
 * malformed UTF-8 must come back unchanged.
 */
#include "format/name_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::format {
namespace {

TEST(NameFieldTest, Utf8BecomesWindows1252) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string windows_1252;
  };
  const Case cases[] = {
      {"ASCII", "Nord.gif", "Nord.gif"},
      {"Latin-1 letters", "Carte \xC3\xA9t\xC3\xA9 \xC3\xA0 l'\xC3\xAEle.gif",
       "Carte \xE9t\xE9 \xE0 l'\xEEle.gif"},
      {"the 0x80..0x9F range", "\xE2\x82\xAC \xC5\x93 \xE2\x80\x94 \xC5\xB8",
       "\x80 \x9C \x97 \x9F"},
      {"no Windows-1252 form", "\xE5\x9C\xB0\xE5\x9B\xB3.gif", "__.gif"},
      {"a C1 control has none", "a\xC2\x81z", "a_z"},
      {"a four-byte character", "\xF0\x9F\x97\xBA.gif", "_.gif"},
      {"invalid UTF-8 kept byte for byte", "carte\xFF\xE9.gif", "carte\xFF\xE9.gif"},
      {"overlong form is invalid", "\xC0\xAF", "\xC0\xAF"},
      {"surrogate is invalid", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"cut sequence is invalid", "carte\xC3", "carte\xC3"},
  };
  // The label matters on failure, since several cases differ only in bytes that do not print
  // readably.
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.windows_1252) << c.what;
  }
}

}  // namespace
}  // namespace tolvane::format
