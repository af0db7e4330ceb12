// Hidden names: written and read back exactly, nothing else taken for one, and the rule that
// says which are left over by a writer that is gone.

#include "disk/hidden_name.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tolvane::disk {
namespace {

TEST(HiddenNameTest, ReadsBackWhatItWrites) {
  // The fields come in the order the text has them: machine, boot, process id, then a number that
  // tells one writer's files apart.
  const HiddenName names[] = {
      {0x0123abcd, 0xfedc9876, 4242, 7},
      {0, 0, 1, 0},
      {UINT32_MAX, UINT32_MAX, UINT64_MAX, UINT32_MAX},  // the longest name
  };
  for (const auto& name : names) {
    const std::string text = HiddenNameText(name);
    // The bound is strict. The longest name takes 9 + 8 + 1 + 8 + 1 + 20 + 1 + 10 + 4 = 62
    // characters, so the constant must be at least 63.
    EXPECT_LT(text.size(), kHiddenNameSize) << text;
    EXPECT_EQ(ParseHiddenName(text), name) << text;
  }
  // The round trip would still pass if writer and reader changed together, so the spelling itself
  // is pinned: machine and boot as eight lower-case hex digits with leading zeros, the other two
  // in plain decimal.
  EXPECT_EQ(HiddenNameText(names[0]), ".tolvane-0123abcd-fedc9876-4242-7.tmp");
  EXPECT_EQ(HiddenNameText(names[2]),
            ".tolvane-ffffffff-ffffffff-18446744073709551615-4294967295.tmp");
}

TEST(HiddenNameTest, TakesNothingElseForAHiddenName) {
  const char* others[] = {
      ".tolvane-4242-7.tmp",  // an older program's name: no machine or boot to go by
      ".tolvane-0123abcd-fedc9876-4242-7.tmp.pdb",
      ".tolvane-0123abcd-fedc9876-4242-7",
      "tolvane-0123abcd-fedc9876-4242-7.tmp",
      ".tolvane-0123ABCD-fedc9876-4242-7.tmp",  // upper case: not as written
      ".tolvane-0123abc-fedc9876-4242-7.tmp",
      ".tolvane-0123abcd-fedc9876--7.tmp",
      ".tolvane-0123abcd-fedc9876-04242-7.tmp",  // a leading zero: another spelling of the PID
      ".tolvane-0123abcd-fedc9876-4242-4294967296.tmp",
      ".tolvane-0123abcd-fedc9876-18446744073709551616-7.tmp",
      ".tolvane-0123abcd-fedc9876-4242-7-1.tmp",
      "",
  };
  // The two overlong numbers are one past what 32 and 64 bits hold. Read with wrap-around, each
  // would become 0 and pass for a valid field.
  for (const char* other : others) {
    EXPECT_FALSE(ParseHiddenName(other)) << other;
  }
}

TEST(HiddenNameTest, OnlyAGoneWritersNameIsLeftOver) {
  const HiddenNameOrigin here{0x11111111, 0x22222222, true};
  enum class Asked { Nothing, Process, Time };
  struct Case {
    const char* what;
    HiddenName found;
    HiddenNameOrigin here;
    bool process_runs;
    bool written_before_boot;
    Asked asked;
    bool left_over;
  };
  // In each row the answer that must not be used points to the wrong result. A running process
  // with this boot's name, for example, comes with a file time before the boot, which would make
  // the file left over if time were consulted.
  const Case cases[] = {
      {"this boot, no such process",
       {0x11111111, 0x22222222, 42, 0},
       here,
       false,
       false,
       Asked::Process,
       true},
      {"this boot, the process runs",
       {0x11111111, 0x22222222, 42, 0},
       here,
       true,
       true,
       Asked::Process,
       false},
      {"an earlier boot, written before this one",
       {0x11111111, 0x33333333, 42, 0},
       here,
       true,
       true,
       Asked::Time,
       true},
      {"another boot or PID space, written since",
       {0x11111111, 0x33333333, 42, 0},
       here,
       false,
       false,
       Asked::Time,
       false},
      {"another machine",
       {0x44444444, 0x22222222, 42, 0},
       here,
       false,
       true,
       Asked::Nothing,
       false},
      {"a system that does not say where names come from",
       {0x11111111, 0x22222222, 42, 0},
       {0x11111111, 0x22222222, false},
       false,
       true,
       Asked::Nothing,
       false},
  };
  for (const auto& c : cases) {
    Asked asked = Asked::Nothing;
    const bool left_over = IsLeftOver(
        c.found, c.here,
        [&](std::uint64_t pid) {
          EXPECT_EQ(pid, 42u) << c.what;
          asked = Asked::Process;
          return c.process_runs;
        },
        [&] {
          asked = Asked::Time;
          return c.written_before_boot;
        });
    EXPECT_EQ(left_over, c.left_over) << c.what;
    // The result alone could be right by luck. Nothing here means that neither question was put,
    // as with another machine's name, whose process id says nothing about this one.
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

}  // namespace
}  // namespace tolvane::disk
