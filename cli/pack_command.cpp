// `tolvane pack [-fnv] [--progress] [--dry-run] [-C DIR] [--name NAME] FILE...`: one image per
// file, and a warning for each handheld name that images would share.

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <ostream>

#include "cli/commands.h"
#include "cli/handheld_names.h"
#include "cli/help_texts.h"
#include "cli/options.h"
#include "cli/output_command.h"
#include "cli/pack_refusal.h"
#include "cli/printable_name.h"
#include "cli/progress_line.h"
#include "cli/standard_output.h"
#include "cli/texts.h"
#include "disk/interrupt.h"
#include "disk/letter_case.h"
#include "disk/path.h"
#include "format/name_field.h"
#include "format/text_encoding.h"
#include "pack/file_packer.h"
#include "pack/handheld_names.h"
#include "read/image_file.h"
#include "read/image_verdict.h"
#include "read/stream_db_reader.h"

namespace tolvane::cli {

namespace {

// Collects the handheld name of each image written, and warns at the end, once per name that
// images share: among those of the run, and with images that were in the output folder before it.
class NameChecker {
 public:
  // `files` are the files given, which outlive this.
  NameChecker(disk::FileSystem& disk, const std::vector<std::string>& files,
              const std::string& folder, bool name_all, std::ostream& err)
      : files_(files), folder_(folder), name_all_(name_all), err_(err), groups_(disk, folder) {}

  // files[file] was packed (or, in a dry run, would be) into `outcome`'s image. `chosen`: its
  // handheld name was given, not taken from the file's name.
  void Add(std::size_t file, const pack::PackOutcome& outcome, bool chosen) {
    std::string name = outcome.handheld_name;
    if (!chosen && format::NameFieldReplacesCharacters(outcome.stored_name)) {
      err_ << "tolvane: " << Warning(LostCharactersText(files_[file], name)) << '\n';
    }
    groups_.Add(file, std::move(name), outcome.output_path);
  }

  // The warnings, one per shared name, then what to do about them.
  void Report() {
    // Else a folder that cannot be listed would look like one where no name is shared.
    if (const auto error = groups_.ListingError()) {
      err_ << "tolvane: "
           << Warning(About(Quoted(folder_.empty() ? "." : folder_),
                            Filled(Tr("cannot list the folder, so the images already in it were "
                                      "not checked for shared handheld names: {0}"),
                                   {error.message()})))
           << '\n';
    }
    const auto shared = groups_.Shared();
    for (const auto& group : shared) {
      err_ << "tolvane: "
           << Warning(NameGroupText(FilesOf(group), group.name, group.in_folder,
                                    name_all_ ? SIZE_MAX : kNamesShown))
           << '\n';
    }
    if (!shared.empty()) {
      err_ << "tolvane: " << RenameTheFilesText() << '\n';
    }
  }

 private:
  // As given, in the order written.
  std::vector<std::string> FilesOf(const pack::HandheldNameGroups::Group& group) const {
    std::vector<std::string> files;
    for (const std::size_t file : group.files) {
      files.push_back(files_[file]);
    }
    return files;
  }

  const std::vector<std::string>& files_;
  std::string folder_;
  bool name_all_;
  std::ostream& err_;
  pack::HandheldNameGroups groups_;
};

// Lines about files the run does not pack, kept until the files given before them are reported,
// so that everything comes in the order of the files: the packer reports a file only once its
// group of images is in place.
class InOrder {
 public:
  explicit InOrder(std::ostream& err) : err_(err) {}
  void Given() { ++given_; }
  void Reported() {
    ++reported_;
    while (!held_.empty() && held_.front().first <= reported_) {
      err_ << held_.front().second;
      held_.pop_front();
    }
  }
  void Say(std::string line) {
    if (reported_ == given_) {
      err_ << line;
    } else {
      held_.emplace_back(given_, std::move(line));
    }
  }

