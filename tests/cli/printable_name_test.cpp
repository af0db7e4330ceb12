#include "cli/printable_name.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableNameTest, EscapesOnlyNamesWithControlCharacters) {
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintableName(c.name), c.shown) << c.shown;
  }
}

}  // namespace
