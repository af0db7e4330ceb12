// `tolvane pack [-fnv] [--progress] [-C DIR] FILE...`: one image per file, and a warning for each
// handheld name that images would share.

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
#include "cli/printable_name.h"
#include "cli/progress_line.h"
#include "cli/standard_output.h"
#include "disk/letter_case.h"
#include "disk/path.h"
#include "format/name_field.h"
#include "format/text_encoding.h"
#include "pack/file_packer.h"
#include "pack/handheld_names.h"
#include "read/image_file.h"
#include "read/image_verdict.h"
#include "read/stream_db_reader.h"

namespace {

// A file named *.pdb that is a valid file-stream image already: packing it would only wrap an
// image in another, which no handheld application reads. Opened without waiting, as every file.
bool IsImageAlready(stream_db::FileSystem& disk, const std::string& file) {
  if (!stream_db::HasImageSuffix(stream_db::LastPathComponent(file))) {
    return false;
  }
  std::error_code error;
  const auto source = stream_db::OpenImage(disk, file, error);
  return source &&
         stream_db::JudgeImage(stream_db::ReadImage(*source)) == stream_db::ImageVerdict::Valid;
}

// Collects the handheld name of each image written, and warns at the end, once per name that
// images share: among those of the run, and with images that were in the output folder before it.
class NameChecker {
 public:
  // `files` are the files given, which outlive this.
  NameChecker(stream_db::FileSystem& disk, const std::vector<std::string>& files,
              const std::string& folder, bool name_all, std::ostream& err)
      : files_(files), name_all_(name_all), err_(err), groups_(disk, folder) {}

  // files[file] was packed into `image_path`, stored as `stored_name`.
  void Add(std::size_t file, const std::string& image_path, const std::string& stored_name) {
    std::string name = stream_db::HandheldNameFor(stored_name);
    if (stream_db::NameFieldReplacesCharacters(stored_name)) {
      err_ << "tolvane: warning: " << LostCharactersText(files_[file], name) << '\n';
    }
    groups_.Add(file, std::move(name), image_path);
  }

  // The warnings, one per shared name, then what to do about them.
  void Report() {
    const auto shared = groups_.Shared();
    for (const auto& group : shared) {
      err_ << "tolvane: warning: "
           << NameGroupText(FilesOf(group), group.name, group.in_folder,
                            name_all_ ? SIZE_MAX : kShown)
           << '\n';
    }
    if (!shared.empty()) {
      err_ << "tolvane: " << kOneDatabasePerName << ": " << kRenameTheFiles << '\n';
    }
  }

 private:
  // As given, in the order written.
  std::vector<std::string> FilesOf(const stream_db::HandheldNameGroups::Group& group) const {
    std::vector<std::string> files;
    for (const std::size_t file : group.files) {
      files.push_back(files_[file]);
    }
    return files;
  }

  static constexpr std::size_t kShown = 3;
  const std::vector<std::string>& files_;
  bool name_all_;
  std::ostream& err_;
  stream_db::HandheldNameGroups groups_;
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
  void Report(const std::string& file, const stream_db::PackOutcome& outcome);
  int Status() const { return failed_ ? kExitSomeFailed : kExitOk; }

 private:
  const OutputCommand& command_;
  RunStreams& streams_;
  NameChecker& names_;
  InOrder in_order_;
  std::deque<std::size_t> packing_;  // the files given to the packer, not yet reported
  bool failed_ = false;
};

void PackReports::Report(const std::string& file, const stream_db::PackOutcome& outcome) {
  using stream_db::PackResult;
  const std::size_t given = packing_.front();
  packing_.pop_front();
  std::ostream& err = streams_.Err();
  if (outcome.result == PackResult::Packed) {
    names_.Add(given, outcome.output_path, outcome.stored_name);
    if (command_.verbose) {
      streams_.Out() << PrintableName(outcome.output_path) << '\n';
    }
  } else if (outcome.result == PackResult::OutputExists) {
    if (command_.verbose) {
      streams_.Out() << PrintableName(outcome.output_path) << " (exists, left alone)\n";
    }
  } else if (outcome.result == PackResult::OutputWrittenThisRun) {
    err << "tolvane: " << PrintableName(file) << ": " << Quoted(outcome.output_path)
        << " was already written by this run from " << PrintableName(outcome.earlier_source)
        << '\n';
    failed_ = true;
  } else {
    err << "tolvane: " << PrintableName(file) << ": "
        << stream_db::DescribePackResult(outcome.result);
    // The image's own path, where it is the image that failed.
    if (!outcome.output_path.empty() && (outcome.result == PackResult::OutputNotCreated ||
                                         outcome.result == PackResult::OutputWriteFailed)) {
      err << ' ' << Quoted(outcome.output_path);
    }
    if (outcome.error) {
      err << ": " << outcome.error.message();
    }
    err << '\n';
    failed_ = true;
  }
  in_order_.Reported();
}

}  // namespace

int RunPackCommand(std::span<const std::string> args, std::ostream& out_arg,
                   std::ostream& err_arg) {
  OutputCommand command;
  command.name = "pack";
  command.operand = "file";
  command.outputs = "images";
  const auto disk = stream_db::MakeRealFileSystem();
  if (const auto status = ParseOutputCommand(args, command, *disk, out_arg, err_arg)) {
    return *status;
  }
  RunStreams streams(command, out_arg, err_arg);
  NameChecker names(*disk, command.files, command.directory, command.verbose, streams.Err());
  PackReports reports(command, streams, names);
  stream_db::PackOptions options;
  options.output_directory = command.directory;
  options.file_system = disk.get();
  options.replace_existing = !command.no_clobber;
  options.copied = streams.Copied();
  // The images are made durable a group at a time; each file is reported once its group is done.
  stream_db::PackRun run(
      options, [&reports](const std::string& file, const stream_db::PackOutcome& outcome) {
        reports.Report(file, outcome);
      });
  for (std::size_t i = 0; i < command.files.size(); ++i) {
    const std::string& file = command.files[i];
    if (file.empty()) {
      reports.Skipped("tolvane: '': empty file name\n", true);
    } else if (!command.force && IsImageAlready(*disk, file)) {
      reports.Skipped("tolvane: " + PrintableName(file) + ": already an image -- unchanged\n",
                      false);
    } else {
      reports.Packing(i);
      run.Pack(file);
    }
    streams.FileDone();
  }
  run.Finish();
  names.Report();
  streams.Finish();
  return reports.Status();
}
