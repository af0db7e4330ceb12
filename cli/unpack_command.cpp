// `tolvane unpack [-C DIR] [--force] [-v] IMAGE...`: writes back the file each image carries.
//
// The output is named after the image's file, never after the Name field inside it, so no image
// can choose where it is written: Nord.gif.pdb gives Nord.gif (".pdb" in any letter case). An
// image whose name does not end in ".pdb", or would leave nothing usable once it is taken off
// ("x/.pdb", "..pdb"), gives its whole name followed by ".data": Nord gives Nord.data.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/printable_name.h"
#include "stream_db/output_file.h"
#include "stream_db/pack_error.h"
#include "stream_db/path.h"
#include "stream_db/stream_db_reader.h"

namespace {

constexpr std::string_view kUsage = "Usage: tolvane unpack [-C DIR] [--force] [-v] IMAGE...\n";
constexpr std::string_view kImageSuffix = ".pdb";
constexpr std::string_view kOtherSuffix = ".data";
constexpr std::size_t kWriteSize = 64 * 1024;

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

std::string ProblemText(const stream_db::ImageReport& report) {
  if (report.problems.empty()) {
    return "no problem recorded";
  }
  std::string text = "offset " + std::to_string(report.problems.front().offset) + ": " +
                     report.problems.front().description;
  if (report.problem_count > 1) {
    text += " (" + std::to_string(report.problem_count - 1) + " more: see 'tolvane info')";
  }
  return text;
}

class ImageUnpacker {
 public:
  ImageUnpacker(const std::string& directory, bool replace, std::ostream& err)
      : directory_(directory), replace_(replace), err_(err) {}

  // Writes the data of `image` to its output file; says why not on `err` and returns false.
  bool Unpack(const std::string& image, std::string& output_path) {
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
      return Fail(Quoted(output_path) + " already exists (--force replaces it)");
    }
    if (std::filesystem::equivalent(image, output_path, ignored)) {
      return Fail(Quoted(output_path) + " is the image itself");
    }

    const auto existing =
        replace_ ? stream_db::ExistingEntry::Replace : stream_db::ExistingEntry::Keep;
    auto output = file_system_->CreateOutput(output_path, existing, error);
    if (!output) {
      if (error == std::errc::file_exists) {
        return Fail(Quoted(output_path) + " already exists (--force replaces it)");
      }
      if (error == stream_db::PackError::OutputIsFolder) {
        return Fail("cannot write " + Quoted(output_path) + ": " + error.message());
      }
      return Fail("cannot create a file in " +
                  Quoted(directory_.empty() ? std::string(".") : directory_) + ": " +
                  error.message());
    }
    // Blocks arrive a few KiB at a time; they go to the disk in larger writes.
    std::vector<std::byte> buffer;
    buffer.reserve(kWriteSize);
    const auto write_buffer = [&output, &buffer] {
      const auto write_error = output->Write(buffer);
      buffer.clear();
      return write_error;
    };
    stream_db::ImageReport report =
        stream_db::ReadImage(*source, [&](std::span<const std::byte> bytes) -> std::error_code {
          buffer.insert(buffer.end(), bytes.begin(), bytes.end());
          return buffer.size() >= kWriteSize ? write_buffer() : std::error_code{};
        });
    if (!report.read_error && !report.sink_error && !buffer.empty()) {
      report.sink_error = write_buffer();
    }
    if (report.read_error) {
      return Fail("read failed at offset " + std::to_string(report.read_error_offset) + ": " +
                  report.read_error.message());
    }
    if (report.sink_error) {
      return Fail("cannot write " + Quoted(output_path) + ": " + report.sink_error.message());
    }
    if (!report.IsValid()) {
      return Fail("not a valid file-stream image: " + ProblemText(report));
    }
    std::error_code place_error;
    {
      stream_db::OutputBatch one(*file_system_, 1);
      one.Add(std::move(output), output_path,
              [&place_error](std::error_code e) { place_error = e; });
    }
    if (place_error) {
      if (place_error == std::errc::file_exists) {
        return Fail(Quoted(output_path) + " already exists (--force replaces it)");
      }
      return Fail("cannot write " + Quoted(output_path) + ": " + place_error.message());
    }
    return true;
  }

 private:
  bool Fail(const std::string& reason) {
    err_ << "tolvane: " << PrintableName(*image_) << ": " << reason << '\n';
    return false;
  }

  const std::string& directory_;
  bool replace_;
  std::unique_ptr<stream_db::FileSystem> file_system_ = stream_db::MakeRealFileSystem();
  std::ostream& err_;
  const std::string* image_ = nullptr;
};

}  // namespace

int RunUnpackCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::string directory;
  bool force = false;
  bool verbose = false;
  bool help = false;
  std::vector<std::string> images;
  if (!ParseOptions(args, "unpack", {{"-C", &directory}},
                    {{"--force", &force}, {"-v", &verbose}, {"--help", &help}}, images, err)) {
    return kExitUsage;
  }
  if (help) {
    out << kUsage
        << "Writes the file each valid Palm OS file-stream database image carries into DIR (the\n"
           "working directory by default), named after the image without \".pdb\"; a name not\n"
           "ending in \".pdb\" gets \".data\" appended. Invalid images are refused.\n"
           "  -C DIR    write into DIR\n"
           "  --force   replace a file that already exists\n"
           "  -v        name each file written\n"
           "Exit status: 0 all unpacked, 1 some image failed, 2 usage error.\n";
    return kExitOk;
  }
  if (images.empty()) {
    err << "tolvane unpack: no image given\n" << kUsage;
    return kExitUsage;
  }

  int status = kExitOk;
  ImageUnpacker unpacker(directory, force, err);
  for (const std::string& image : images) {
    std::string output_path;
    if (!unpacker.Unpack(image, output_path)) {
      status = kExitSomeFailed;
    } else if (verbose) {
      out << output_path << '\n';
    }
  }
  return status;
}
