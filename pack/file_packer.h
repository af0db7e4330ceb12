#pragma once

// Wraps one file's bytes, unchanged, into a Palm OS file-stream database image named after the
// file with ".pdb" appended.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "disk/file_system.h"
#include "format/stream_db_format.h"
#include "read/image_file.h"

namespace tolvane::pack {

enum class PackResult {
  Packed,
  SourceNotOpened,    // missing, unreadable, or not a regular file; nothing created
  OutputNotCreated,   // the output cannot be created (read-only, a folder at its name, refused)
  SourcePathTooLong,  // longer than this platform's paths (kMaxPathLength); nothing opened
  OutputNameTooLong,  // the stored name plus ".pdb" is over kMaxImageNameLength characters
  SourceTooLarge,     // kMaxSourceSize bytes at most fit in one image; nothing created
  SourceReadFailed,   // a read failed during the copy; nothing left behind
  SourceChanged,      // the source changed while it was copied; nothing left behind
  OutputWriteFailed,  // a write, sync or rename failed (disk full, size limit); nothing left
  // The image took its name, replacing any entry there, but the sync of its folder then failed:
  // it is in place, yet may not be there after a power loss. Reported as a failure all the same.
  PackedFolderNotSynced,
  OutputExists,          // without replace_existing: an entry has the image's name; left alone
  OutputWrittenThisRun,  // an image this run wrote has that name; left alone
  HandheldNameRefused,   // options.handheld_name fails CheckHandheldName; nothing opened
  Interrupted,           // asked to stop before the image was complete; nothing left behind
};

// The image's own file name: what file systems take as one name.
inline constexpr std::size_t kMaxImageNameLength = 255;
inline constexpr std::string_view kOutputSuffix = read::kImageSuffix;

// Seconds since 1970-01-01 00:00:00 UTC.
using Clock = std::function<std::int64_t()>;

struct PackOptions {
  std::string output_directory;             // empty: the working directory
  Clock clock;                              // empty: the system's calendar clock
  disk::FileSystem* file_system = nullptr;  // null: the machine's own
  bool replace_existing = true;             // false: an entry at the image's name is left alone
  // Told how many bytes of the source each read copied into its image, as it goes: for a
  // progress line.
  std::function<void(std::uint64_t bytes)> copied;
  // The image's handheld name (its Name field), in UTF-8, chosen by the user instead of the one
  // the stored name gives; empty: the stored name's. It must pass CheckHandheldName
  // (pack/handheld_names.h). Meant for one file: each image of the run gets it.
  std::string handheld_name;
  // Only see what the run would do: each file is opened, checked and named as for packing, and
  // its outcome says which image it would get and with which handheld name, but no output is
  // opened and nothing is written. A file that would fail fails the same way, where that can be
  // told without writing (a folder or, with replace_existing false, any entry at the image's
  // name; two files of the run with one image).
  bool dry_run = false;
  // Asked before each file and between the parts of its copy: true drops the image being written
  // (Interrupted) and starts no other. The images finished stay, and Finish puts them in place.
  std::function<bool()> stop_requested;
};

struct PackOutcome {
  PackResult result = PackResult::Packed;
  std::error_code error;    // the system's reason, when there is one
  std::string output_path;  // the image written, or the one that could not be
  std::string stored_name;  // Packed and PackedFolderNotSynced: the name the source is stored under
  // Packed and PackedFolderNotSynced: the image's Name field up to its first zero byte, 8-bit
  // Windows-1252: what the handheld shows.
  std::string handheld_name;
  std::string earlier_source;  // OutputWrittenThisRun: the file whose image has the name
};

// Packs `source_path` into the working directory. `source_path` must not be empty. The image is
// on the disk under its name when this returns Packed (and under its name, not yet durable, when
// it returns PackedFolderNotSynced).
PackResult PackFile(const std::string& source_path);
PackOutcome PackFile(const std::string& source_path, const PackOptions& options);

// One run over many files. Their images are made durable together, a group at a time (one sync
// for the group, then its renames), so each outcome is known only once its group is done; they
// are reported in the order the files were given. One run never replaces an image it wrote
// itself: a second file with the same image fails with OutputWrittenThisRun.
class PackRun {
 public:
  using Report = std::function<void(const std::string& source_path, const PackOutcome& outcome)>;

  PackRun(PackOptions options, Report report);
  ~PackRun();  // finishes
  PackRun(const PackRun&) = delete;
  PackRun& operator=(const PackRun&) = delete;

  // `source_path` must not be empty. False when stop_requested stopped it: nothing of it stays.
  bool Pack(const std::string& source_path);
  // Puts every image still held in place and reports what is left to report.
  void Finish();

 private:
  struct State;
  PackRun(PackOptions options, Report report, std::size_t group_size);
  friend PackOutcome PackFile(const std::string&, const PackOptions&);
  std::unique_ptr<State> state_;
};

// A short English description of a result, for messages.
std::string_view DescribePackResult(PackResult result);

// The Palm time stamp for a calendar time: seconds since 1904-01-01, modulo 2^32.
constexpr std::uint32_t PalmTimeFromUnixTime(std::int64_t unix_time) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(unix_time) +
                                    format::kPalmEpochOffset);
}

}  // namespace tolvane::pack
