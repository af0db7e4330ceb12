#pragma once

// The file that `tolvane unpack` writes. It is created under a temporary name in the output
// directory and takes its final name only once complete, so that a failure never leaves a partial
// file under that name; destroyed before that, it is removed.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <system_error>

class UnpackOutput {
 public:
  virtual ~UnpackOutput() = default;
  virtual std::error_code Write(std::span<const std::byte> bytes) = 0;
  // Flushes the file to the disk, closes it and gives it `final_path`. Without `replace`, any
  // existing entry of that name (a file, a link, a directory) is left untouched and the result is
  // std::errc::file_exists; the check and the naming are one step, so nothing can slip between.
  // With `replace`, the entry itself is replaced: a link is not followed.
  virtual std::error_code Commit(const std::string& final_path, bool replace) = 0;
};

// Creates the temporary file in `directory` (the working directory when empty).
std::unique_ptr<UnpackOutput> CreateUnpackOutput(const std::string& directory,
                                                 std::error_code& error);
