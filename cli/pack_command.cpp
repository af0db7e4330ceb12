#include <ostream>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/printable_name.h"
#include "stream_db/file_packer.h"

int RunPackCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::string output_directory;
  bool verbose = false;
  std::vector<std::string> files;
  const bool parsed =
      ParseOptions(args, "pack", {{"-C", &output_directory}}, {{"-v", &verbose}}, files, err);
  if (!parsed) {
    return kExitUsage;
  }
  if (files.empty()) {
    err << "tolvane pack: no file given\nUsage: tolvane pack [-C DIR] [-v] FILE...\n";
    return kExitUsage;
  }

  int status = kExitOk;
  stream_db::PackOptions options;
  options.output_directory = output_directory;
  for (const auto& file : files) {
    if (file.empty()) {
      err << "tolvane: '': empty file name\n";
      status = kExitSomeFailed;
      continue;
    }
    const auto outcome = stream_db::PackFile(file, options);
    if (outcome.result != stream_db::PackResult::Packed) {
      err << "tolvane: " << PrintableName(file) << ": "
          << stream_db::DescribePackResult(outcome.result);
      if (outcome.error) {
        err << ": " << outcome.error.message();
      }
      err << '\n';
      status = kExitSomeFailed;
    } else if (verbose) {
      out << PrintableName(outcome.output_path) << '\n';
    }
  }
  return status;
}
