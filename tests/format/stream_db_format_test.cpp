/*
 * Pins the byte layout of the stream database image and the arithmetic that sizes it. The encoders
 * fill fixed arrays, which Bytes turns into integers to compare with bytes written out by hand.
 * The name field and the size functions are checked at their limits, where a source gains a record
 * or a name loses its tail.
 */
#include "format/stream_db_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::format {
namespace {

// Widens to int, so bytes from 0x80 up stay positive and compare equal to literals such as 0xE1.
std::vector<int> Bytes(std::span<const std::byte> bytes) {
  std::vector<int> out;
  for (auto b : bytes) {
    out.push_back(std::to_integer<int>(b));
  }
  return out;
}

TEST(StreamDbFormatTest, HeaderFieldsAtTheirOffsets) {
  StreamDbHeader header;
  header.name = MakeNameField("Nord.gif");
  // Four different bytes, so a swapped byte order shows in all three date fields.
  header.palm_time = 0xE179A180;
  header.record_count = 0x1234;
  // Left uninitialised: the encoder has to write the zero fields too.
  std::array<std::byte, 78> out;
  EncodeHeader(header, out);
  // clang-format off
  const std::vector<int> expected = {
      'N', 'o', 'r', 'd', '.', 'g', 'i', 'f', 0, 0, 0, 0, 0, 0, 0, 0,  // name
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x00, 0x88,              // attributes: stream + backup
      0x00, 0x01,              // version
      0xE1, 0x79, 0xA1, 0x80,  // creation date
      0xE1, 0x79, 0xA1, 0x80,  // modification date
      0xE1, 0x79, 0xA1, 0x80,  // last backup date
      0, 0, 0, 0,              // modification number
      0, 0, 0, 0,              // application-info offset
      0, 0, 0, 0,              // sort-info offset
      'D', 'A', 'T', 'A',      // type
      'Q', 'b', 't', 'z',      // creator
      0x28, 0x00, 0x00, 0x00,  // unique-ID seed
      0, 0, 0, 0,              // next record list
      0x12, 0x34};             // record count
  // clang-format on
  EXPECT_EQ(Bytes(out), expected);
}

TEST(StreamDbFormatTest, RecordEntryAndBlockHeader) {
  std::array<std::byte, 8> entry;
  EncodeRecordEntry({0x00001060, 0x2A}, entry);
  EXPECT_EQ(Bytes(entry), (std::vector<int>{0x00, 0x00, 0x10, 0x60, 0x40, 0x00, 0x00, 0x2A}));
  // An ID using all 24 bits must leave the 0x40 attribute byte before it intact.
  EncodeRecordEntry({0x01020304, 0xABCDEF}, entry);
  EXPECT_EQ(Bytes(entry), (std::vector<int>{0x01, 0x02, 0x03, 0x04, 0x40, 0xAB, 0xCD, 0xEF}));

  std::array<std::byte, 8> block;
  EncodeBlockHeader({4096}, block);
  EXPECT_EQ(Bytes(block), (std::vector<int>{'D', 'B', 'L', 'K', 0x00, 0x00, 0x10, 0x00}));
  EncodeBlockHeader({0}, block);
  EXPECT_EQ(Bytes(block), (std::vector<int>{'D', 'B', 'L', 'K', 0, 0, 0, 0}));
}

TEST(StreamDbFormatTest, NameFieldKeepsAtMost31BytesAndAZero) {
  struct Case {
    std::string name;
    std::size_t kept;
  };
  const Case cases[] = {{"", 0},
                        {"plan", 4},
                        {std::string(31, 'a'), 31},
                        {std::string(32, 'b'), 31},
                        {std::string(40, 'c'), 31}};
  for (const auto& c : cases) {
    const auto field = MakeNameField(c.name);
    for (std::size_t i = 0; i < 32; ++i) {
      // The cast keeps bytes from being negative where char is signed. The name is read only below
      // `kept`, so short names are not overrun.
      const int want = i < c.kept ? static_cast<unsigned char>(c.name[i]) : 0;
      EXPECT_EQ(std::to_integer<int>(field[i]), want) << c.name.size() << "-byte name, byte " << i;
    }
  }
}

TEST(StreamDbFormatTest, LayoutArithmetic) {
  struct Case {
    std::uint64_t source_size;
    std::uint32_t records;
    std::uint64_t image_size;
  };
  // Records are size / 4096 + 1, so an exact multiple ends in an empty block. The image is 80 + 16
  // * records + size: 4096 gives 80 + 32 + 4096 = 4208.
  const Case cases[] = {{0, 1, 96},
                        {4095, 1, 4191},
                        {4096, 2, 4208},
                        {4097, 2, 4209},
                        {8192, 3, 80 + 48 + 8192},
                        {268431359, 65535, 80 + 16 * 65535 + 268431359ull}};
  for (const auto& c : cases) {
    EXPECT_EQ(RecordCountFor(c.source_size), c.records) << c.source_size;
    EXPECT_EQ(ImageSizeFor(c.source_size), c.image_size) << c.source_size;
  }
  // Blocks follow the header, entries and gap: 80 + 8 * 2 = 96, then 4104 bytes further for each
  // full block.
  EXPECT_EQ(BlockOffset(2, 0), 96u);
  EXPECT_EQ(BlockOffset(2, 1), 4200u);
  // 65535 * 4096 - 1: one byte more would need record 65536, which the 16-bit count cannot hold.
  EXPECT_EQ(kMaxSourceSize, 268431359u);
}

}  // namespace
}  // namespace tolvane::format
