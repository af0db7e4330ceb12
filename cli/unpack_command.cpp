// `tolvane unpack [-fnv] [--progress] [-C DIR] IMAGE...`: writes back the file each image carries
// (the unpack library says how it is named), and tells what became of each.

#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/output_command.h"
#include "cli/printable_name.h"
#include "cli/texts.h"
#include "disk/disk_error.h"
#include "disk/interrupt.h"
#include "read/image_verdict.h"
#include "unpack/unpack_run.h"

namespace tolvane::cli {

namespace {

using unpack::UnpackOutcome;
using unpack::UnpackResult;

// What is wrong with an image that reads to its end: its verdict, and for a damaged one the
// first problem, pointing to `tolvane info` for the others.
std::string RefusalText(const read::ImageReport& report) {
  std::string text = read::DescribeVerdict(report);
  if (read::JudgeImage(report) == read::ImageVerdict::Damaged && report.problem_count > 1) {
    text = Filled(
        TrPlural("{0} ({1} more: see {2})", "{0} ({1} more: see {2})", report.problem_count - 1),
        {text, std::to_string(report.problem_count - 1), Quoted("tolvane info")});
  }
  return text;
}

// Why an image was not unpacked, after "tolvane: IMAGE: ".
std::string FailureText(const UnpackOutcome& outcome, const std::string& directory) {
  const std::string& output = outcome.output_path;
  const std::string reason = outcome.error ? outcome.error.message() : std::string();
  switch (outcome.result) {
    case UnpackResult::Unpacked:
      return Tr("unpacked");
    case UnpackResult::NotAFileName:
      return Tr("not the name of a file");
    case UnpackResult::ImageNotOpened:
      if (outcome.error == disk::DiskError::SourceIsFolder) {
        return reason;  // as pack and info say it
      }
      return Filled(Tr("cannot open the image: {0}"), {reason});
    case UnpackResult::OutputExists:
      return Filled(Tr("{0} already exists (--force replaces it, -n leaves it)"), {Quoted(output)});
    case UnpackResult::OutputIsTheImage:
      return Filled(Tr("{0} is the image itself"), {Quoted(output)});
    case UnpackResult::OutputNotCreated:
      // A name the folder refuses (too long, or bytes it does not take) is the name's fault.
      if (outcome.error == disk::DiskError::OutputIsFolder ||
          outcome.error == std::errc::filename_too_long ||
          outcome.error == std::errc::illegal_byte_sequence) {
        return Filled(Tr("cannot write {0}: {1}"), {Quoted(output), reason});
      }
      return Filled(Tr("cannot create a file in {0}: {1}"),
                    {Quoted(directory.empty() ? "." : directory), reason});
    case UnpackResult::ImageReadFailed:
      return Filled(Tr("read failed at offset {0}: {1}"),
                    {std::to_string(outcome.read_error_offset), reason});
    case UnpackResult::ImageChanged:
      return Filled(Tr("the image changed while it was unpacked: {0}"), {reason});
    case UnpackResult::OutputWriteFailed:
      return Filled(Tr("cannot write {0}: {1}"), {Quoted(output), reason});
    case UnpackResult::UnpackedFolderNotSynced:
      return Filled(Tr("{0} is in place, but its folder could not be synced: {1}"),
                    {Quoted(output), reason});
    case UnpackResult::ImageRefused:
      return RefusalText(outcome.report);
    case UnpackResult::Interrupted:
      return Tr("interrupted");
  }
  return Tr("unknown result");
}

}  // namespace

int RunUnpackCommand(std::span<const std::string> args, std::ostream& out_arg,
                     std::ostream& err_arg) {
  OutputCommand command;
  command.name = "unpack";
  command.no_operand = format::TrLater("no image given");
  command.folder_refused = format::TrLater("cannot write files into this folder: {0}");
  command.syncs_dropped = format::TrLater(
      "{0} is on a file system that passes no sync on to its disk: the files written there are "
      "durable only once it is unmounted");
  command.force_excludes_no_clobber = true;
  const auto disk = disk::MakeRealFileSystem();
  if (const auto status = ParseOutputCommand(args, command, *disk, out_arg, err_arg)) {
    return *status;
  }
  RunStreams streams(command, out_arg, err_arg);
  int status = kExitOk;
  unpack::UnpackOptions options;
  options.output_directory = command.directory;
  options.file_system = disk.get();
  options.replace_existing = command.force;
  options.copied = streams.Copied();
  // An interrupt drops the file being written; each one before it is in place already.
  disk::StopAtInterrupts();
  options.stop_requested = disk::StopRequested;
  std::size_t unpacked = 0;
  bool interrupted = false;  // the last image given, in its copy
  unpack::UnpackRun run(options, [&](const std::string& image, const UnpackOutcome& outcome) {
    // -n leaves an existing output alone, as it does when packing.
    const bool left_alone = outcome.result == UnpackResult::OutputExists && command.no_clobber;
    // A file in place is named as written, even when its folder's sync then failed.
    const bool in_place = outcome.result == UnpackResult::Unpacked ||
                          outcome.result == UnpackResult::UnpackedFolderNotSynced;
    unpacked += in_place ? 1 : 0;
    if (outcome.result == UnpackResult::Interrupted) {
      interrupted = true;  // told with the images not unpacked, at the end
      return;              // neither done nor to be done
    }
    if ((in_place || left_alone) && command.verbose) {
      const std::string name = PrintableName(outcome.output_path);
      streams.Out() << (left_alone ? Filled(Tr("{0} (exists, left alone)"), {name}) : name) << '\n';
    }
    if (outcome.result != UnpackResult::Unpacked && !left_alone) {
      streams.Err() << "tolvane: "
                    << About(PrintableName(image), FailureText(outcome, command.directory)) << '\n';
      status = kExitSomeFailed;
    }
    streams.FileDone();
  });
  std::size_t next = 0;  // the first image not given to the run
  for (; next < command.files.size() && !disk::StopRequested(); ++next) {
    const std::string& image = command.files[next];
    if (image.empty()) {  // in the words pack and info use
      streams.Err() << "tolvane: " << About(Quoted(""), Tr("empty file name")) << '\n';
      status = kExitSomeFailed;
      streams.FileDone();
      continue;
    }
    run.Unpack(image);
  }
  run.Finish();
  if (unpacked > 0) {
    WarnIfSyncsAreDropped(command, *disk, streams.Err());
  }
  if (disk::StopRequested()) {
    const std::size_t first = next - (interrupted ? 1 : 0);
    ReportInterrupted(command, unpacked,
                      std::vector(command.files.begin() + static_cast<std::ptrdiff_t>(first),
                                  command.files.end()),
                      streams.Err());
  }
  streams.Finish();
  return status;
}

}  // namespace tolvane::cli