 private:
  std::ostream& err_;
  std::size_t given_ = 0;
  std::size_t reported_ = 0;
  std::deque<std::pair<std::size_t, std::string>> held_;
};

// Tells what became of each file packed, in the order given, on the run's streams.
class PackReports {
 public:
  PackReports(const OutputCommand& command, RunStreams& streams, NameChecker& names)
      : command_(command), streams_(streams), names_(names), in_order_(streams.Err()) {}

  // files[given] goes to the packer, which reports on it in that order.
  void Packing(std::size_t given) {
    in_order_.Given();
    packing_.push_back(given);
  }
  // A line about a file the run does not pack, told in its place among the others.
  void Skipped(std::string line, bool failed) {
    in_order_.Say(std::move(line));
    failed_ = failed_ || failed;
  }
  void Report(const std::string& file, const pack::PackOutcome& outcome);
  int Status() const { return failed_ ? kExitSomeFailed : kExitOk; }
  std::size_t Packed() const { return packed_; }

 private:
  const OutputCommand& command_;
  RunStreams& streams_;
  NameChecker& names_;
  InOrder in_order_;
  std::deque<std::size_t> packing_;  // the files given to the packer, not yet reported
  bool failed_ = false;
  std::size_t packed_ = 0;  // images in place
};

void PackReports::Report(const std::string& file, const pack::PackOutcome& outcome) {
  using pack::PackResult;
  const std::size_t given = packing_.front();
  packing_.pop_front();
  std::ostream& err = streams_.Err();
  if (outcome.result == PackResult::Packed || outcome.result == PackResult::PackedFolderNotSynced) {
    // In place, even when its folder's sync then failed: named as written, and that told below.
    ++packed_;
    names_.Add(given, outcome, command_.handheld_name.has_value());
    if (command_.dry_run) {
      streams_.Out() << About(PrintableName(file), Filled(Tr("would write {0}, handheld name {1}"),
                                                          {Quoted(outcome.output_path),
                                                           QuotedNameField(outcome.handheld_name)}))
                     << '\n';
    } else if (command_.verbose) {
      streams_.Out() << PrintableName(outcome.output_path) << '\n';
    }
  }
  if (outcome.result == PackResult::OutputExists) {
    if (command_.verbose) {
      streams_.Out() << Filled(Tr("{0} (exists, left alone)"), {PrintableName(outcome.output_path)})
                     << '\n';
    }
  } else if (outcome.result == PackResult::Interrupted) {
    // told with the files not packed, at the end
  } else if (outcome.result != PackResult::Packed) {
    err << "tolvane: "
        << About(PrintableName(file),
                 PackRefusalText(outcome, PrintableName(outcome.earlier_source)))
        << '\n';
    failed_ = true;
  }
  in_order_.Reported();
}

// What is wrong with the name given with --name, for a usage error; empty when it will do.
std::string HandheldNameProblemText(const std::string& name) {
  using pack::HandheldNameProblem;
  const pack::HandheldNameCheck check = pack::CheckHandheldName(name);
  const auto character = [&] {
    std::string utf8;
    format::AppendUtf8(utf8, check.character);
    const std::string code = "U+" + format::HexDigits(check.character, 4);
    // A control character shows as nothing: it is told by its code alone.
    const char32_t c = check.character;
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    // TRANSLATORS: a character, then its code ("U+0416").
    return control ? code : Filled(Tr("{0} ({1})"), {Quoted(utf8), code});
  };
  switch (check.problem) {
    case HandheldNameProblem::None:
      return {};
    case HandheldNameProblem::Empty:
      return Tr("the handheld name given with --name is empty");
    case HandheldNameProblem::NotUtf8:
      return Tr("the handheld name given with --name is not valid UTF-8");
    case HandheldNameProblem::NotInWindows1252:
      return Filled(Tr("the handheld name given with --name holds {0}, which the handheld cannot "
                       "show (it shows the characters of Windows-1252)"),
                    {character()});
    case HandheldNameProblem::ControlCharacter:
      return Filled(Tr("the handheld name given with --name holds the control character {0}"),
                    {character()});
    case HandheldNameProblem::TooLong:
      // Always more than kNameMaxLength.
      return Filled(Tr("the handheld name given with --name is {0} characters long; the handheld "
                       "keeps {1}"),
                    {std::to_string(check.length), std::to_string(format::kNameMaxLength)});
  }
  return Tr("the handheld name given with --name cannot be used");
}

}  // namespace

int RunPackCommand(std::span<const std::string> args, std::ostream& out_arg,
                   std::ostream& err_arg) {
  OutputCommand command;
  command.name = "pack";
  command.no_operand = format::TrLater("no file given");
  command.folder_refused = format::TrLater("cannot write images into this folder: {0}");
  command.syncs_dropped = format::TrLater(
      "{0} is on a file system that passes no sync on to its disk: the images written there are "
      "durable only once it is unmounted");
  command.takes_pack_options = true;
  const auto disk = disk::MakeRealFileSystem();
  if (const auto status = ParseOutputCommand(args, command, *disk, out_arg, err_arg)) {
    return *status;
  }
  if (command.handheld_name) {
    std::string problem = HandheldNameProblemText(*command.handheld_name);
    if (problem.empty() && command.files.size() > 1) {
      // Never fewer than two here.
      problem = Filled(Tr("--name names the image of one file, and {0} files are given"),
                       {std::to_string(command.files.size())});
    }
    if (!problem.empty()) {
      err_arg << "tolvane pack: " << problem << '\n';
      PointToHelp("pack", err_arg);
      return kExitUsage;
    }
  }
  RunStreams streams(command, out_arg, err_arg);
  // A dry run is there to show the names: every file of a shared one is named.
  NameChecker names(*disk, command.files, command.directory, command.verbose || command.dry_run,
                    streams.Err());
  PackReports reports(command, streams, names);
  pack::PackOptions options;
  options.output_directory = command.directory;
  options.file_system = disk.get();
  options.replace_existing = !command.no_clobber;
  options.copied = streams.Copied();
  options.handheld_name = command.handheld_name.value_or("");
  options.dry_run = command.dry_run;
  // An interrupt stops the run between two parts of a copy: the images finished are put in place
  // as at the end of any run, and the process then ends by the interrupt (tolvane_main.cpp).
  disk::StopAtInterrupts();
  options.stop_requested = disk::StopRequested;
  // The images are made durable a group at a time; each file is reported once its group is done.
  pack::PackRun run(options, [&reports](const std::string& file, const pack::PackOutcome& outcome) {
    reports.Report(file, outcome);
  });
  std::size_t next = 0;  // the first file neither done nor skipped
  for (; next < command.files.size() && !disk::StopRequested(); ++next) {
    const std::string& file = command.files[next];
    if (file.empty()) {
      reports.Skipped("tolvane: " + About(Quoted(""), Tr("empty file name")) + '\n', true);
    } else if (!command.force && read::IsImageAlready(*disk, file)) {
      reports.Skipped(
          "tolvane: " + About(PrintableName(file), Tr("already an image -- unchanged")) + '\n',
          false);
    } else {
      reports.Packing(next);
      if (!run.Pack(file)) {
        break;  // stopped in its copy: not done
      }
    }
    streams.FileDone();
  }
  run.Finish();
  if (reports.Packed() > 0) {
    WarnIfSyncsAreDropped(command, *disk, streams.Err());
  }
  names.Report();
  if (disk::StopRequested()) {
    ReportInterrupted(
        command, reports.Packed(),
        std::vector(command.files.begin() + static_cast<std::ptrdiff_t>(next), command.files.end()),
        streams.Err());
  }
  streams.Finish();
  return reports.Status();
}

}  // namespace tolvane::cli
