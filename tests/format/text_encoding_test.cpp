#include "format/text_encoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::format {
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
}  // namespace tolvane::format
