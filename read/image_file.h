#pragma once

// An image file read through the disk, which opens it as it opens every file it reads.

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "disk/file_system.h"
#include "read/stream_db_reader.h"

namespace tolvane::read {

// What an image's file name ends in.
inline constexpr std::string_view kImageSuffix = ".pdb";

// Whether a file name ends in ".pdb", in any letter case (FoldLetterCase): the name of an image.
bool HasImageSuffix(std::string_view file_name);

// Null with `error` set when it cannot be opened, or when it is not a regular file (a folder:
// DiskError::SourceIsFolder; anything else: DiskError::NotRegularFile).
std::unique_ptr<ImageSource> OpenImage(disk::FileSystem& disk, const std::string& path,
                                       std::error_code& error);

// The system's reason an image could not be opened, in the words every platform uses for it.
std::error_code ImageOpenError(std::error_code error);

}  // namespace tolvane::read
