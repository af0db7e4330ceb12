#pragma once

// An in-memory disk for the packer: sources with chosen contents and faults, and outputs that
// record whether they were put in place, and in which order the disk was asked to do what.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disk/file_system.h"
#include "disk/letter_case.h"
#include "disk/path.h"
#include "disk/stored_name.h"

namespace fake {

struct Source {
  std::vector<std::uint8_t> bytes;
  stream_db::FileId id{1, 1};
  bool regular = true;
  std::optional<std::uint64_t> reported_size;   // what Size() says, when not bytes.size()
  std::optional<std::size_t> fail_reads_after;  // a read past this offset fails with EIO
  std::optional<std::string> stored_name;       // what the directory holds, if anything
  stream_db::FilePermissions permissions = 0644;
  // What ChangeSinceOpened says once it is read: as if it were rewritten (at its own size) or
  // renamed while it was read.
  std::error_code change_since_opened = {};
};

// How the fake disk's folders take letter case.
enum class LetterCase {
  Sensitive,             // each spelling is a name of its own (ext4, NTFS through ntfs-3g)
  Blind,                 // every spelling leads to one entry, of one inode number
  BlindInodePerSpelling  // as FUSE FAT and exFAT: one entry, but each spelling its own number
};

class FileSystem : public stream_db::FileSystem {
 public:
  std::map<std::string, Source> sources;
  std::map<std::string, std::vector<std::uint8_t>> committed;           // outputs put in place
  std::map<std::string, stream_db::FileId> existing;                    // entries on the disk
  std::map<std::string, stream_db::FilePermissions> permissions_asked;  // by CreateOutput
  std::optional<std::size_t> fail_writes_after;                         // bytes the disk takes
  bool fail_sync = false;
  bool fail_place = false;
  bool has_sync_file_system = true;       // false: each output is synced on its own (FUSE)
  std::set<std::string> drops_syncs;      // folders whose file system passes no sync on (fusefat)
  bool in_memory_only = false;            // as tmpfs: what OutputFile::InMemoryOnly says
  std::error_code fail_sync_file_system;  // what SyncFileSystem gives
  std::map<std::string, std::error_code> fail_sync_folder;  // what SyncDirectory gives, by folder
  LetterCase letter_case = LetterCase::Sensitive;
  int case_probes = 0;                  // FoldsLetterCase calls
  std::optional<int> max_open_outputs;  // more at once fail with EMFILE
  std::size_t limit_leaves = 1 << 20;   // what MaxOpenOutputs says
  int open_outputs = 0;
  int outputs_created = 0;
  int outputs_discarded = 0;
  int outputs_refused_for_the_limit = 0;
  std::set<std::string> folders{""};                           // "" is the working folder
  std::map<std::string, std::error_code> folder_write_errors;  // what FolderWriteError gives
  std::map<std::string, std::error_code> list_errors;          // what ListFolder fails with
  // A folder's identity, by path: a new one stands for another folder moved to that path.
  std::map<std::string, std::uint64_t> folder_ids;
  // "create P", "sync P", "place P", "discard P", "sync file system D", "sync directory D".
  std::vector<std::string> events;
  std::vector<std::uint64_t> folders_synced;  // the identity of each folder SyncDirectory synced

  bool FoldsLetterCase(const std::string& directory, const std::string& present_name) override {
    ++case_probes;
    Directories directories(*this);
    return stream_db::FolderFoldsLetterCase(directories, directory, present_name);
  }

  std::size_t MaxOpenOutputs() override { return limit_leaves; }

