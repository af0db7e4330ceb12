#pragma once

// A small GNU-style option parser shared by the subcommands: "-C DIR", "-CDIR", "--flag", "--"
// ending the options, and a lone "-" or anything else taken as an operand.

#include <iosfwd>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct ValueOption {
  std::string name;  // "-C"
  std::string* value;
};

struct FlagOption {
  std::string name;  // "-v", "--force"
  bool* set;
};

// Fills the options and `operands`; on a usage error, says so on `err` and returns false.
bool ParseOptions(std::span<const std::string> args, const std::string& command,
                  const std::vector<ValueOption>& value_options,
                  const std::vector<FlagOption>& flag_options, std::vector<std::string>& operands,
                  std::ostream& err);
