#pragma once

// Runs the real tolvane program through a POSIX shell, in a folder, and keeps what it printed.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_files.h"

struct Run {
  int status;
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Runs tolvane in `dir` with the given arguments. `stdout_to` is a shell redirection of
// standard output ("/dev/full", "&-"); empty, it is kept in `out`. `environment` is put before
// the command ("LANGUAGE=fr LC_ALL=C.UTF-8").
inline Run Tolvane(const test_files::TempDir& dir, const std::vector<std::string>& args,
                   const std::string& stdout_to = "", const std::string& environment = "") {
  // A wait on a pipe would otherwise hang the test.
  std::string command = "cd " + Quote(dir.path().string()) + " && " + environment + " timeout 60 " +
                        Quote(TOLVANE_EXE);
  for (const auto& arg : args) {
    command += " " + Quote(arg);
  }
  const auto out = dir / ".out", err = dir / ".err";
  command +=
      " >" + (stdout_to.empty() ? Quote(out.string()) : stdout_to) + " 2>" + Quote(err.string());
  const int raw = std::system(command.c_str());
  Run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}