  std::error_code FolderWriteError(const std::string& folder) override {
    if (const auto fault = folder_write_errors.find(folder); fault != folder_write_errors.end()) {
      return fault->second;
    }
    return folders.count(folder) ? std::error_code{}
                                 : std::make_error_code(std::errc::no_such_file_or_directory);
  }
  bool IsFolder(const std::string& path) override { return folders.count(path) > 0; }
  bool EntryExists(const std::string& path) override {
    return EntryAt(path) || sources.count(path) || folders.count(path);
  }
  // The entries and sources in `folder`, in the order of their names.
  std::vector<std::string> ListFolder(const std::string& folder, std::error_code& error) override {
    if (const auto fault = list_errors.find(folder); fault != list_errors.end()) {
      error = fault->second;
      return {};
    }
    error.clear();
    const std::string here = stream_db::DirectoryOf(stream_db::JoinPath(folder, "x"));
    std::vector<std::string> names;
    for (const auto& entry : existing) {
      if (stream_db::DirectoryOf(entry.first) == here) {
        names.emplace_back(stream_db::LastPathComponent(entry.first));
      }
    }
    return names;
  }
  // Sources of one identity, or the same entry under any spelling the folder takes for it.
  bool SameFile(const std::string& a, const std::string& b) override {
    const auto id_of = [this](const std::string& path) -> std::optional<stream_db::FileId> {
      if (const auto source = sources.find(path); source != sources.end()) {
        return source->second.id;
      }
      if (const std::string* entry = EntryAt(path)) {
        return existing.at(*entry);
      }
      return std::nullopt;
    };
    const auto id_a = id_of(a), id_b = id_of(b);
    return id_a && id_b && *id_a == *id_b;
  }
  std::string WorkingFolder() override { return "/fake"; }
  bool DropsSyncs(const std::string& folder) override { return drops_syncs.count(folder) > 0; }

  // The entry `path` leads to, under the spelling it has on the disk.
  const std::string* EntryAt(const std::string& path) const {
    for (const auto& entry : existing) {
      if (entry.first == path ||
          (letter_case != LetterCase::Sensitive &&
           stream_db::FoldLetterCase(entry.first) == stream_db::FoldLetterCase(path))) {
        return &entry.first;
      }
    }
    return nullptr;
  }

  std::unique_ptr<stream_db::SourceFile> OpenSource(const std::string& path,
                                                    std::error_code& error) override {
    const auto found = sources.find(path);
    if (found == sources.end()) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
      return nullptr;
    }
    return std::make_unique<SourceFile>(found->second);
  }

  std::optional<std::string> StoredName(const std::string& path,
                                        const stream_db::SourceFile&) override {
    return sources.at(path).stored_name;
  }

  std::unique_ptr<stream_db::OutputFile> CreateOutput(const std::string& path,
                                                      stream_db::ExistingEntry mode,
                                                      stream_db::FilePermissions permissions,
                                                      std::error_code& error) override {
    if (mode == stream_db::ExistingEntry::Keep && EntryAt(path)) {
      error = std::make_error_code(std::errc::file_exists);
      return nullptr;
    }
    if (max_open_outputs && open_outputs == *max_open_outputs) {
      ++outputs_refused_for_the_limit;
      error = std::make_error_code(std::errc::too_many_files_open);
      return nullptr;
    }
    ++open_outputs;
    ++outputs_created;
    events.push_back("create " + path);
    permissions_asked[path] = permissions;
    const std::string folder = stream_db::DirectoryOf(path);
    const std::uint64_t folder_id =
        folder_ids.try_emplace(folder, folder_ids.size() + 1).first->second;
    return std::make_unique<OutputFile>(*this, path, mode, folder_id);
  }

 private:
  // The disk's entries as a folder answers for them, for the letter-case probe.
  class Directories : public stream_db::DirectoryAccess {
   public:
    explicit Directories(const FileSystem& disk) : disk_(disk) {}
    std::optional<stream_db::NameStatus> Status(const std::string& directory,
                                                const std::string& name) override {
      const std::string* entry = disk_.EntryAt(stream_db::JoinPath(directory, name));
      if (!entry) {
        return std::nullopt;
      }
      stream_db::FileId id = disk_.existing.at(*entry);
      if (disk_.letter_case == LetterCase::BlindInodePerSpelling &&
          name != stream_db::LastPathComponent(*entry)) {
        id.index_high = std::hash<std::string>()(name) | 1;
      }
      const auto bytes = disk_.committed.find(*entry);
      return stream_db::NameStatus{id, bytes == disk_.committed.end() ? 0 : bytes->second.size(),
                                   static_cast<std::int64_t>(disk_.existing.at(*entry).index)};
    }
    std::optional<std::vector<stream_db::ListedName>> List(const std::string&) override {
      return std::nullopt;
    }

   private:
    const FileSystem& disk_;
  };

