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

// Puts complete outputs in place. A small group (kSyncedOnTheirOwn files at most) is synced file by
// file, so that it never waits for the data other programs left unwritten on the disk; a larger
// one costs one sync of the whole file system, or one per file where that does not reach the disk
// (FUSE) or fails; then come their renames, then one sync per folder. Every sync goes through the
// outputs' own descriptors: a flush opens no file.
class OutputBatch {
 public:
  // Told how putting a file in place went: no error, once it is durable under its name.
  using Done = std::function<void(std::error_code)>;

  // Up to this many files, each is synced on its own: as many fsyncs cost less than one syncfs
  // that may have to write out gigabytes of other programs' data first.
  static constexpr std::size_t kSyncedOnTheirOwn = 16;

  // `group_size` 1: each file is in place before Add returns.
  explicit OutputBatch(std::size_t group_size);
  ~OutputBatch();  // flushes
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Takes a file whose every byte is written, to be put in place at the path it was created
  // for; `done` is called once the batch's group is flushed, at the latest by Flush,
  // or before Add returns for a file kept in memory alone (OutputFile::InMemoryOnly).
  void Add(std::unique_ptr<OutputFile> file, Done done);
  // Puts every file held in place.
  void Flush();

 private:
  struct Pending {
    std::unique_ptr<OutputFile> file;
    Done done;
  };
  std::size_t group_size_;
  std::vector<Pending> pending_;
};

}  // namespace stream_db
