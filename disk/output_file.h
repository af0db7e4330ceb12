#pragma once

// Every file this program writes is put in place the same way: written under no name (or a
// hidden one) in the target's own folder, synced, given its name by one rename, then the folder
// synced. A power loss leaves the old file or the new one, never a partial one; the entry at the
// name is replaced, never written through; a signal leaves no temporary file behind.
//
// One safe write is this file and the platform's own (output_file_posix.cpp,
// output_file_win32.cpp): FileSystem::CreateOutput starts it, Write sends its bytes, Commit puts
// it in place. A file dropped before Commit succeeds leaves nothing behind.

#include <cstddef>
#include <span>
#include <system_error>

#include "disk/file_id.h"

namespace tolvane::disk {

class OutputBatch;

// A file being written in place of an entry. It has no visible name, or a hidden one, until it is
// committed; destroyed before that, it leaves nothing behind. It holds its folder open from
// creation to destruction, and every sync goes through what it holds: a commit opens nothing (so
// no limit of open files can fail it), and the folder synced is the one the file went into, even
// where another folder has since taken that folder's path.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual std::error_code Write(std::span<const std::byte> bytes) = 0;

  // Puts the file on the disk under its name: its data, then the name in one step, then the
  // folder's names. With ExistingEntry::Keep, an entry that appeared at the name since the output
  // was created stays, and the result is std::errc::file_exists. On a file system kept in memory
  // alone (tmpfs) a power loss takes everything anyway: the name is all there is to give.
  // After an error, Named() tells whether the file took its name all the same (only the folder's
  // sync failed): then it is in place, and what it replaced is gone.
  std::error_code Commit() {
    if (InMemoryOnly()) {
      return TakeName();
    }
    if (const auto error = Sync()) {
      return error;
    }
    if (const auto error = TakeName()) {
      return error;
    }
    return SyncDirectory();
  }

  // Whether the file has its name: it is in place, durable or not.
  bool Named() const { return named_; }

 private:
  // Commit's steps, which a batch takes one at a time for many files so that they share syncs.
  friend class OutputBatch;

  std::error_code TakeName() {
    const std::error_code error = PutInPlace();
    named_ = !error;
    return error;
  }

  // Puts the data on the disk (fsync).
  virtual std::error_code Sync() = 0;
  // Puts everything written to the file system the file is on, on the disk at once (syncfs);
  // std::errc::not_supported where there is no such call, or where it is not known to reach the
  // disk (SyncedOnItsOwn).
  virtual std::error_code SyncFileSystem() = 0;
  // Whether the file is synced on its own, and takes its name as soon as it is: where no sync of
  // the whole file system is known to reach the disk (FUSE, whose daemon is never told of one;
  // network and layered file systems; Windows). A group gains nothing from waiting there.
  virtual bool SyncedOnItsOwn() const { return false; }
  // Gives the file its final name in one step. Where the file system can neither rename without
  // replacing nor link (FAT), the name is looked at just before the rename, and only an entry
  // made in that instant can be replaced.
  virtual std::error_code PutInPlace() = 0;
  // Puts the names of the file's folder on the disk.
  virtual std::error_code SyncDirectory() = 0;
  // The folder the file goes into: outputs with the same one share its syncs.
  virtual FileId FolderId() const = 0;
  // Kept in memory alone (tmpfs, ramfs): nothing to sync, and a name as soon as it is complete.
  virtual bool InMemoryOnly() const { return false; }

  bool named_ = false;
};

}  // namespace tolvane::disk
