// `tolvane unpack [-fnv] [--progress] [-C DIR] IMAGE...`: writes back the file each image carries.
//
// The output is named after the image's file, never after the Name field inside it, so no image
// can choose where it is written: Nord.gif.pdb gives Nord.gif (".pdb" in any letter case). An
// image whose name does not end in ".pdb", or would leave nothing usable once it is taken off
// ("x/.pdb", "..pdb"), gives its whole name followed by ".data": Nord gives Nord.data.

#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/help_texts.h"
#include "cli/options.h"
#include "cli/output_folder.h"
#include "cli/printable_name.h"
#include "cli/progress_line.h"
#include "cli/standard_output.h"
#include "disk/disk_error.h"
#include "disk/output_file.h"
#include "disk/path.h"
#include "read/image_verdict.h"
#include "read/stream_db_reader.h"

namespace {

constexpr std::string_view kImageSuffix = ".pdb";
constexpr std::string_view kOtherSuffix = ".data";

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) {
    return false;
  }
  const std::string_view end = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != suffix[i]) {
      return false;
    }
  }
  return true;
}

std::string OutputNameFor(std::string_view image_name) {
  if (EndsWithIgnoringCase(image_name, kImageSuffix)) {
    const std::string_view stem = image_name.substr(0, image_name.size() - kImageSuffix.size());
    if (!stem.empty() && stem != "." && stem != "..") {
      return std::string(stem);
    }
  }
  return std::string(image_name) + std::string(kOtherSuffix);
}

std::string Quoted(const std::string& path) {
  return '\'' + PrintableName(path) + '\'';
}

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

// What became of one image.
enum class Unpacked { Written, LeftAlone, Failed };

class ImageUnpacker {
 public:
  // `keep_existing`: an existing output is left alone rather than refused.
  // `progress`, when there is one, is told of the bytes as they are written.
  ImageUnpacker(const std::string& directory, bool replace, bool keep_existing,
                ProgressLine* progress, std::ostream& err)
      : directory_(directory),
        replace_(replace),
        keep_existing_(keep_existing),
        progress_(progress),
        err_(err) {}

  // Writes the data of `image` to its output file; says why not on `err`.
  Unpacked Unpack(const std::string& image, std::string& output_path) {
    image_ = &image;
    const std::string_view image_name = stream_db::LastPathComponent(image);
    if (image_name.empty() || image_name == "." || image_name == "..") {
      return Fail("not the name of a file");
    }
    std::error_code error;
    const auto source = stream_db::OpenImageFile(image, error);
    if (!source) {
      return Fail("cannot open the image: " + error.message());
    }
    output_path = stream_db::JoinPath(directory_, OutputNameFor(image_name));

    // Refused early, before the image is read; Commit checks again in the same step as it names.
    std::error_code ignored;
    if (!replace_ &&
        std::filesystem::symlink_status(output_path, ignored).type() !=
            std::filesystem::file_type::not_found &&
        !ignored) {
      return keep_existing_ ? Unpacked::LeftAlone : Exists(output_path);
    }
    if (std::filesystem::equivalent(image, output_path, ignored)) {
      return Fail(Quoted(output_path) + " is the image itself");
    }

    const auto existing =
        replace_ ? stream_db::ExistingEntry::Replace : stream_db::ExistingEntry::Keep;
    auto output = file_system_->CreateOutput(output_path, existing, source->Permissions(), error);
    if (!output) {
      if (error == std::errc::file_exists) {
        return keep_existing_ ? Unpacked::LeftAlone : Exists(output_path);
      }
      if (error == stream_db::DiskError::OutputIsFolder) {
        return Fail("cannot write " + Quoted(output_path) + ": " + error.message());
      }
      return Fail("cannot create a file in " +
                  Quoted(directory_.empty() ? std::string(".") : directory_) + ": " +
                  error.message());
    }
    // The reader passes the data on in large spans, a window of blocks at a time: each goes to
    // the disk as it is, in one write.
    const stream_db::ImageReport report =
        stream_db::ReadImage(*source, [this, &output](std::span<const std::byte> bytes) {
          const auto write_error = output->Write(bytes);
          if (progress_ && !write_error) {
            progress_->Copied(bytes.size());
          }
          return write_error;
        });
    if (report.read_error) {
      return Fail("read failed at offset " + std::to_string(report.read_error_offset) + ": " +
                  report.read_error.message());
    }
    if (report.sink_error) {
      return Fail("cannot write " + Quoted(output_path) + ": " + report.sink_error.message());
    }
    if (!report.IsValid() || stream_db::JudgeImage(report) != stream_db::ImageVerdict::Valid) {
      return Fail(RefusalText(report));
    }
    std::error_code place_error;
    {
      stream_db::OutputBatch one(1);
      one.Add(std::move(output), [&place_error](std::error_code e) { place_error = e; });
    }
    if (place_error) {
      if (place_error == std::errc::file_exists) {
        return keep_existing_ ? Unpacked::LeftAlone : Exists(output_path);
      }
      return Fail("cannot write " + Quoted(output_path) + ": " + place_error.message());
    }
    return Unpacked::Written;
  }

