#pragma once

// The command line, read as GNU tools read it, through getopt_long: short options may be combined
// ("-vC out"), a value may follow in the same word ("-Cout", "--directory=out") or in the next,
// long options may be abbreviated, options may come after operands, and "--" ends the options.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvane::cli {

struct CliOption {
  const char* long_name;  // "directory"
  char short_name;        // 'C', or 0 for a long option only
  bool* flag = nullptr;   // set when the option is given, for an option without a value
  std::optional<std::string>* value = nullptr;  // for an option that takes one
};

// Fills the options and `operands` from `args` (the words after `command`). On a usage error,
// says so on `err` with a pointer to `--help`, and returns false.
bool ParseOptions(std::span<const std::string> args, const std::string& command,
                  std::span<const CliOption> options, std::vector<std::string>& operands,
                  std::ostream& err);

// The options of the program itself, which come before its command: fills them from the start of
// `args` and gives the index of the first operand (args.size() when there is none), which begins
// the command's own words; nothing on a usage error, told as ParseOptions tells it.
std::optional<std::size_t> ParseLeadingOptions(std::span<const std::string> args,
                                               std::span<const CliOption> options,
                                               std::ostream& err);

// "Try 'tolvane pack --help' for more information.", for usage errors found after parsing.
void PointToHelp(const std::string& command, std::ostream& err);

}  // namespace tolvane::cli
