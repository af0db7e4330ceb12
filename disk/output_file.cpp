#include "disk/output_file.h"

#include <algorithm>

#include "disk/path.h"

namespace stream_db {

OutputBatch::OutputBatch(FileSystem& file_system, std::size_t group_size)
    : file_system_(file_system), group_size_(std::max<std::size_t>(group_size, 1)) {}

OutputBatch::~OutputBatch() {
  Flush();
}

void OutputBatch::Add(std::unique_ptr<OutputFile> file, const std::string& path, Done done) {
  pending_.push_back({std::move(file), path, std::move(done)});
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

  std::vector<std::string> directories;
  for (const auto& pending : group) {
    const std::string directory = DirectoryOf(pending.path);
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(directory);
    }
  }

  // The data first, all of it, so that no name can reach the disk before its file's bytes.
  bool synced_together = group.size() > 1;
  if (synced_together) {
    for (const auto& directory : directories) {
      if (file_system_.SyncFileSystem(directory)) {
        synced_together = false;  // missing, or failed: each file on its own says which one
        break;
      }
    }
  }
  if (!synced_together) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      errors[i] = group[i].file->Sync();
    }
  }

  for (std::size_t i = 0; i < group.size(); ++i) {
    if (!errors[i]) {
      errors[i] = group[i].file->PutInPlace();
    }
  }
  for (const auto& directory : directories) {
    if (const auto error = file_system_.SyncDirectory(directory)) {
      for (std::size_t i = 0; i < group.size(); ++i) {
        if (!errors[i] && DirectoryOf(group[i].path) == directory) {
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
