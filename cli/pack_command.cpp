// `tolvane pack [-nv] [-C DIR] FILE...`: one image per file, and a warning for each name that
// would clash on the handheld.

#include <filesystem>
#include <ostream>

#include "cli/commands.h"
#include "cli/handheld_names.h"
#include "cli/help_texts.h"
#include "cli/options.h"
#include "cli/output_folder.h"
#include "cli/printable_name.h"
#include "disk/path.h"
#include "format/name_field.h"
#include "pack/file_packer.h"

namespace {

std::string Quoted(const std::string& file) {
  return '\'' + PrintableName(file) + '\'';
}

// The image's file name without ".pdb" is the stored name the packer used.
std::string StoredNameOf(const std::string& image_path) {
  const std::string_view name = stream_db::LastPathComponent(image_path);
  return std::string(name.substr(0, name.size() - stream_db::kOutputSuffix.size()));
}

std::string NameFieldText(const std::string& stored_name) {
  const auto field = stream_db::NameFieldFor(stored_name);
  const auto* bytes = reinterpret_cast<const char*>(field.data());
  return std::string(bytes, std::find(bytes, bytes + field.size(), '\0'));
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

// Warns of each handheld name an image takes from another: one written before in this run, or
// one that was in the output folder before the run.
class NameChecker {
 public:
  NameChecker(const std::string& folder, std::ostream& err)
      : in_folder_(ImagesInFolder(folder)), err_(err) {}

  void Check(const std::string& file, const std::string& image_path) {
    const std::string stored_name = StoredNameOf(image_path);
    const std::string name = NameFieldText(stored_name);
    if (stream_db::NameFieldReplacesCharacters(stored_name)) {
      Warn(Quoted(file) +
           ": characters with no Windows-1252 form became '_' in its handheld name " +
           QuotedNameField(name));
    }
    for (const auto& [other_file, other_image] : written_[name]) {
      if (other_image != image_path) {
        Warn(Quoted(file) + " and " + Quoted(other_file) + " get the same handheld name " +
             QuotedNameField(name) + ": " + kOneDatabasePerName);
      }
    }
    const std::string_view image_name = stream_db::LastPathComponent(image_path);
    for (const auto& existing : in_folder_.FilesNamed(name)) {
      if (stream_db::LastPathComponent(existing) != image_name && !SameFile(existing, image_path)) {
        Warn(Quoted(file) + " gets the handheld name " + QuotedNameField(name) + " of " +
             Quoted(existing) + ", already in the folder: " + kOneDatabasePerName);
      }
    }
    written_[name].emplace_back(file, image_path);
  }

 private:
  void Warn(const std::string& text) { err_ << "tolvane: warning: " << text << '\n'; }

  HandheldNames in_folder_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> written_;
  std::ostream& err_;
};

}  // namespace

int RunPackCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> directory;
  bool no_clobber = false;
  bool verbose = false;
  bool help = false;
  std::vector<std::string> files;
  const CliOption options[] = {{"directory", 'C', nullptr, &directory},
                               {"no-clobber", 'n', &no_clobber},
                               {"verbose", 'v', &verbose},
                               {"help", 'h', &help}};
  if (!ParseOptions(args, "pack", options, files, err)) {
    return kExitUsage;
  }
  if (help) {
    out << kPackHelp;
    return kExitOk;
  }
  if (directory && directory->empty()) {
    err << "tolvane pack: the folder given with -C is empty\n";
    PointToHelp("pack", err);
    return kExitUsage;
  }
  if (files.empty()) {
    err << "tolvane pack: no file given\n";
    PointToHelp("pack", err);
    return kExitUsage;
  }
  const std::string output_directory = directory.value_or("");
  if (directory) {
    if (const auto error = OutputFolderError(output_directory)) {
      err << "tolvane: " << PrintableName(output_directory)
          << ": cannot write images into this folder: " << error.message() << '\n';
      return kExitSomeFailed;
    }
  }

  int status = kExitOk;
  stream_db::PackOptions pack_options;
  pack_options.output_directory = output_directory;
  pack_options.replace_existing = !no_clobber;
  NameChecker names(output_directory, err);
  // The images are made durable a group at a time; each file is reported once its group is done.
  stream_db::PackRun run(
      pack_options, [&](const std::string& file, const stream_db::PackOutcome& outcome) {
        using stream_db::PackResult;
        if (outcome.result == PackResult::Packed) {
          names.Check(file, outcome.output_path);
          if (verbose) {
            out << PrintableName(outcome.output_path) << '\n';
          }
        } else if (outcome.result == PackResult::OutputExists) {
          if (verbose) {
            out << PrintableName(outcome.output_path) << " (exists, left alone)\n";
          }
        } else if (outcome.result == PackResult::OutputWrittenThisRun) {
          err << "tolvane: " << PrintableName(file) << ": " << Quoted(outcome.output_path)
              << " was already written by this run from " << PrintableName(outcome.earlier_source)
              << '\n';
          status = kExitSomeFailed;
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
          status = kExitSomeFailed;
        }
      });
  for (const auto& file : files) {
    if (file.empty()) {
      run.Finish();  // what came before is reported first
      err << "tolvane: '': empty file name\n";
      status = kExitSomeFailed;
      continue;
    }
    run.Pack(file);
  }
  run.Finish();
  return status;
}
