#pragma once

// Every file this program writes is put in place here, the same way: written under no name (or a
// hidden one) in the target's own folder, synced, given its name by one rename, then the folder
// synced. A power loss leaves the old file or the new one, never a partial one; the entry at the
// name is replaced, never written through; a signal leaves no temporary file behind.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "disk/file_system.h"

namespace stream_db {

// Puts complete outputs in place. One file at a time costs one sync of its data; a group of files
// costs one sync of the whole file system (or one per file where that is faster or missing), then
// their renames, then one sync per folder.
class OutputBatch {
 public:
  // Told how putting a file in place went: no error, once it is durable under its name.
  using Done = std::function<void(std::error_code)>;

  // `group_size` 1: each file is in place before Add returns.
  OutputBatch(FileSystem& file_system, std::size_t group_size);
  ~OutputBatch();  // flushes
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Takes a file whose every byte is written, to be put in place at `path` (the one it was
  // created for); `done` is called once the batch's group is flushed, at the latest by Flush.
  void Add(std::unique_ptr<OutputFile> file, const std::string& path, Done done);
  // Puts every file held in place.
  void Flush();

 private:
  struct Pending {
    std::unique_ptr<OutputFile> file;
    std::string path;
    Done done;
  };
  FileSystem& file_system_;
  std::size_t group_size_;
  std::vector<Pending> pending_;
};

}  // namespace stream_db
