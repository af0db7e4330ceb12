#include "disk/output_batch.h"

#include <algorithm>

namespace stream_db {

OutputBatch::OutputBatch(std::size_t group_size)
    : group_size_(std::max<std::size_t>(group_size, 1)) {}

OutputBatch::~OutputBatch() {
  Flush();
}

void OutputBatch::Add(std::unique_ptr<OutputFile> file, Done done) {
  if (file->InMemoryOnly()) {
    const std::error_code error = file->PutInPlace();
    file.reset();  // closed before the caller hears of it
    if (done) {
      done(error);
    }
    return;
  }
  pending_.push_back({std::move(file), std::move(done)});
  if (pending_.size() >= group_size_) {
    Flush();
  }
}

void OutputBatch::Flush() {
  if (pending_.empty()) {
    return;
  }
  std::vector<Pending> group;
  group.swap(pending_);
  std::vector<std::error_code> errors(group.size());

  // The group's files by the folder each went into (not by path: a folder may have been moved
  // and another put at its path since).
  struct Folder {
    FileId id;
    std::vector<std::size_t> files;
  };
  std::vector<Folder> folders;
  for (std::size_t i = 0; i < group.size(); ++i) {
    const FileId id = group[i].file->FolderId();
    const auto found =
        std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
    (found == folders.end() ? folders.emplace_back(Folder{id, {}}) : *found).files.push_back(i);
  }

  // The data first, all of it, so that no name can reach the disk before its file's bytes.
  for (const Folder& folder : folders) {
    const bool synced_together =
        group.size() > kSyncedOnTheirOwn && !group[folder.files.front()].file->SyncFileSystem();
    if (!synced_together) {  // small, missing or failed: each file on its own says which one
      for (const std::size_t i : folder.files) {
        errors[i] = group[i].file->Sync();
      }
    }
  }

  for (std::size_t i = 0; i < group.size(); ++i) {
    if (!errors[i]) {
      errors[i] = group[i].file->PutInPlace();
    }
  }
  // A folder's names are its files' alone: its sync's error is theirs, and no other's.
  for (const Folder& folder : folders) {
    const bool any_placed = std::any_of(folder.files.begin(), folder.files.end(),
                                        [&](std::size_t i) { return !errors[i]; });
    if (!any_placed) {
      continue;
    }
    if (const auto error = group[folder.files.front()].file->SyncDirectory()) {
      for (const std::size_t i : folder.files) {
        if (!errors[i]) {
          errors[i] = error;
        }
      }
    }
  }
  for (std::size_t i = 0; i < group.size(); ++i) {
    group[i].file.reset();  // closed before the caller hears of it
    if (group[i].done) {
      group[i].done(errors[i]);
    }
  }
}

}  // namespace stream_db
