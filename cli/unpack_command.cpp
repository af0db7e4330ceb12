// `tolvane unpack [-fnv] [--progress] [-C DIR] IMAGE...`: writes back the file each image carries
// (the unpack library says how it is named), and tells what became of each.

#include <ostream>
#include <string>

#include "cli/commands.h"
#include "cli/output_command.h"
#include "cli/printable_name.h"
#include "disk/disk_error.h"
#include "disk/interrupt.h"
#include "read/image_verdict.h"
#include "unpack/unpack_run.h"

namespace {

using stream_db::UnpackOutcome;
using stream_db::UnpackResult;

// What is wrong with an image that reads to its end: its verdict, and for a damaged one the
// first problem, pointing to `tolvane info` for the others.
std::string RefusalText(const stream_db::ImageReport& report) {
  std::string text = stream_db::DescribeVerdict(report);
  if (stream_db::JudgeImage(report) == stream_db::ImageVerdict::Damaged &&
      report.problem_count > 1) {
    text += " (" + std::to_string(report.problem_count - 1) + " more: see 'tolvane info')";
  }
  return text;
}

// Why an image was not unpacked, after "tolvane: IMAGE: ".
std::string FailureText(const UnpackOutcome& outcome, const std::string& directory) {
  const std::string& output = outcome.output_path;
  const std::string reason = outcome.error ? outcome.error.message() : std::string();
  switch (outcome.result) {
    case UnpackResult::Unpacked:
      return "unpacked";
    case UnpackResult::NotAFileName:
      return "not the name of a file";
    case UnpackResult::ImageNotOpened:
      if (outcome.error == stream_db::DiskError::SourceIsFolder) {
        return reason;  // as pack and info say it
      }
      return "cannot open the image: " + reason;
    case UnpackResult::OutputExists:
      return Quoted(output) + " already exists (--force replaces it, -n leaves it)";
    case UnpackResult::OutputIsTheImage:
      return Quoted(output) + " is the image itself";
    case UnpackResult::OutputNotCreated:
      // A name the folder refuses (too long, or bytes it does not take) is the name's fault.
      if (outcome.error == stream_db::DiskError::OutputIsFolder ||
          outcome.error == std::errc::filename_too_long ||
          outcome.error == std::errc::illegal_byte_sequence) {
        return "cannot write " + Quoted(output) + ": " + reason;
      }
      return "cannot create a file in " + Quoted(directory.empty() ? "." : directory) + ": " +
             reason;
    case UnpackResult::ImageReadFailed:
      return "read failed at offset " + std::to_string(outcome.read_error_offset) + ": " + reason;
    case UnpackResult::ImageChanged:
      return "the image changed while it was unpacked: " + reason;
    case UnpackResult::OutputWriteFailed:
      return "cannot write " + Quoted(output) + ": " + reason;
    case UnpackResult::UnpackedFolderNotSynced:
      return Quoted(output) + " is in place, but its folder could not be synced: " + reason;
    case UnpackResult::ImageRefused:
      return RefusalText(outcome.report);
    case UnpackResult::Interrupted:
      return "interrupted";
  }
  return "unknown result";
}

}  // namespace

int RunUnpackCommand(std::span<const std::string> args, std::ostream& out_arg,
                     std::ostream& err_arg) {
  OutputCommand command;
  command.name = "unpack";
  command.operand = "image";
  command.outputs = "files";
  command.force_excludes_no_clobber = true;
  const auto disk = stream_db::MakeRealFileSystem();
  if (const auto status = ParseOutputCommand(args, command, *disk, out_arg, err_arg)) {
    return *status;
  }
  RunStreams streams(command, out_arg, err_arg);
  int status = kExitOk;
  stream_db::UnpackOptions options;
  options.output_directory = command.directory;
  options.file_system = disk.get();
  options.replace_existing = command.force;
  options.copied = streams.Copied();
  // An interrupt drops the file being written; each one before it is in place already.
  stream_db::StopAtInterrupts();
  options.stop_requested = stream_db::StopRequested;
  std::size_t unpacked = 0;
  bool interrupted = false;  // the last image given, in its copy
  stream_db::UnpackRun run(options, [&](const std::string& image, const UnpackOutcome& outcome) {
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
      streams.Out() << PrintableName(outcome.output_path)
                    << (left_alone ? " (exists, left alone)\n" : "\n");
    }
    if (outcome.result != UnpackResult::Unpacked && !left_alone) {
      streams.Err() << "tolvane: " << PrintableName(image) << ": "
                    << FailureText(outcome, command.directory) << '\n';
      status = kExitSomeFailed;
    }
    streams.FileDone();
  });
  std::size_t next = 0;  // the first image not given to the run
  for (; next < command.files.size() && !stream_db::StopRequested(); ++next) {
    const std::string& image = command.files[next];
    if (image.empty()) {  // in the words pack and info use
      streams.Err() << "tolvane: '': empty file name\n";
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
  if (stream_db::StopRequested()) {
    const std::size_t first = next - (interrupted ? 1 : 0);
    ReportInterrupted(command, unpacked,
                      std::vector(command.files.begin() + static_cast<std::ptrdiff_t>(first),
                                  command.files.end()),
                      "unpacked", streams.Err());
  }
  streams.Finish();
  return status;
}
