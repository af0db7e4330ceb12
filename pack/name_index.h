#pragma once

// An index of a run's names by their hash, in one flat table. A batch looks up every file's name
// among those of thousands of files before it, and nearly every one is new; a standard hash map
// walks nodes spread over the heap, long out of the cache by then (about a microsecond a file),
// where this looks at a few neighbouring slots. The caller keeps the names and compares them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvane::pack {

class NameIndex {
 public:
  // Calls `found(index)` for each index added under `hash`, in no set order, until it returns
  // true; says whether one did.
  template <typename Found>
  bool Find(std::size_t hash, Found found) const {
    if (slots_.empty()) {
      return false;
    }
    for (std::size_t i = hash & Mask(); slots_[i].index != kFree; i = (i + 1) & Mask()) {
      if (slots_[i].hash == hash && found(slots_[i].index)) {
        return true;
      }
    }
    return false;
  }

  // `index` is the caller's: the position of the name in its own list, say.
  void Add(std::size_t hash, std::uint32_t index) {
    if (2 * (count_ + 1) > slots_.size()) {
      Grow();
    }
    Place({hash, index});
    ++count_;
  }

 private:
  static constexpr std::uint32_t kFree = UINT32_MAX;
  struct Slot {
    std::size_t hash;
    std::uint32_t index;
  };

  std::size_t Mask() const { return slots_.size() - 1; }

  void Place(Slot slot) {
    std::size_t i = slot.hash & Mask();
    while (slots_[i].index != kFree) {
      i = (i + 1) & Mask();
    }
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size(), Slot{0, kFree});
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.index != kFree) {
        Place(slot);
      }
    }
  }

  std::vector<Slot> slots_;  // a power of two of them, at most half taken
  std::size_t count_ = 0;
};

}  // namespace tolvane::pack
