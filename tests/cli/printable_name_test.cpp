#include "cli/printable_name.h"

#include <gtest/gtest.h>

namespace tolvane::cli {

namespace {

TEST(PrintableNameTest, EscapesOnlyNamesWithControlCharactersC0DelAndC1) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"Nord.gif", "Nord.gif"},
      {"l'ile \"du nord\" \xC3\xA9t\xC3\xA9.gif", "l'ile \"du nord\" \xC3\xA9t\xC3\xA9.gif"},
      {"C:\\cartes\\Nord.gif", "C:\\cartes\\Nord.gif"},  // Windows paths stay readable
      {"nord\nsud.gif", "nord\\nsud.gif"},
      {"a\tb\rc\x01\x7F", "a\\tb\\rc\\x01\\x7F"},
      // Once escaping, a backslash is escaped too, or "a\\n" could not be told from a newline.
      {"dir\\a\nb", "dir\\\\a\\nb"},
      // C1 controls: U+009B (CSI) and U+0085 as UTF-8, and 0x9B as a raw byte.
      {"\xC2\x9B"
       "31m.gif",
       "\\xC2\\x9B"
       "31m.gif"},
      {"a\xC2\x85"
       "b",
       "a\\xC2\\x85"
       "b"},
      {"\x9B"
       "31m.gif",
       "\\x9B"
       "31m.gif"},
      {"dir\\\x9B", "dir\\\\\\x9B"},
      // Not controls: a continuation byte inside a character (U+0100), and a byte that is no
      // UTF-8 but no control either.
      {"\xC4\x80.gif", "\xC4\x80.gif"},
      {"carte\xE9.gif", "carte\xE9.gif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableName(c.name), c.shown) << c.shown;
  }
}

}  // namespace

}  // namespace tolvane::cli
