/*
 * Moves integers to and from bytes by shifting, so the result is the same whatever the host's byte
 * order and the pointer needs no alignment. The caller must provide two or four bytes, as nothing
 * here checks.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::format {

// Every integer in a stream database is unsigned and stored most significant byte first.

inline void PutBigEndian16(std::byte* out, std::uint16_t value) {
  // 0x1234 is stored as 0x12, 0x34.
  out[0] = static_cast<std::byte>(value >> 8);
  out[1] = static_cast<std::byte>(value);
}

inline void PutBigEndian32(std::byte* out, std::uint32_t value) {
  out[0] = static_cast<std::byte>(value >> 24);
  out[1] = static_cast<std::byte>(value >> 16);
  out[2] = static_cast<std::byte>(value >> 8);
  out[3] = static_cast<std::byte>(value);
}

inline std::uint16_t GetBigEndian16(const std::byte* in) {
  return static_cast<std::uint16_t>((std::to_integer<unsigned>(in[0]) << 8) |
                                    std::to_integer<unsigned>(in[1]));
}

inline std::uint32_t GetBigEndian32(const std::byte* in) {
  // Widened before the shift: a first byte of 0x80 or more would overflow a signed 32-bit int.
  return (std::to_integer<std::uint32_t>(in[0]) << 24) |
         (std::to_integer<std::uint32_t>(in[1]) << 16) |
         (std::to_integer<std::uint32_t>(in[2]) << 8) | std::to_integer<std::uint32_t>(in[3]);
}

}  // namespace tolvane::format
