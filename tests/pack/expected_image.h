#pragma once

// Builds the image the packer must write, straight from the layout: a 78-byte header, 8 bytes a
// record, a 2-byte gap, then "DBLK" blocks of 4096 data bytes, the last one shorter. Numbers are
// written out here on purpose, so that a wrong constant in the library cannot hide in both. The
// one image checker of the C++ tests: compare a file's bytes with Image().

#include <cstdint>
#include <string>
#include <vector>

namespace expected {

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void PutText(std::vector<std::uint8_t>& out, const char (&text)[5]) {
  out.insert(out.end(), text, text + 4);
}

// `name_bytes`: what the Name field must hold before its zero padding (at most 31 bytes).
inline std::vector<std::uint8_t> Image(const std::string& name_bytes, std::uint32_t palm_time,
                                       const std::vector<std::uint8_t>& data) {
  const std::uint32_t n = static_cast<std::uint32_t>(data.size() / 4096 + 1);
  std::vector<std::uint8_t> out(name_bytes.begin(), name_bytes.end());
  out.resize(32, 0);
  Put16(out, 0x0088);
  Put16(out, 0x0001);
  Put32(out, palm_time);
  Put32(out, palm_time);
  Put32(out, palm_time);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  PutText(out, "DATA");
  PutText(out, "Qbtz");
  out.insert(out.end(), {0x28, 0x00, 0x00, 0x00});
  Put32(out, 0);
  Put16(out, static_cast<std::uint16_t>(n));
  for (std::uint32_t i = 0; i < n; ++i) {
    Put32(out, 80 + 8 * n + 4104 * i);
    Put32(out, 0x40000000u + 41 + i);
  }
  out.insert(out.end(), {0, 0});
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::size_t begin = 4096u * i;
    const std::size_t length = i + 1 < n ? 4096 : data.size() - begin;
    PutText(out, "DBLK");
    Put32(out, static_cast<std::uint32_t>(length));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
               data.begin() + static_cast<std::ptrdiff_t>(begin + length));
  }
  return out;
}

// The creation date `image` carries (bytes 36 to 39), for an image written at a time the test
// cannot know: Image(name, DateOf(image), data) then checks the other two dates against it, and
// everything else.
inline std::uint32_t DateOf(const std::vector<std::uint8_t>& image) {
  if (image.size() < 40) {
    return 0;
  }
  return std::uint32_t{image[36]} << 24 | std::uint32_t{image[37]} << 16 |
         std::uint32_t{image[38]} << 8 | std::uint32_t{image[39]};
}

// The Name field's bytes before its first zero, for a test that checks the name elsewhere.
inline std::string NameOf(const std::vector<std::uint8_t>& image) {
  std::string name;
  for (std::size_t i = 0; i < 32 && i < image.size() && image[i] != 0; ++i) {
    name.push_back(static_cast<char>(image[i]));
  }
  return name;
}

}  // namespace expected
