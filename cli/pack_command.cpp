// `tolvane pack [-fnv] [--progress] [-C DIR] FILE...`: one image per file, and a warning for each
// handheld name that images would share.

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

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
#include "pack/images_in_folder.h"
#include "pack/name_index.h"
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
// images share: among those of the run, and with images that were in the output folder before
// it. The work is linear in the files, and a file costs little more than its name: only names
// that clash cost more.
class NameChecker {
 public:
  // `files` are the files given, which outlive this.
  NameChecker(stream_db::FileSystem& disk, const std::vector<std::string>& files,
              const std::string& folder, bool name_all, std::ostream& err)
      : disk_(disk),
        files_(files),
        name_all_(name_all),
        err_(err),
        next_in_group_(files.size(), kNone) {
    for (auto& image : stream_db::ImagesInFolder(disk, folder)) {
      in_folder_[image.handheld_name].push_back(std::move(image.path));
    }
  }

  // files[file] was packed into `image_path`, stored as `stored_name`.
  void Add(std::size_t file, const std::string& image_path, const std::string& stored_name) {
    const std::string_view file_name = stream_db::LastPathComponent(image_path);
    std::string name = stream_db::HandheldNameFor(stored_name);
    if (stream_db::NameFieldReplacesCharacters(stored_name)) {
      err_ << "tolvane: warning: " << Quoted(files_[file])
           << ": characters with no Windows-1252 form became '_' in its handheld name "
           << QuotedNameField(name) << '\n';
    }
    const std::size_t hash = std::hash<std::string>()(name);
    std::size_t known = kNone;
    group_of_.Find(hash, [&](std::uint32_t i) {
      known = groups_[i].name == name ? i : kNone;
      return known != kNone;
    });
    if (known == kNone) {
      group_of_.Add(hash, static_cast<std::uint32_t>(groups_.size()));
      groups_.push_back({std::move(name), file, file, 1});
    } else {
      Group& group = groups_[known];
      next_in_group_[group.last] = file;
      group.last = file;
      ++group.files;
    }
    if (in_folder_.empty()) {
      return;  // no image was there before: nothing to tell the run's own images from
    }
    written_file_names_.insert(std::string(file_name));
    written_by_folded_name_.emplace(stream_db::FoldLetterCase(file_name), image_path);
  }

  // The warnings, one per shared name, then what to do about them.
  void Report() {
    bool any = false;
    for (const Group& group : groups_) {
      const std::vector<std::string> others = OthersInFolder(group.name);
      if (others.empty() && group.files < 2) {
        continue;
      }
      any = true;
      err_ << "tolvane: warning: ";
      if (group.files == 1) {
        err_ << Quoted(files_[group.first]) << " gets";
      } else {
        err_ << group.files << " files get";
      }
      if (others.empty()) {
        err_ << " the same handheld name " << QuotedNameField(group.name) << ": "
             << List(FilesOf(group)) << '\n';
        continue;
      }
      err_ << " the handheld name " << QuotedNameField(group.name) << " of " << others.size()
           << (others.size() == 1 ? " image" : " images") << " already in the folder: ";
      if (group.files > 1) {
        err_ << List(FilesOf(group)) << "; in the folder: ";
      }
      err_ << List(others) << '\n';
    }
    if (any) {
      err_ << "tolvane: " << kOneDatabasePerName
           << ": rename the files so that the first 31 bytes of their names differ\n";
    }
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The files of one name, chained through next_in_group_ by their index in files_.
  struct Group {
    std::string name;
    std::size_t first;
    std::size_t last;
    std::size_t files;
  };

  // As given, in the order written.
  std::vector<std::string> FilesOf(const Group& group) const {
    std::vector<std::string> files;
    for (std::size_t file = group.first; file != kNone; file = next_in_group_[file]) {
      files.push_back(files_[file]);
    }
    return files;
  }

  // "'a', 'b', 'c' and 997 more", or every one of them.
  std::string List(const std::vector<std::string>& files) const {
    return stream_db::JoinedList(files, " and ", Quoted, name_all_ ? files.size() : kShown);
  }

  // The images in the folder before the run that have `name` and are no image of this run: not
  // one it replaced under the same file name, nor the same file under another spelling.
  std::vector<std::string> OthersInFolder(const std::string& name) {
    std::vector<std::string> others;
    const auto found = in_folder_.find(name);
    if (found == in_folder_.end()) {
      return others;
    }
    for (const auto& path : found->second) {
      if (!written_file_names_.count(std::string(stream_db::LastPathComponent(path))) &&
          !IsWrittenImage(path)) {
        others.push_back(path);
      }
    }
    std::sort(others.begin(), others.end());  // not in the order of the folder's listing
    return others;
  }

  // Another spelling of the name of an image written, on a folder that ignores letter case, may
  // be that very image. Only names that clash are asked.
  bool IsWrittenImage(const std::string& path) {
    const auto written =
        written_by_folded_name_.find(stream_db::FoldLetterCase(stream_db::LastPathComponent(path)));
    return written != written_by_folded_name_.end() && disk_.SameFile(path, written->second);
  }

  static constexpr std::size_t kShown = 3;
  stream_db::FileSystem& disk_;
  const std::vector<std::string>& files_;
  bool name_all_;
  std::ostream& err_;
  std::unordered_map<std::string, std::vector<std::string>> in_folder_;
  stream_db::NameIndex group_of_;           // into groups_, by the hash of the name
  std::vector<Group> groups_;               // in the order their names first came
  std::vector<std::size_t> next_in_group_;  // by file: the next file of its name, or kNone
  std::unordered_set<std::string> written_file_names_;
  std::unordered_map<std::string, std::string> written_by_folded_name_;  // to its image's path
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
