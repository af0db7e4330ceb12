// --progress as people see it: on a terminal (a pseudo-terminal here), one line rewritten in
// place that other messages push up, ending with the figures of the whole run; on a pipe, plain
// lines. Without it, nothing changes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/cli/run_tolvane.h"
#include "tests/read/hand_made_image.h"
#include "tests/test_files.h"

namespace tolvane::cli {

namespace {

namespace fs = std::filesystem;
using test_files::Pattern;
using test_files::TempDir;
using test_files::Write;

// Runs tolvane in `dir` with standard error on a pseudo-terminal, standard output in a file;
// `err` is all that reached the terminal, byte for byte (no newline translation).
Run OnTerminal(const TempDir& dir, const std::vector<std::string>& args) {
  const fs::path out_path = dir / ".out";
  termios settings{};
  settings.c_cflag = CS8 | CREAD;  // raw: what the program writes is what is read
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, &settings, nullptr);
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || chdir(dir.path().c_str()) != 0) {
      _exit(126);
    }
    std::vector<std::string> words = {TOLVANE_EXE};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Run run{-1, "", ""};
  if (child < 0) {
    return run;
  }
  char buffer[4096];
  for (;;) {
    pollfd wait_for{master, POLLIN, 0};
    if (poll(&wait_for, 1, 60000) <= 0) {
      kill(child, SIGKILL);  // hung: the test fails on its status
      break;
    }
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) {
      break;  // EIO once the program has closed its end
    }
    run.err.append(buffer, static_cast<std::size_t>(got));
  }
  int raw = 0;
  waitpid(child, &raw, 0);
  close(master);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = Slurp(out_path);
  fs::remove(out_path);
  return run;
}

// What a terminal shows for `text`: each carriage return starts writing over its line again.
std::vector<std::string> Screen(const std::string& text) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else {
      std::string& line = lines.back();
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  for (auto& line : lines) {
    line.erase(line.find_last_not_of(' ') + 1);  // a line taken away leaves spaces only
  }
  return lines;
}

const std::regex kProgressLine(
    "tolvane: [0-9]+ of [0-9]+ files, [0-9.]+ (bytes|KiB|MiB), [0-9.]+ (bytes|KiB|MiB|GiB)/s");

// Three maps of 10 KiB and a name that fails among them: 30.0 KiB in all.
void Fill(const TempDir& dir) {
  for (const char* name : {"a.gif", "b.gif", "c.gif"}) {
    Write(dir / name, Pattern(10240));
  }
  fs::create_directory(dir / "out");
}

const std::string kMissing = "tolvane: absent.gif: cannot open the file: No such file or directory";

TEST(ProgressTest, OnATerminalOneLineEndsWithTheWholeRun) {
  TempDir dir;
  Fill(dir);
  const auto run = OnTerminal(
      dir, {"pack", "--progress", "-v", "-C", "out", "a.gif", "b.gif", "absent.gif", "c.gif"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "out/a.gif.pdb\nout/b.gif.pdb\nout/c.gif.pdb\n");
  // The line is rewritten in place, and the last one ends it.
  ASSERT_GE(run.err.size(), 2u);
  EXPECT_EQ(run.err.find('\r'), run.err.find("\rtolvane: ")) << testing::PrintToString(run.err);
  EXPECT_EQ(run.err.back(), '\n');
  const auto last = run.err.rfind('\r');
  EXPECT_EQ(run.err.substr(last, 32), "\rtolvane: 4 of 4 files, 30.0 KiB") << run.err;
  const auto screen = Screen(run.err);
  ASSERT_EQ(screen.size(), 3u) << testing::PrintToString(run.err);
  EXPECT_EQ(screen[0], kMissing);
  EXPECT_TRUE(std::regex_match(screen[1], kProgressLine)) << screen[1];
  EXPECT_EQ(screen[1].rfind("tolvane: 4 of 4 files, 30.0 KiB, ", 0), 0u) << screen[1];
  EXPECT_EQ(screen[2], "");

  // unpack tells the same; the bytes are those written back.
  const auto unpack = OnTerminal(dir, {"unpack", "--progress", "out/a.gif.pdb", "out/b.gif.pdb"});
  EXPECT_EQ(unpack.status, 1);  // a.gif and b.gif are there already
  const auto unpacked = Screen(unpack.err);
  ASSERT_EQ(unpacked.size(), 4u) << testing::PrintToString(unpack.err);
  EXPECT_EQ(unpacked[2].rfind("tolvane: 2 of 2 files, 0 bytes, 0 bytes/s", 0), 0u) << unpacked[2];
  const auto written = OnTerminal(dir, {"unpack", "--progress", "-C", "out", "out/a.gif.pdb"});
  EXPECT_EQ(written.status, 0) << written.err;
  const auto shown = Screen(written.err);
  ASSERT_EQ(shown.size(), 2u) << testing::PrintToString(written.err);
  EXPECT_TRUE(std::regex_match(shown[0], kProgressLine)) << shown[0];
  EXPECT_EQ(shown[0].rfind("tolvane: 1 of 1 files, 10.0 KiB, ", 0), 0u) << shown[0];
}

TEST(ProgressTest, OnAPipePlainLinesAndWithoutItNothing) {
  TempDir dir;
  Fill(dir);
  const auto run =
      Tolvane(dir, {"pack", "--progress", "-C", "out", "a.gif", "b.gif", "absent.gif", "c.gif"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.back(), '\n');
  const auto lines = Screen(run.err.substr(0, run.err.size() - 1));
  ASSERT_GE(lines.size(), 2u) << run.err;
  // A slow machine may show more lines on the way: each is a whole progress line.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(lines[i] == kMissing || std::regex_match(lines[i], kProgressLine)) << lines[i];
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), kMissing), lines.end()) << run.err;
  EXPECT_TRUE(std::regex_match(lines.back(), kProgressLine)) << lines.back();
  EXPECT_EQ(lines.back().rfind("tolvane: 4 of 4 files, 30.0 KiB, ", 0), 0u) << lines.back();

  // Without --progress, on a terminal as on a pipe, only the message.
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    const std::vector<std::string> args = {"pack", "-C", "out", "a.gif", "absent.gif"};
    const auto quiet = terminal ? OnTerminal(dir, args) : Tolvane(dir, args);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err, kMissing + "\n");
  }
}

}  // namespace

}  // namespace tolvane::cli
