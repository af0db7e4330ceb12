#include "cli/output_command.h"

#include <ostream>

#include "cli/commands.h"
#include "cli/help_texts.h"
#include "cli/options.h"
#include "cli/printable_name.h"
#include "cli/standard_output.h"
#include "format/text_encoding.h"

namespace {

// Of the operands an interrupt left, those named without -v.
constexpr std::size_t kNamesShown = 3;

}  // namespace

std::optional<int> ParseOutputCommand(std::span<const std::string> args, OutputCommand& command,
                                      stream_db::FileSystem& disk, std::ostream& out,
                                      std::ostream& err) {
  std::optional<std::string> directory;
  bool help = false;
  std::vector<CliOption> options = {
      {"directory", 'C', nullptr, &directory},  {"force", 'f', &command.force},
      {"no-clobber", 'n', &command.no_clobber}, {"progress", 0, &command.progress_wanted},
      {"verbose", 'v', &command.verbose},       {"help", 'h', &help}};
  if (command.takes_pack_options) {
    options.push_back({"dry-run", 0, &command.dry_run});
    options.push_back({"name", 0, nullptr, &command.handheld_name});
  }
  if (!ParseOptions(args, command.name, options, command.files, err)) {
    return kExitUsage;
  }
  if (help) {
    out << (command.name == "pack" ? kPackHelp : kUnpackHelp);
    return kExitOk;
  }
  std::string problem;
  if (directory && directory->empty()) {
    problem = "the folder given with -C is empty";
  } else if (command.force_excludes_no_clobber && command.force && command.no_clobber) {
    problem = "--force and --no-clobber exclude each other";
  } else if (command.files.empty()) {
    problem = "no " + command.operand + " given";
  }
  if (!problem.empty()) {
    err << "tolvane " << command.name << ": " << problem << '\n';
    PointToHelp(command.name, err);
    return kExitUsage;
  }
  command.directory = directory.value_or("");
  if (directory) {
    if (const auto error = disk.FolderWriteError(command.directory)) {
      err << "tolvane: " << PrintableName(command.directory) << ": cannot write " << command.outputs
          << " into this folder: " << error.message() << '\n';
      return kExitSomeFailed;
    }
  }
  return std::nullopt;
}

void WarnIfSyncsAreDropped(const OutputCommand& command, stream_db::FileSystem& disk,
                           std::ostream& err) {
  if (disk.DropsSyncs(command.directory)) {
    err << "tolvane: warning: " << Quoted(command.directory.empty() ? "." : command.directory)
        << " is on a file system that passes no sync on to its disk: the " << command.outputs
        << " written there are durable only once it is unmounted\n";
  }
}

RunStreams::RunStreams(const OutputCommand& command, std::ostream& out, std::ostream& err)
    : out_(out), err_(err) {
  if (command.progress_wanted) {
    progress_.emplace(out, err, ShowsTerminal(err), command.files.size());
  }
}

std::function<void(std::uint64_t)> RunStreams::Copied() {
  if (!progress_) {
    return {};
  }
  return [this](std::uint64_t bytes) { progress_->Copied(bytes); };
}

void RunStreams::FileDone() {
  if (progress_) {
    progress_->FileDone();
  }
}

void RunStreams::Finish() {
  if (progress_) {
    progress_->Finish();
  }
}

void ReportInterrupted(const OutputCommand& command, std::size_t in_place,
                       const std::vector<std::string>& not_done, std::string_view verb,
                       std::ostream& err) {
  const auto counted = [](std::size_t n, const std::string& plural) {
    return std::to_string(n) + ' ' + (n == 1 ? plural.substr(0, plural.size() - 1) : plural);
  };
  err << "tolvane: interrupted: " << counted(in_place, command.outputs) << " in place";
  if (!not_done.empty()) {
    err << "; " << counted(not_done.size(), command.operand + 's') << " not " << verb << ": "
        << stream_db::JoinedList(not_done, " and ", Quoted,
                                 command.verbose ? not_done.size() : kNamesShown);
  }
  err << '\n';
}
