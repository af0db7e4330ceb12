#include "disk/output_batch.h"

#include <algorithm>

namespace tolvane::disk {

OutputBatch::OutputBatch(std::size_t group_size)
    : group_size_(std::max<std::size_t>(group_size, 1)) {}

OutputBatch::~OutputBatch() {
  Flush();
}

void OutputBatch::Add(std::unique_ptr<OutputFile> file, Done done) {
  if (file->InMemoryOnly()) {
    const std::error_code error = file->TakeName();
    file.reset();  // closed before the caller hears of it
    if (done) {
      done(error, !error);
    }
    return;
  }
  if (file->SyncedOnItsOwn()) {
    AddSyncedOnItsOwn(std::move(file), std::move(done));
  } else {
    const FileId folder = file->FolderId();
    pending_.push_back({std::move(file), folder, std::move(done)});
  }
  if (pending_.size() >= group_size_) {
    Flush();
  }
}

void OutputBatch::AddSyncedOnItsOwn(std::unique_ptr<OutputFile> file, Done done) {
  std::error_code error = file->Sync();
  if (!error) {
    error = file->TakeName();
  }
  if (error) {  // nothing of it is left: told at once
    file.reset();
    if (done) {
      done(error, false);
    }
    return;
  }
  const FileId folder = file->FolderId();
  const bool folder_kept = std::any_of(
      folder_keepers_.begin(), folder_keepers_.end(),
      [&](const std::unique_ptr<OutputFile>& kept) { return kept->FolderId() == folder; });
  if (folder_kept) {
    file.reset();
  } else {
    folder_keepers_.push_back(std::move(file));
  }
  pending_.push_back({nullptr, folder, std::move(done), true});
}

void OutputBatch::Flush() {
  if (pending_.empty()) {
    return;
  }
  std::vector<Pending> group;
  group.swap(pending_);
  std::vector<std::unique_ptr<OutputFile>> keepers;
  keepers.swap(folder_keepers_);
  std::vector<std::error_code> errors(group.size());
  std::vector<bool> named(group.size());

  // The group's files by the folder each went into (not by path: a folder may have been moved
  // and another put at its path since).
  struct Folder {
    FileId id;
    std::vector<std::size_t> files;
    OutputFile* syncer = nullptr;  // an open file in it, through which it is synced
  };
  std::vector<Folder> folders;
  std::size_t unnamed = 0;
  for (std::size_t i = 0; i < group.size(); ++i) {
    named[i] = group[i].named;
    unnamed += !named[i];
    const FileId id = group[i].folder;
    const auto found =
        std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
    Folder& folder = found == folders.end() ? folders.emplace_back(Folder{id, {}}) : *found;
    folder.files.push_back(i);
    if (!folder.syncer && group[i].file) {
      folder.syncer = group[i].file.get();
    }
  }
  for (Folder& folder : folders) {
    for (const auto& kept : keepers) {
      if (!folder.syncer && kept->FolderId() == folder.id) {
        folder.syncer = kept.get();
      }
    }
  }

  // The data first, all of it, so that no name can reach the disk before its file's bytes.
  for (const Folder& folder : folders) {
    const auto first_unnamed = std::find_if(folder.files.begin(), folder.files.end(),
                                            [&](std::size_t i) { return !named[i]; });
    if (first_unnamed == folder.files.end()) {
      continue;
    }
    const bool synced_together =
        unnamed > kSyncedOnTheirOwn && !group[*first_unnamed].file->SyncFileSystem();
    if (!synced_together) {  // small or failed: each file on its own says which one
      for (const std::size_t i : folder.files) {
        if (!named[i]) {
          errors[i] = group[i].file->Sync();
        }
      }
    }
  }

  for (std::size_t i = 0; i < group.size(); ++i) {
    if (!named[i] && !errors[i]) {
      errors[i] = group[i].file->TakeName();
      named[i] = !errors[i];
    }
  }
  // A folder's names are its files' alone: its sync's error is theirs, and no other's. They keep
  // their names all the same.
  for (const Folder& folder : folders) {
    const bool any_named = std::any_of(folder.files.begin(), folder.files.end(),
                                       [&](std::size_t i) { return named[i]; });
    if (!any_named) {
      continue;
    }
    if (const auto error = folder.syncer->SyncDirectory()) {
      for (const std::size_t i : folder.files) {
        if (named[i]) {
          errors[i] = error;
        }
      }
    }
  }
  keepers.clear();
  for (std::size_t i = 0; i < group.size(); ++i) {
    group[i].file.reset();  // closed before the caller hears of it
    if (group[i].done) {
      group[i].done(errors[i], named[i]);
    }
  }
}

}  // namespace tolvane::disk
