#include "pack/name_index.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tolvane::pack {
namespace {

// Every index added under a hash, as Find visits them.
std::multiset<std::uint32_t> FoundUnder(const NameIndex& index, std::size_t hash) {
  std::multiset<std::uint32_t> found;
  index.Find(hash, [&](std::uint32_t i) {
    found.insert(i);
    return false;
  });
  return found;
}

TEST(NameIndexTest, FindsEveryIndexOfAHashAndNoOther) {
  struct Case {
    const char* what;
    std::vector<std::size_t> hashes;  // the hash of each index added, 0, 1, 2...
  };
  // The table starts with 64 slots: hashes 64 apart want the same slot, and 63 wraps around.
  const Case cases[] = {
      {"none", {}},
      {"one", {7}},
      {"one hash twice: two spellings of a name", {7, 7}},
      {"hashes that want one slot", {5, 69, 133, 5}},
      {"the last slot, then around to the first", {63, 127, 0, 64}},
      {"enough to grow the table twice",
       [] {
         std::vector<std::size_t> many;
         for (std::size_t i = 0; i < 200; ++i) {
           many.push_back(i % 3 == 0 ? 42 : i * 64);  // one hash in three, the rest colliding
         }
         return many;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NameIndex index;
    std::map<std::size_t, std::multiset<std::uint32_t>> expected;
    for (std::uint32_t i = 0; i < c.hashes.size(); ++i) {
      index.Add(c.hashes[i], i);
      expected[c.hashes[i]].insert(i);
    }
    for (const auto& [hash, indices] : expected) {
      EXPECT_EQ(FoundUnder(index, hash), indices) << "hash " << hash;
    }
    for (const std::size_t absent : {std::size_t{1}, std::size_t{65}, std::size_t{12345}}) {
      if (!expected.count(absent)) {
        EXPECT_TRUE(FoundUnder(index, absent).empty()) << "hash " << absent;
      }
    }
  }
}

TEST(NameIndexTest, StopsAtTheFirstIndexTheCallerAccepts) {
  NameIndex index;
  const std::vector<std::string> names = {"a.gif.pdb", "b.gif.pdb", "c.gif.pdb"};
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    index.Add(99, i);  // one hash for all: the caller tells the names apart
  }
  int visited = 0;
  std::uint32_t found = 0;
  EXPECT_TRUE(index.Find(99, [&](std::uint32_t i) {
    ++visited;
    found = i;
    return names[i] == "b.gif.pdb";
  }));
  EXPECT_EQ(found, 1u);
  EXPECT_LE(visited, 3);
  EXPECT_FALSE(index.Find(99, [&](std::uint32_t i) { return names[i] == "d.gif.pdb"; }));
}

}  // namespace
}  // namespace tolvane::pack
