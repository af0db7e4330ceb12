#pragma once

// Runs a tolvane subcommand in this process and keeps what it printed.

#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

using Command = int (*)(std::span<const std::string>, std::ostream&, std::ostream&);

inline CommandRun RunCommand(Command command, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CommandRun run;
  run.status = command(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}
