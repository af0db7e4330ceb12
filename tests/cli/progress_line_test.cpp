// The progress line of --progress, on a clock the test moves: when it is shown, how it is
// rewritten on a terminal, how messages take it away, and what a log gets instead.

#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tolvane::cli {

namespace {

using namespace std::chrono_literals;
using Clock = ProgressLine::Clock;

// What takes `line` away from the terminal: spaces over it, from its start.
std::string Erased(const std::string& line) {
  return std::string(1, '\r').append(line.size(), ' ').append(1, '\r');
}

TEST(ProgressLineTest, TextGivesFilesBytesAndRate) {
  struct Case {
    std::size_t done, files;
    std::uint64_t bytes;
    double seconds;
    std::string text;
  };
  const Case cases[] = {
      {0, 5000, 0, 0.0, "0 of 5000 files, 0 bytes, 0 bytes/s"},
      {1, 2, 1023, 1.0, "1 of 2 files, 1023 bytes, 1023 bytes/s"},
      {2, 2, 1024, 2.0, "2 of 2 files, 1.0 KiB, 512 bytes/s"},
      {3, 9, 15000000, 1.5, "3 of 9 files, 14.3 MiB, 9.5 MiB/s"},
      {1, 1, 268431359, 0.25, "1 of 1 files, 256.0 MiB, 1.0 GiB/s"},
      // Too short to time: counted as a millisecond, not a division by zero.
      {1, 1, 1000, 0.0, "1 of 1 files, 1000 bytes, 976.6 KiB/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine::Text(c.done, c.files, c.bytes, c.seconds), c.text);
  }
}

TEST(ProgressLineTest, OnATerminalOneLineIsRewrittenAndTakenAwayBeforeMessages) {
  std::ostringstream out, err;
  Clock::time_point now{};
  ProgressLine line(out, err, true, 3, [&now] { return now; });
  std::string expected;

  now += 100ms;
  line.Copied(1000);  // before the first fifth of a second: nothing yet
  EXPECT_EQ(err.str(), "");
  now += 150ms;
  line.FileDone();
  const std::string first = "tolvane: 1 of 3 files, 1000 bytes, 3.9 KiB/s";
  expected += "\r" + first;
  EXPECT_EQ(err.str(), expected);

  // A message starts where the line was, on a line cleared of it; so does standard output.
  line.Err() << "tolvane: x.gif: "
             << "cannot open the file\n";
  expected += Erased(first) + "tolvane: x.gif: cannot open the file\n";
  EXPECT_EQ(err.str(), expected);
  line.Out() << "a.gif.pdb\n";
  EXPECT_EQ(out.str(), "a.gif.pdb\n");
  EXPECT_EQ(err.str(), expected);  // nothing left to take away

  now = Clock::time_point{} + 1s;
  line.FileDone();
  expected += "\rtolvane: 2 of 3 files, 1000 bytes, 1000 bytes/s";
  now += 100ms;
  line.Copied(0);  // too soon after the last
  EXPECT_EQ(err.str(), expected);
  now = Clock::time_point{} + 1250ms;
  line.Copied(0);
  // One character shorter: a space covers the last one of the longer line.
  const std::string shorter = "tolvane: 2 of 3 files, 1000 bytes, 800 bytes/s";
  expected += "\r" + shorter + " ";
  EXPECT_EQ(err.str(), expected);
  line.Out() << "b.gif.pdb\n";
  expected += Erased(shorter);
  EXPECT_EQ(out.str(), "a.gif.pdb\nb.gif.pdb\n");

  now = Clock::time_point{} + 2s;
  line.FileDone();
  now += 1ms;
  line.Finish();  // the last line is shown whenever it comes, and ends the line
  expected += "\rtolvane: 3 of 3 files, 1000 bytes, 500 bytes/s";
  expected += "\rtolvane: 3 of 3 files, 1000 bytes, 499 bytes/s\n";
  EXPECT_EQ(err.str(), expected);
}

TEST(ProgressLineTest, ElsewhereAPlainLineASecondAtMostAndALastOne) {
  std::ostringstream out, err;
  Clock::time_point now{};
  ProgressLine line(out, err, false, 4, [&now] { return now; });
  for (int i = 0; i < 4; ++i) {
    now += 600ms;
    line.Copied(2048);
    line.FileDone();
    if (i == 1) {
      line.Err() << "tolvane: warning: x\n";  // passed on as it is
    }
  }
  now += 100ms;
  line.Finish();
  EXPECT_EQ(err.str(),
            "tolvane: 1 of 4 files, 4.0 KiB, 3.3 KiB/s\n"  // at 1.2 s, the first past a second
            "tolvane: warning: x\n"
            "tolvane: 3 of 4 files, 8.0 KiB, 3.3 KiB/s\n"  // at 2.4 s
            "tolvane: 4 of 4 files, 8.0 KiB, 3.2 KiB/s\n");
  EXPECT_EQ(out.str(), "");
}

}  // namespace

}  // namespace tolvane::cli
