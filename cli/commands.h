#pragma once

// The subcommands of `tolvane`. Each takes the arguments after its own name and returns the exit
// status: 0 all done, 1 some file failed, 2 usage error.

#include <iosfwd>
#include <span>
#include <string>

namespace tolvane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

int RunPackCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunInfoCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunUnpackCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tolvane::cli
