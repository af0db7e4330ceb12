#include "cli/options.h"

#include <getopt.h>

#include <optional>
#include <ostream>

#include "cli/printable_name.h"
#include "cli/texts.h"

namespace tolvane::cli {

namespace {

std::string Program(const std::string& command) {
  return command.empty() ? "tolvane" : "tolvane " + command;
}

// The option getopt_long reports by `code`: its short name, or 0x100 plus its index.
const CliOption* FindOption(std::span<const CliOption> options, int code) {
  if (code >= 0x100 && static_cast<std::size_t>(code - 0x100) < options.size()) {
    return &options[static_cast<std::size_t>(code - 0x100)];
  }
  for (const auto& option : options) {
    if (option.short_name != 0 && option.short_name == code) {
      return &option;
    }
  }
  return nullptr;
}

// What was wrong, once getopt_long has refused a word: `missing_value` or not, `code` its optopt.
std::string Complaint(std::span<const CliOption> options, const char* previous_word, int code,
                      bool missing_value) {
  const std::string word = previous_word ? previous_word : "";
  const bool long_form = word.rfind("--", 0) == 0;
  if (code == 0) {
    const std::string given = word.substr(0, word.find('='));
    int matches = 0;
    for (const auto& option : options) {
      matches += ("--" + std::string(option.long_name)).rfind(given, 0) == 0 ? 1 : 0;
    }
    return Filled(matches > 1 ? Tr("ambiguous option {0}") : Tr("unknown option {0}"),
                  {Quoted(given)});
  }
  const CliOption* option = FindOption(options, code);
  if (!option) {
    const std::string shown =
        code > 0x20 && code < 0x7F ? std::string(1, static_cast<char>(code)) : std::string("?");
    return Filled(Tr("unknown option {0}"), {Quoted("-" + shown)});
  }
  std::string name = "-";
  if (long_form || option->short_name == 0) {
    name.append("-").append(option->long_name);
  } else {
    name.push_back(option->short_name);
  }
  return Filled(
      missing_value ? Tr("option {0} needs an argument") : Tr("option {0} takes no argument"),
      {Quoted(name)});
}

}  // namespace

void PointToHelp(const std::string& command, std::ostream& err) {
  err << Filled(Tr("Try {0} for more information."), {Quoted(Program(command) + " --help")})
      << '\n';
}

namespace {

// Reads the options; the index in the reordered `argv` of the first operand (argv[0] is the
// program), or nothing after telling `err` of a usage error.
std::optional<int> ReadOptions(std::span<const std::string> args, const std::string& command,
                               std::span<const CliOption> options, std::vector<char*>& argv,
                               std::ostream& err, bool stop_at_operand) {
  // getopt_long wants writable pointers, which it only reorders: the words themselves are never
  // written, so they are not copied (a batch may name many thousands of files).
  argv.clear();
  argv.reserve(args.size() + 2);
  // Only getopt_long's own messages would name argv[0], and it prints none (opterr is 0).
  argv.push_back(const_cast<char*>("tolvane"));
  for (const auto& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  // ':' first: a missing value is told apart from an unknown option. '+': stop at the first
  // operand.
  std::string short_options = stop_at_operand ? "+:" : ":";
  std::vector<option> long_options;
  for (const auto& o : options) {
    const int has_arg = o.value ? required_argument : no_argument;
    if (o.short_name != 0) {
      short_options += o.short_name;
      if (o.value) {
        short_options += ':';
      }
    }
    const int code = o.short_name != 0 ? o.short_name : 0x100 + static_cast<int>(&o - &options[0]);
    long_options.push_back({o.long_name, has_arg, nullptr, code});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  optind = 0;  // start afresh: a previous parse leaves its state behind
  opterr = 0;  // the messages are ours
  const int argc = static_cast<int>(argv.size() - 1);
  for (;;) {
    const int c =
        getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (c == -1) {
      break;
    }
    const CliOption* option = c == '?' || c == ':' ? nullptr : FindOption(options, c);
    if (!option) {
      err << Program(command) << ": "
          << Complaint(options, optind > 0 ? argv[static_cast<std::size_t>(optind - 1)] : nullptr,
                       optopt, c == ':')
          << '\n';
      PointToHelp(command, err);
      return std::nullopt;
    }
    if (option->value) {
      *option->value = std::string(optarg);
    } else {
      *option->flag = true;
    }
  }
  return optind;
}

}  // namespace

bool ParseOptions(std::span<const std::string> args, const std::string& command,
                  std::span<const CliOption> options, std::vector<std::string>& operands,
                  std::ostream& err) {
  std::vector<char*> argv;
  const auto first_operand = ReadOptions(args, command, options, argv, err, false);
  if (!first_operand) {
    return false;
  }
  const auto end = argv.end() - 1;  // before the closing null
  operands.insert(operands.end(), argv.begin() + *first_operand, end);
  return true;
}

std::optional<std::size_t> ParseLeadingOptions(std::span<const std::string> args,
                                               std::span<const CliOption> options,
                                               std::ostream& err) {
  std::vector<char*> argv;
  const auto first_operand = ReadOptions(args, "", options, argv, err, true);
  if (!first_operand) {
    return std::nullopt;
  }
  // Stopped at the first operand, getopt_long reordered nothing: argv is args after the program.
  return static_cast<std::size_t>(*first_operand - 1);
}

}  // namespace tolvane::cli
