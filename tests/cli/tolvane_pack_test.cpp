// The tolvane program itself: exit statuses, messages and where the images go.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/stream_db/test_files.h"

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::Pattern;
using test_files::TempDir;
using test_files::Write;

struct Run {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Runs tolvane in `dir` with the given arguments.
Run Tolvane(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "cd " + Quote(dir.path().string()) + " && " + Quote(TOLVANE_EXE);
  for (const auto& arg : args) {
    command += " " + Quote(arg);
  }
  const auto out = dir / ".out", err = dir / ".err";
  command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int raw = std::system(command.c_str());
  Run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  fs::remove(out);
  fs::remove(err);
  return run;
}

TEST(TolvanePackTest, PacksEveryFileAndSaysNothingUnlessAsked) {
  TempDir dir;
  Write(dir / "Nord.gif", Pattern(5000));
  Write(dir / "Nord.inf", Pattern(30));
  const auto run = Tolvane(dir, {"pack", "Nord.gif", "Nord.inf"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(fs::file_size(dir / "Nord.gif.pdb"), 80u + 16 * 2 + 5000);
  EXPECT_EQ(fs::file_size(dir / "Nord.inf.pdb"), 80u + 16 * 1 + 30);
}

TEST(TolvanePackTest, WritesIntoTheChosenFolderAndNamesEachImage) {
  TempDir dir;
  Write(dir / "a.gif", Pattern(1));
  Write(dir / "-b.gif", Pattern(2));
  fs::create_directory(dir / "out");
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"pack", "-v", "-C", "out", "a.gif", "--", "-b.gif"},
                                             {"pack", "-Cout", "-v", "a.gif", "./-b.gif"}}) {
    const auto run = Tolvane(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("out/a.gif.pdb\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("out/-b.gif.pdb\n"), std::string::npos) << run.out;
    EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"-b.gif.pdb", "a.gif.pdb"}));
  }
}

TEST(TolvanePackTest, GoesOnPastAFailureAndSaysWhy) {
  TempDir dir;
  Write(dir / "b.gif", Pattern(3));
  Write(dir / "c.gif", Pattern(3));
  fs::create_symlink("/dev/full", dir / "c.gif.pdb");
  fs::create_directory(dir / "d");
  const auto run = Tolvane(dir, {"pack", "a.gif", "b.gif", "c.gif", "d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tolvane: a.gif: cannot open the file: No such file or directory\n"
            "tolvane: c.gif: cannot write the image: No space left on device\n"
            "tolvane: d: cannot open the file: not a regular file\n");
  EXPECT_TRUE(fs::exists(dir / "b.gif.pdb"));
  EXPECT_FALSE(fs::exists(dir / "a.gif.pdb"));
  EXPECT_FALSE(fs::exists(dir / "d.pdb"));
}

TEST(TolvanePackTest, UsageErrorsExitWithTwoAndPackNothing) {
  TempDir dir;
  Write(dir / "a.gif", Pattern(1));
  const std::vector<std::vector<std::string>> cases = {
      {}, {"frobnicate"}, {"pack"}, {"pack", "-x", "a.gif"}, {"pack", "a.gif", "-C"}};
  for (const auto& args : cases) {
    const auto run = Tolvane(dir, args);
    EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(run.err.find("tolvane"), std::string::npos);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.gif"});
  }
}

TEST(TolvanePackTest, HelpAndVersion) {
  TempDir dir;
  const auto help = Tolvane(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tolvane pack [-C DIR] [-v] FILE...\n", 0), 0u) << help.out;
  const auto version = Tolvane(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tolvane (TolvaneDesktop) 1.0.0.1\n");
}

}  // namespace
