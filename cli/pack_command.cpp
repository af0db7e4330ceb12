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
  // The images are made durable a group at a time; each file is reported once its group is done.
  stream_db::PackRun run(
      options, [&](const std::string& file, const stream_db::PackOutcome& outcome) {
        if (outcome.result == stream_db::PackResult::OutputWrittenThisRun) {
          err << "tolvane: " << PrintableName(file) << ": '" << PrintableName(outcome.output_path)
              << "' was already written by this run from " << PrintableName(outcome.earlier_source)
              << '\n';
          status = kExitSomeFailed;
        } else if (outcome.result != stream_db::PackResult::Packed) {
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
      });
  for (const auto& file : files) {
    if (file.empty()) {
      run.Finish();  // what came before is reported first
      err << "tolvane: '': empty file name\n";
      status = kExitSomeFailed;
      continue;
    }
    run.Pack(file);
  }
  run.Finish();
  return status;
}
