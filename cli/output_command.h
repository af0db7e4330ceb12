#pragma once

// What `tolvane pack` and `tolvane unpack` take alike: their options, the output folder given
// with -C, and the progress line.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/progress_line.h"
#include "disk/file_system.h"

namespace tolvane::cli {

struct OutputCommand {
  std::string name;                 // "pack"
  const char* no_operand = "";      // "no file given", marked for translation
  const char* folder_refused = "";  // "cannot write images into this folder: {0}", likewise
  const char* syncs_dropped = "";   // "{0} is on a file system that ... the images ...", likewise
  bool force_excludes_no_clobber = false;
  bool takes_pack_options = false;  // --dry-run and --name

  std::string directory;  // given with -C; empty: the working folder
  bool force = false;
  bool no_clobber = false;
  bool verbose = false;
  bool progress_wanted = false;
  bool dry_run = false;
  std::optional<std::string> handheld_name;  // given with --name
  std::vector<std::string> files;
};

// Reads the options into `command`. Nothing when the run goes on; else the exit status, once
// the help or what is wrong (usage, an output folder that cannot be written) has been told.
std::optional<int> ParseOutputCommand(std::span<const std::string> args, OutputCommand& command,
                                      disk::FileSystem& disk, std::ostream& out, std::ostream& err);

// After an interrupt, what was kept and what was not, in one line: "tolvane: interrupted: 5
// images in place; 1 file not packed: 'a.gif'". `not_done` are the operands given from the one
// under way on.
void ReportInterrupted(const OutputCommand& command, std::size_t in_place,
                       const std::vector<std::string>& not_done, std::ostream& err);

// Once a run that put outputs in place: where the output folder's file system is known to pass no
// sync on to its disk (fusefat), a warning that they are durable only once it is unmounted.
void WarnIfSyncsAreDropped(const OutputCommand& command, disk::FileSystem& disk, std::ostream& err);

// The streams a run writes through: behind its progress line, when it has one.
class RunStreams {
 public:
  RunStreams(const OutputCommand& command, std::ostream& out, std::ostream& err);
  std::ostream& Out() { return progress_ ? progress_->Out() : out_; }
  std::ostream& Err() { return progress_ ? progress_->Err() : err_; }
  // For the library's `copied`: empty without a progress line.
  std::function<void(std::uint64_t)> Copied();
  void FileDone();
  void Finish();

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::optional<ProgressLine> progress_;
};

}  // namespace tolvane::cli