  class SourceFile : public stream_db::SourceFile {
   public:
    explicit SourceFile(const Source& source) : source_(source) {}
    stream_db::FileId Id() const override { return source_.id; }
    bool IsRegularFile() const override { return source_.regular; }
    stream_db::FilePermissions Permissions() const override { return source_.permissions; }
    std::error_code ChangeSinceOpened() const override { return source_.change_since_opened; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out,
                       std::error_code& error) override {
      // Compared in 64 bits: a 32-bit size_t would cut a far offset down to one within the file.
      const auto start =
          static_cast<std::size_t>(std::min<std::uint64_t>(offset, source_.bytes.size()));
      const std::size_t count = std::min(out.size(), source_.bytes.size() - start);
      if (source_.fail_reads_after && start + count > *source_.fail_reads_after) {
        error = std::make_error_code(std::errc::io_error);
        return 0;
      }
      std::copy_n(reinterpret_cast<const std::byte*>(source_.bytes.data()) + start, count,
                  out.data());
      return count;
    }
    std::uint64_t Size() const override {
      return source_.reported_size.value_or(source_.bytes.size());
    }
    std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                         std::error_code& error) override {
      std::size_t total = 0;
      for (const auto& buffer : buffers) {
        std::size_t count = std::min(buffer.size(), source_.bytes.size() - position_);
        if (source_.fail_reads_after && position_ + count > *source_.fail_reads_after) {
          error = std::make_error_code(std::errc::io_error);
          return total;
        }
        std::copy_n(reinterpret_cast<const std::byte*>(source_.bytes.data()) + position_, count,
                    buffer.data());
        position_ += count;
        total += count;
        if (count < buffer.size()) {
          break;
        }
      }
      return total;
    }

   private:
    const Source& source_;
    std::size_t position_ = 0;
  };

  class OutputFile : public stream_db::OutputFile {
   public:
    OutputFile(FileSystem& disk, std::string path, stream_db::ExistingEntry mode,
               std::uint64_t folder_id)
        : disk_(disk),
          path_(std::move(path)),
          folder_(stream_db::DirectoryOf(path_)),
          mode_(mode),
          id_{9, static_cast<std::uint64_t>(disk.outputs_created), 0},
          folder_id_(folder_id) {}
    ~OutputFile() override {
      --disk_.open_outputs;
      if (!committed_) {
        ++disk_.outputs_discarded;
        disk_.events.push_back("discard " + path_);
      }
    }
    std::error_code Write(std::span<const std::byte> bytes) override {
      if (disk_.fail_writes_after && written_.size() + bytes.size() > *disk_.fail_writes_after) {
        return std::make_error_code(std::errc::no_space_on_device);
      }
      for (auto b : bytes) {
        written_.push_back(std::to_integer<std::uint8_t>(b));
      }
      return {};
    }
    std::error_code Sync() override {
      if (disk_.fail_sync) {
        return std::make_error_code(std::errc::io_error);
      }
      disk_.events.push_back("sync " + path_);
      return {};
    }
    std::error_code SyncFileSystem() override {
      if (!disk_.has_sync_file_system) {
        return std::make_error_code(std::errc::not_supported);
      }
      if (disk_.fail_sync_file_system) {
        return disk_.fail_sync_file_system;
      }
      disk_.events.push_back("sync file system " + folder_);
      return {};
    }
    std::error_code PutInPlace() override {
      if (disk_.fail_place) {
        return std::make_error_code(std::errc::io_error);
      }
      const std::string* entry = disk_.EntryAt(path_);
      if (mode_ == stream_db::ExistingEntry::Keep && entry) {
        return std::make_error_code(std::errc::file_exists);
      }
      if (entry) {  // replaced, under whatever spelling it had
        const std::string old = *entry;
        disk_.existing.erase(old);
        disk_.committed.erase(old);
      }
      disk_.events.push_back("place " + path_);
      disk_.committed[path_] = written_;
      disk_.existing[path_] = id_;
      committed_ = true;
      return {};
    }
    std::error_code SyncDirectory() override {
      if (const auto fault = disk_.fail_sync_folder.find(folder_);
          fault != disk_.fail_sync_folder.end()) {
        return fault->second;
      }
      disk_.events.push_back("sync directory " + folder_);
      disk_.folders_synced.push_back(folder_id_);
      return {};
    }
    stream_db::FileId FolderId() const override { return {7, folder_id_, 0}; }
    bool InMemoryOnly() const override { return disk_.in_memory_only; }
    bool SyncedOnItsOwn() const override { return !disk_.has_sync_file_system; }

   private:
    FileSystem& disk_;
    std::string path_;
    std::string folder_;
    stream_db::ExistingEntry mode_;
    stream_db::FileId id_;
    std::uint64_t folder_id_;
    std::vector<std::uint8_t> written_;
    bool committed_ = false;
  };
};

}  // namespace fake