 private:
  Unpacked Fail(const std::string& reason) {
    err_ << "tolvane: " << PrintableName(*image_) << ": " << reason << '\n';
    return Unpacked::Failed;
  }
  Unpacked Exists(const std::string& output_path) {
    return Fail(Quoted(output_path) + " already exists (--force replaces it, -n leaves it)");
  }

  const std::string& directory_;
  bool replace_;
  bool keep_existing_;
  ProgressLine* progress_;
  std::unique_ptr<stream_db::FileSystem> file_system_ = stream_db::MakeRealFileSystem();
  std::ostream& err_;
  const std::string* image_ = nullptr;
};

}  // namespace

int RunUnpackCommand(std::span<const std::string> args, std::ostream& out_arg,
                     std::ostream& err_arg) {
  std::optional<std::string> directory_option;
  bool force = false;
  bool no_clobber = false;
  bool verbose = false;
  bool progress_wanted = false;
  bool help = false;
  std::vector<std::string> images;
  const CliOption options[] = {{"directory", 'C', nullptr, &directory_option},
                               {"force", 'f', &force},
                               {"no-clobber", 'n', &no_clobber},
                               {"progress", 0, &progress_wanted},
                               {"verbose", 'v', &verbose},
                               {"help", 'h', &help}};
  if (!ParseOptions(args, "unpack", options, images, err_arg)) {
    return kExitUsage;
  }
  if (help) {
    out_arg << kUnpackHelp;
    return kExitOk;
  }
  const char* problem = nullptr;
  if (directory_option && directory_option->empty()) {
    problem = "the folder given with -C is empty";
  } else if (force && no_clobber) {
    problem = "--force and --no-clobber exclude each other";
  } else if (images.empty()) {
    problem = "no image given";
  }
  if (problem) {
    err_arg << "tolvane unpack: " << problem << '\n';
    PointToHelp("unpack", err_arg);
    return kExitUsage;
  }
  const std::string directory = directory_option.value_or("");
  if (directory_option) {
    if (const auto error = OutputFolderError(directory)) {
      err_arg << "tolvane: " << PrintableName(directory)
              << ": cannot write files into this folder: " << error.message() << '\n';
      return kExitSomeFailed;
    }
  }

  std::optional<ProgressLine> progress;
  if (progress_wanted) {
    progress.emplace(out_arg, err_arg, ShowsTerminal(err_arg), images.size());
  }
  std::ostream& out = progress ? progress->Out() : out_arg;
  std::ostream& err = progress ? progress->Err() : err_arg;

  int status = kExitOk;
  ImageUnpacker unpacker(directory, force, no_clobber, progress ? &*progress : nullptr, err);
  for (const std::string& image : images) {
    std::string output_path;
    switch (unpacker.Unpack(image, output_path)) {
      case Unpacked::Failed:
        status = kExitSomeFailed;
        break;
      case Unpacked::Written:
        if (verbose) {
          out << PrintableName(output_path) << '\n';
        }
        break;
      case Unpacked::LeftAlone:
        if (verbose) {
          out << PrintableName(output_path) << " (exists, left alone)\n";
        }
        break;
    }
    if (progress) {
      progress->FileDone();
    }
  }
  if (progress) {
    progress->Finish();
  }
  return status;
}
