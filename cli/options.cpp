#include "cli/options.h"

#include <ostream>

bool ParseOptions(std::span<const std::string> args, const std::string& command,
                  const std::vector<ValueOption>& value_options,
                  const std::vector<FlagOption>& flag_options, std::vector<std::string>& operands,
                  std::ostream& err) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    bool known = false;
    for (const auto& flag : flag_options) {
      if (arg == flag.name) {
        *flag.set = known = true;
      }
    }
    for (const auto& option : value_options) {
      if (arg == option.name) {
        if (i + 1 == args.size()) {
          err << "tolvane " << command << ": option '" << arg << "' needs an argument\n";
          return false;
        }
        *option.value = args[++i];
        known = true;
      } else if (arg.rfind(option.name, 0) == 0 && option.name.size() == 2) {
        *option.value = arg.substr(2);  // "-CDIR"
        known = true;
      }
    }
    if (!known) {
      err << "tolvane " << command << ": unknown option '" << arg << "'\n";
      return false;
    }
  }
  return true;
}
