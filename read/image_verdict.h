#pragma once

// What a person asks first about a file given as an image: is it a Palm database at all, is it a
// file stream, is it whole? The report's problems, with their offsets, are the details.

#include <string>
#include <string_view>

#include "disk/file_system.h"
#include "read/stream_db_reader.h"

namespace tolvane::read {

enum class ImageVerdict {
  Valid,            // a file-stream image with no problem
  NotPalmDatabase,  // too short for a header, or a header no Palm database would have
  NotFileStream,    // a Palm database of another kind: records or resources
  Damaged,          // a file-stream image with problems
  Unreadable,       // reading the file failed
};

ImageVerdict JudgeImage(const ImageReport& report);

// Whether the file at `path` is named *.pdb and is a valid file-stream image already: packing it
// would only wrap an image in another, which no handheld application reads. Opened without
// waiting, as every file.
bool IsImageAlready(disk::FileSystem& disk, const std::string& path);

// One line: "not a Palm database", "a Palm database, not a file stream (type appl, creator
// memo)", "damaged: offset 96: ...", "unreadable: read failed at offset 4096: ..." or "a valid
// file-stream image". Plain ASCII.
std::string DescribeVerdict(const ImageReport& report);

// A word for machines: "valid", "not-a-palm-database", "not-a-file-stream", "damaged",
// "unreadable".
std::string_view VerdictCode(ImageVerdict verdict);

}  // namespace tolvane::read
