#pragma once

// Wraps one file's bytes, unchanged, into a Palm OS file-stream database image named after the
// file with ".pdb" appended.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "stream_db/file_system.h"
#include "stream_db/stream_db_format.h"

namespace stream_db {

enum class PackResult {
  Packed,
  SourceNotOpened,    // missing, unreadable, or not a regular file; nothing created
  OutputNotCreated,   // the output cannot be created, or would be the source itself
  SourcePathTooLong,  // over kMaxPathLength characters; nothing opened
  OutputNameTooLong,  // the stored name plus ".pdb" is over kMaxPathLength characters
  SourceTooLarge,     // kMaxSourceSize bytes at most fit in one image; nothing created
  SourceReadFailed,   // a read failed during the copy; nothing left behind
  SourceChanged,      // the source shrank or grew while it was copied; nothing left behind
  OutputWriteFailed,  // a write, flush or close failed (disk full, size limit); nothing left
};

inline constexpr std::size_t kMaxPathLength = 255;
inline constexpr std::string_view kOutputSuffix = ".pdb";

// Seconds since 1970-01-01 00:00:00 UTC.
using Clock = std::function<std::int64_t()>;

struct PackOptions {
  std::string output_directory;       // empty: the working directory
  Clock clock;                        // empty: the system's calendar clock
  FileSystem* file_system = nullptr;  // null: the machine's own
};

struct PackOutcome {
  PackResult result = PackResult::Packed;
  std::error_code error;    // the system's reason, when there is one
  std::string output_path;  // the image written, or the one that could not be
};

// Packs `source_path` into the working directory. `source_path` must not be empty.
PackResult PackFile(const std::string& source_path);
PackOutcome PackFile(const std::string& source_path, const PackOptions& options);

// A short English description of a result, for messages.
std::string_view DescribePackResult(PackResult result);

// The Palm time stamp for a calendar time: seconds since 1904-01-01, modulo 2^32.
constexpr std::uint32_t PalmTimeFromUnixTime(std::int64_t unix_time) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(unix_time) + kPalmEpochOffset);
}

}  // namespace stream_db
