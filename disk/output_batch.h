#pragma once

// Many outputs committed together, for a run over many files: the same steps as
// OutputFile::Commit, with the syncs shared.

#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "disk/output_file.h"

namespace tolvane::disk {

// The most outputs a run holds open at once, waiting for their group's sync: enough that the sync
// is rare (each costs a journal commit; groups of 1024 made a batch of 5000 files slower), and as
// many as the signal table has slots for the hidden names of, where there is no O_TMPFILE.
inline constexpr std::size_t kMostOutputsHeld = 16384;

// Puts complete outputs in place. A small group (kSyncedOnTheirOwn files at most) is synced file by
// file, so that it never waits for the data other programs left unwritten on the disk; a larger
// one costs one sync of the whole file system, or one per file where that fails; then come their
// renames, then one sync per folder. Where no sync of the whole file system is known to reach the
// disk (OutputFile::SyncedOnItsOwn: FUSE, network file systems), each file is synced and named as
// it is added, and closed, and only its folder's sync waits for the group: no hidden names pile
// up in a folder. Every sync goes through the outputs' own descriptors: a flush opens no file.
class OutputBatch {
 public:
  // Told how putting a file in place went: no error, once it is durable under its name. `named`:
  // the file took its name, so that an error is that of its folder's sync alone; the file is in
  // place, and what it replaced is gone.
  using Done = std::function<void(std::error_code error, bool named)>;

  // Up to this many files, each is synced on its own: as many fsyncs cost less than one syncfs
  // that may have to write out gigabytes of other programs' data first.
  static constexpr std::size_t kSyncedOnTheirOwn = 16;

  // `group_size` 1: each file is in place before Add returns.
  explicit OutputBatch(std::size_t group_size);
  ~OutputBatch();  // flushes
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Takes a file whose every byte is written, to be put in place at the path it was created
  // for; `done` is called once the batch's group is flushed, at the latest by Flush, or before
  // Add returns for a file kept in memory alone or one that failed before its name.
  void Add(std::unique_ptr<OutputFile> file, Done done);
  // Puts every file held in place, which also closes them, and tells of each. Callable at any
  // moment between two Adds (as when a run is interrupted).
  void Flush();
  // How many files it holds, named or not, whose `done` is still to come.
  std::size_t Held() const { return pending_.size(); }

 private:
  struct Pending {
    std::unique_ptr<OutputFile> file;  // null once named and closed
    FileId folder;
    Done done;
    bool named = false;  // synced and named as it was added; its folder's sync is to come
  };
  // Synced and named at once; held, closed, until its folder's sync.
  void AddSyncedOnItsOwn(std::unique_ptr<OutputFile> file, Done done);

  std::size_t group_size_;
  std::vector<Pending> pending_;
  // One open file of each folder whose named files are held, to sync the folder through.
  std::vector<std::unique_ptr<OutputFile>> folder_keepers_;
};

}  // namespace tolvane::disk
