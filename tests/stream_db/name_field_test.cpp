#include "stream_db/name_field.h"
#include "stream_db/text_encoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace stream_db {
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
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.windows_1252) << c.what;
  }
}

}  // namespace
}  // namespace stream_db

namespace stream_db {
namespace {

// The 27 characters the published Windows-1252 table gives bytes 0x80 to 0x9F, written out here
// rather than taken from the converter, so that a wrong entry cannot pass by being consistent.
TEST(TextEncodingTest, TheHighRangeMatchesThePublishedTable) {
  struct Entry {
    unsigned char byte;
    char32_t code_point;
  };
  const std::vector<Entry> table = {
      {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
      {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160},
      {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019},
      {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
      {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153},
      {0x9E, 0x017E}, {0x9F, 0x0178},
  };
  ASSERT_EQ(table.size(), 27u);
  for (const auto& entry : table) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << unsigned{entry.byte});
    EXPECT_EQ(Windows1252CodePoint(entry.byte), entry.code_point);
    EXPECT_EQ(Windows1252Byte(entry.code_point), entry.byte);
  }
  // Undefined in the code page: no character maps to them, not even the C1 control of that value.
  const unsigned char undefined[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
  for (const unsigned char byte : undefined) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << unsigned{byte});
    EXPECT_EQ(Windows1252Byte(char32_t{byte}), std::nullopt);
    EXPECT_EQ(Windows1252Byte(Windows1252CodePoint(byte)), std::nullopt);
  }
}

}  // namespace
}  // namespace stream_db
