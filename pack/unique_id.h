#pragma once

#include <cstdint>

namespace tolvane::pack {

// The pseudo-random generator of the C runtime the handheld's desktop tools were built with. The
// first unique ID is its first draw from an unseeded start, so every image carries 41, 42, ...
// whatever this platform's own rand() would give.
class RuntimeRandom {
 public:
  std::uint32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFFu;
  }

 private:
  std::uint32_t state_ = 1;
};

inline constexpr std::uint32_t kFirstUniqueIdMask = 0x7FFFFF;

// Drawn afresh for each image, so that packing several files in one process writes the same
// images as separate runs would.
inline std::uint32_t FirstUniqueId() {
  return RuntimeRandom().Next() & kFirstUniqueIdMask;
}

}  // namespace tolvane::pack
