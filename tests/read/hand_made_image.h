#pragma once

// Images built byte by byte from the layout, for the reader's tests: the numbers here are written
// out, not taken from the format header or its encoders, so that a mistake there shows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace hand_made {

// 2023-11-14 22:13:20 UTC: Unix time 1700000000 plus the 2082844800 seconds from 1904 to 1970.
inline constexpr std::uint32_t kPalmTime = 3782844800u;

struct Layout {
  std::size_t data_size = 0;
  std::string name = "Nord.gif";
  std::size_t gap = 2;  // bytes between the record list and what follows it
  std::size_t app_info_size = 0;
  std::size_t sort_info_size = 0;
};

class Image {
 public:
  explicit Image(const Layout& layout = {}) : data(test_files::Pattern(layout.data_size)) {
    record_count = layout.data_size / 4096 + 1;
    bytes.resize(78);
    for (std::size_t i = 0; i < layout.name.size() && i < 31; ++i) {
      bytes[i] = static_cast<std::uint8_t>(layout.name[i]);
    }
    Set16(32, 0x0088);  // attributes: file stream, backup
    Set16(34, 1);       // version
    Set32(36, kPalmTime);
    Set32(40, kPalmTime);
    Set32(44, kPalmTime);
    SetChars(60, "DATA");
    SetChars(64, "Qbtz");
    Set32(68, 0x28000000);
    Set16(76, static_cast<std::uint16_t>(record_count));

    bytes.resize(78 + 8 * record_count + layout.gap);
    std::size_t next = bytes.size();
    if (layout.app_info_size > 0) {
      Set32(52, static_cast<std::uint32_t>(next));
      next += layout.app_info_size;
    }
    if (layout.sort_info_size > 0) {
      Set32(56, static_cast<std::uint32_t>(next));
      next += layout.sort_info_size;
    }
    bytes.resize(next, 0xA5);
    for (std::size_t i = 0; i < record_count; ++i) {
      const std::size_t length = i + 1 < record_count ? 4096 : layout.data_size % 4096;
      block_offsets.push_back(bytes.size());
      Set32(EntryOffset(i), static_cast<std::uint32_t>(bytes.size()));
      Set32(EntryOffset(i) + 4, static_cast<std::uint32_t>(0x40000000 + 41 + i));
      const std::size_t block = bytes.size();
      bytes.resize(block + 8 + length);
      SetChars(block, "DBLK");
      Set32(block + 4, static_cast<std::uint32_t>(length));
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(i * 4096), length,
                  bytes.begin() + static_cast<std::ptrdiff_t>(block + 8));
    }
  }

  static std::size_t EntryOffset(std::size_t index) { return 78 + 8 * index; }
  std::size_t BlockOffset(std::size_t index) const { return block_offsets.at(index); }

  void Set16(std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
  }
  void Set32(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
      bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
  }
  void SetChars(std::size_t offset, const std::string& chars) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
      bytes.at(offset + i) = static_cast<std::uint8_t>(chars[i]);
    }
  }

  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> data;  // what the image carries
  std::size_t record_count = 0;
  std::vector<std::size_t> block_offsets;
};

// The start of a GIF map, 320 x 240 with a 256-colour table, as tolvane might be given by
// mistake: its first 78 bytes make no sense as a database header.
inline std::vector<std::uint8_t> GifBytes() {
  std::vector<std::uint8_t> gif = {'G',  'I',  'F',  '8',  '9', 'a', 0x40,
                                   0x01, 0xF0, 0x00, 0xF7, 0,   0};
  for (unsigned i = 0; i < 256; ++i) {  // a grey ramp: every colour has three equal bytes
    gif.insert(gif.end(), 3, static_cast<std::uint8_t>(i));
  }
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 0x40, 0x01, 0xF0, 0x00, 0, 0x08, 0x02, 0x4C, 0x01, 0});
  gif.push_back(0x3B);
  return gif;
}

}  // namespace hand_made
