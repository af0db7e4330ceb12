#pragma once

// Writes back the file an image carries. The output is named after the image's file, never after
// the Name field inside it, so no image can choose where it is written: Nord.gif.pdb gives
// Nord.gif (".pdb" in any letter case). An image whose name does not end in ".pdb", or would
// leave nothing usable once it is taken off ("x/.pdb", "..pdb"), gives its whole name followed by
// ".data": Nord gives Nord.data.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "disk/file_system.h"
#include "read/stream_db_reader.h"

namespace tolvane::unpack {

enum class UnpackResult {
  Unpacked,
  NotAFileName,       // the image's path ends in no file name ("", ".", ".."); nothing opened
  ImageNotOpened,     // missing, unreadable, or not a regular file; nothing created
  OutputExists,       // without replace_existing: an entry has the output's name; left alone
  OutputIsTheImage,   // the output's name leads to the image itself; nothing created
  OutputNotCreated,   // the output cannot be created (a folder at its name, a read-only folder)
  ImageReadFailed,    // a read of the image failed at `read_error_offset`; nothing left behind
  ImageChanged,       // the image changed while it was read (`error` says how); nothing left
  OutputWriteFailed,  // a write, sync or rename failed (disk full); nothing left behind
  // The file took its name, replacing any entry there, but the sync of its folder then failed: it
  // is in place, yet may not be there after a power loss. Reported as a failure all the same.
  UnpackedFolderNotSynced,
  ImageRefused,  // the image is not a valid file-stream image (see `report`); nothing left
  Interrupted,   // asked to stop before the file was complete; nothing left behind
};

struct UnpackOptions {
  std::string output_directory = {};        // empty: the working directory
  disk::FileSystem* file_system = nullptr;  // null: the machine's own
  bool replace_existing = false;            // false: an entry at the output's name is left alone
  // Told how many bytes of the data each write put in the output, as it goes: for a progress line.
  std::function<void(std::uint64_t bytes)> copied = {};
  // Asked before each image and between the writes of its file: true drops the file being
  // written (Interrupted). Each file before it is in place already.
  std::function<bool()> stop_requested = {};
};

struct UnpackOutcome {
  UnpackResult result = UnpackResult::Unpacked;
  std::error_code error;                // the system's reason, when there is one
  std::string output_path;              // the file written, or the one that could not be
  std::uint64_t read_error_offset = 0;  // ImageReadFailed: where in the image
  read::ImageReport report;             // ImageRefused: what the reader found
};

// The name of the file `image_name` (an image's file name) unpacks to.
std::string UnpackedNameFor(std::string_view image_name);

// One run over many images, each one's file on the disk under its name before it is reported,
// in the order given.
class UnpackRun {
 public:
  using Report = std::function<void(const std::string& image_path, const UnpackOutcome& outcome)>;

  UnpackRun(UnpackOptions options, Report report);
  ~UnpackRun();
  UnpackRun(const UnpackRun&) = delete;
  UnpackRun& operator=(const UnpackRun&) = delete;

  void Unpack(const std::string& image_path);
  // Reports what is left to report: nothing, as each image is done before Unpack returns; there
  // for a caller written as for PackRun.
  void Finish() {}

 private:
  UnpackOutcome Write(const std::string& image_path);

  UnpackOptions options_;
  Report report_;
  std::unique_ptr<disk::FileSystem> own_file_system_;
  disk::FileSystem& disk_;
};

}  // namespace tolvane::unpack
