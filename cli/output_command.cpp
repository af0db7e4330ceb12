/*
 * Turns the words of a command that writes files into a filled OutputCommand, and tells what
 * concerns the run as a whole. ParseOutputCommand goes first: a status from it ends the command,
 * nothing lets the run begin. RunStreams is built from the parsed command, whose file count its
 * progress line needs. The sync warning and the interrupt report read that same command once the
 * work is over.
 */
#include "cli/output_command.h"

#include <ostream>

#include "cli/commands.h"
#include "cli/help_texts.h"
#include "cli/options.h"
#include "cli/printable_name.h"
#include "cli/standard_output.h"
#include "cli/texts.h"

namespace tolvane::cli {

std::optional<int> ParseOutputCommand(std::span<const std::string> args, OutputCommand& command,
                                      disk::FileSystem& disk, std::ostream& out,
                                      std::ostream& err) {
  // Kept apart from command.directory, where empty means the working folder: an empty -C must be
  // refused, not taken for no -C.
  std::optional<std::string> directory;
  bool help = false;
  std::vector<CliOption> options = {
      {"directory", 'C', nullptr, &directory},  {"force", 'f', &command.force},
      {"no-clobber", 'n', &command.no_clobber}, {"progress", 0, &command.progress_wanted},
      {"verbose", 'v', &command.verbose},       {"help", 'h', &help}};
  // These also change what an abbreviation matches: `--n` is --no-clobber without them, but
  // ambiguous with them, since --name fits too.
  if (command.takes_pack_options) {
    options.push_back({"dry-run", 0, &command.dry_run});
    options.push_back({"name", 0, nullptr, &command.handheld_name});
  }
  if (!ParseOptions(args, command.name, options, command.files, err)) {
    return kExitUsage;
  }
  // Ahead of the checks below, so that --help needs no file; a word the parse refuses still wins
  // over it.
  if (help) {
    out << (command.name == "pack" ? Tr(kPackHelp) : Tr(kUnpackHelp));
    return kExitOk;
  }
  std::string problem;
  if (directory && directory->empty()) {
    problem = Tr("the folder given with -C is empty");
  } else if (command.force_excludes_no_clobber && command.force && command.no_clobber) {
    problem = Tr("--force and --no-clobber exclude each other");
  } else if (command.files.empty()) {
    problem = Tr(command.no_operand);
  }
  if (!problem.empty()) {
    err << "tolvane " << command.name << ": " << problem << '\n';
    PointToHelp(command.name, err);
    return kExitUsage;
  }
  command.directory = directory.value_or("");
  // Checked only when given with -C. The words themselves were right, so the status is not the
  // usage one and no help is pointed to.
  if (directory) {
    if (const auto error = disk.FolderWriteError(command.directory)) {
      err << "tolvane: "
          << About(PrintableName(command.directory),
                   Filled(Tr(command.folder_refused), {error.message()}))
          << '\n';
      return kExitSomeFailed;
    }
  }
  return std::nullopt;
}

void WarnIfSyncsAreDropped(const OutputCommand& command, disk::FileSystem& disk,
                           std::ostream& err) {
  if (disk.DropsSyncs(command.directory)) {
    // An empty directory is shown as ".", so that the warning names a folder.
    err << "tolvane: "
        << Warning(Filled(Tr(command.syncs_dropped),
                          {Quoted(command.directory.empty() ? "." : command.directory)}))
        << '\n';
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
  // The callback holds `this`: the object must stay in place and outlive the run that calls it.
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
                       const std::vector<std::string>& not_done, std::ostream& err) {
  // Each command words its own counts, so that a language can make each agree with its number.
  const bool pack = command.name == "pack";
  std::string text = Filled(pack ? TrPlural("{0} image in place", "{0} images in place", in_place)
                                 : TrPlural("{0} file in place", "{0} files in place", in_place),
                            {std::to_string(in_place)});
  // With 2 in place and one operand left, unpack gives "2 files in place; 1 image not unpacked: "
  // and its name; with none left, only the first half.
  if (!not_done.empty()) {
    const std::string left = Filled(
        pack ? TrPlural("{0} file not packed: {1}", "{0} files not packed: {1}", not_done.size())
             : TrPlural("{0} image not unpacked: {1}", "{0} images not unpacked: {1}",
                        not_done.size()),
        {std::to_string(not_done.size()),
         QuotedList(not_done, command.verbose ? not_done.size() : kNamesShown)});
    // TRANSLATORS: what an interrupted run put in place, then what it left.
    text = Filled(Tr("{0}; {1}"), {text, left});
  }
  err << "tolvane: " << About(Tr("interrupted"), text) << '\n';
}

}  // namespace tolvane::cli
