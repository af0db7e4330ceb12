#include "unpack/unpack_run.h"

#include "disk/disk_error.h"
#include "disk/path.h"
#include "read/image_file.h"
#include "read/image_verdict.h"

namespace tolvane::unpack {
namespace {

constexpr std::string_view kOtherSuffix = ".data";

UnpackOutcome Fail(UnpackResult result, std::error_code error = {}) {
  UnpackOutcome outcome;
  outcome.result = result;
  outcome.error = error;
  return outcome;
}

}  // namespace

std::string UnpackedNameFor(std::string_view image_name) {
  if (read::HasImageSuffix(image_name)) {
    const std::string_view stem =
        image_name.substr(0, image_name.size() - read::kImageSuffix.size());
    if (!stem.empty() && stem != "." && stem != "..") {
      return std::string(stem);
    }
  }
  return std::string(image_name) + std::string(kOtherSuffix);
}

UnpackRun::UnpackRun(UnpackOptions options, Report report)
    : options_(std::move(options)),
      report_(std::move(report)),
      own_file_system_(options_.file_system ? nullptr : disk::MakeRealFileSystem()),
      disk_(options_.file_system ? *options_.file_system : *own_file_system_) {}

UnpackRun::~UnpackRun() = default;

void UnpackRun::Unpack(const std::string& image_path) {
  const UnpackOutcome outcome = Write(image_path);
  if (report_) {
    report_(image_path, outcome);
  }
}

UnpackOutcome UnpackRun::Write(const std::string& image_path) {
  const auto stopped = [this] { return options_.stop_requested && options_.stop_requested(); };
  if (stopped()) {
    return Fail(UnpackResult::Interrupted, std::make_error_code(std::errc::interrupted));
  }
  const std::string_view image_name = disk::LastPathComponent(image_path);
  if (image_name.empty() || image_name == "." || image_name == "..") {
    return Fail(UnpackResult::NotAFileName);
  }
  std::error_code error;
  const auto source = read::OpenImage(disk_, image_path, error);
  if (!source) {
    return Fail(UnpackResult::ImageNotOpened, error);
  }
  UnpackOutcome outcome;
  outcome.output_path = disk::JoinPath(options_.output_directory, UnpackedNameFor(image_name));
  const auto failed = [&outcome](UnpackResult result, std::error_code reason = {}) {
    outcome.result = result;
    outcome.error = reason;
    return outcome;
  };

  // An entry at the name is refused by CreateOutput, before the image is read, in the folder it
  // writes into (not through the path, which may lead elsewhere by then); Commit checks again in
  // the same step as it names. Only an entry to be replaced may be the image itself.
  if (options_.replace_existing && disk_.SameFile(image_path, outcome.output_path)) {
    return failed(UnpackResult::OutputIsTheImage);
  }
  const auto existing =
      options_.replace_existing ? disk::ExistingEntry::Replace : disk::ExistingEntry::Keep;
  auto output = disk_.CreateOutput(outcome.output_path, existing, source->Permissions(), error);
  if (!output) {
    return failed(error == std::errc::file_exists ? UnpackResult::OutputExists
                                                  : UnpackResult::OutputNotCreated,
                  error);
  }
  // The reader passes the data on in large spans, a window of blocks at a time: each goes to
  // the disk as it is, in one write.
  outcome.report = read::ReadImage(*source, [&](std::span<const std::byte> bytes) {
    if (stopped()) {
      return std::make_error_code(std::errc::interrupted);
    }
    const auto write_error = output->Write(bytes);
    if (options_.copied && !write_error) {
      options_.copied(bytes.size());
    }
    return write_error;
  });
  const read::ImageReport& report = outcome.report;
  if (report.read_error) {
    outcome.read_error_offset = report.read_error_offset;
    return failed(UnpackResult::ImageReadFailed, report.read_error);
  }
  if (report.sink_error) {
    return failed(report.sink_error == std::errc::interrupted ? UnpackResult::Interrupted
                                                              : UnpackResult::OutputWriteFailed,
                  report.sink_error);
  }
  if (!report.IsValid() || read::JudgeImage(report) != read::ImageVerdict::Valid) {
    return failed(UnpackResult::ImageRefused);
  }
  // Rewritten while it was read, the image would give a mix of two versions of the file.
  if (const std::error_code change = source->ChangeSinceOpened()) {
    outcome.read_error_offset = source->Size();
    return failed(change == disk::DiskError::WrittenWhileRead ||
                          change == disk::DiskError::StatusChangedWhileRead
                      ? UnpackResult::ImageChanged
                      : UnpackResult::ImageReadFailed,
                  change);
  }
  if (const std::error_code commit_error = output->Commit()) {
    if (output->Named()) {
      return failed(UnpackResult::UnpackedFolderNotSynced, commit_error);
    }
    return failed(commit_error == std::errc::file_exists ? UnpackResult::OutputExists
                                                         : UnpackResult::OutputWriteFailed,
                  commit_error);
  }
  return outcome;
}

}  // namespace tolvane::unpack
