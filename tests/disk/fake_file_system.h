#pragma once

// The one fake disk of the tests. In memory: sources with chosen contents, and outputs that record
// whether they were put in place, and in which order the disk was asked to do what. Over another
// disk (the machine's own), where only a real disk shows what a test looks for: a folder, a
// read-only file, what a dropped file leaves. Either way any call can be made to fail (Fault).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "disk/file_system.h"
#include "disk/letter_case.h"
#include "disk/path.h"
#include "disk/stored_name.h"

namespace fake {

// Each call of the disk's interfaces, as a fault names it.
enum class Call {
  // FileSystem
  OpenSource,
  StoredName,
  FoldsLetterCase,
  CreateOutput,
  FolderWriteError,
  IsFolder,
  EntryExists,
  ListFolder,
  SameFile,
  WorkingFolder,
  DropsSyncs,
  // SourceFile: ReadInto and ReadAt alike
  Read,
  ChangeSinceOpened,
  // OutputFile: writing, then the steps of a commit
  Write,
  Sync,
  SyncFileSystem,
  PutInPlace,
  SyncDirectory,
};

// A call that fails. A call that returns an error returns `error`; a query answers as the real
// disk does when it cannot tell: IsFolder, EntryExists, SameFile, FoldsLetterCase and DropsSyncs
// false, StoredName nothing, WorkingFolder ".".
struct Fault {
  Call call;
  std::error_code error = std::make_error_code(std::errc::io_error);
  // Only the calls about this path: the file's (either of SameFile's), or the folder's for the
  // folder queries, FoldsLetterCase, SyncFileSystem and SyncDirectory. None: every call.
  std::optional<std::string> path = std::nullopt;
  // Read and Write: only those that would reach past this many bytes of the file. A Read fault
  // with no error ends the file there instead, as if it shrank.
  std::optional<std::uint64_t> past_byte = std::nullopt;
};

// A disk that takes `bytes` of each output, and is full past them.
inline Fault DiskFullPast(std::uint64_t bytes) {
  return {.call = Call::Write,
          .error = std::make_error_code(std::errc::no_space_on_device),
          .past_byte = bytes};
}

struct Source {
  std::vector<std::uint8_t> bytes;
  tolvane::disk::FileId id{1, 1};
  bool regular = true;
  std::optional<std::uint64_t> reported_size =
      std::nullopt;                                       // what Size() says, when not bytes.size()
  std::optional<std::string> stored_name = std::nullopt;  // what the directory holds, if anything
  tolvane::disk::FilePermissions permissions = 0644;
};

// How the fake disk's folders take letter case.
enum class LetterCase {
  Sensitive,             // each spelling is a name of its own (ext4, NTFS through ntfs-3g)
  Blind,                 // every spelling leads to one entry, of one inode number
  BlindInodePerSpelling  // as FUSE FAT and exFAT: one entry, but each spelling its own number
};

class FileSystem : public tolvane::disk::FileSystem {
 public:
  // In memory.
  FileSystem() = default;
  // Over `below`, which answers every call that does not fail. The members that describe the
  // in-memory disk are unused then, and of an output's calls only Write can fail: the steps of a
  // commit belong to the real output alone.
  explicit FileSystem(std::unique_ptr<tolvane::disk::FileSystem> below)
      : below_(std::move(below)) {}

  std::vector<Fault> faults;

  // The fault chosen for `call` about `path`, if any, for a call that would end at `end` bytes.
  const Fault* FaultAt(Call call, std::string_view path = {}, std::uint64_t end = 0) const {
    for (const Fault& fault : faults) {
      if (fault.call == call && (!fault.path || *fault.path == path) &&
          (!fault.past_byte || end > *fault.past_byte)) {
        return &fault;
      }
    }
    return nullptr;
  }

  std::map<std::string, Source> sources;
  std::map<std::string, std::vector<std::uint8_t>> committed;               // outputs put in place
  std::map<std::string, tolvane::disk::FileId> existing;                    // entries on the disk
  std::map<std::string, tolvane::disk::FilePermissions> permissions_asked;  // by CreateOutput
  bool has_sync_file_system = true;   // false: each output is synced on its own (FUSE)
  std::set<std::string> drops_syncs;  // folders whose file system passes no sync on (fusefat)
  bool in_memory_only = false;        // as tmpfs: what OutputFile::InMemoryOnly says
  LetterCase letter_case = LetterCase::Sensitive;
  int case_probes = 0;                  // FoldsLetterCase calls
  std::optional<int> max_open_outputs;  // more at once fail with EMFILE
  std::size_t limit_leaves = 1 << 20;   // what MaxOpenOutputs says
  int open_outputs = 0;
  int outputs_created = 0;
  int outputs_discarded = 0;
  int outputs_refused_for_the_limit = 0;
  std::set<std::string> folders{""};  // "" is the working folder
  // A folder's identity, by path: a new one stands for another folder moved to that path.
  std::map<std::string, std::uint64_t> folder_ids;
  // "create P", "sync P", "place P", "discard P", "sync file system D", "sync directory D".
  std::vector<std::string> events;
  std::vector<std::uint64_t> folders_synced;  // the identity of each folder SyncDirectory synced

  bool FoldsLetterCase(const std::string& directory, const std::string& present_name) override {
    ++case_probes;
    if (FaultAt(Call::FoldsLetterCase, directory)) {
      return false;
    }
    if (below_) {
      return below_->FoldsLetterCase(directory, present_name);
    }
    Directories directories(*this);
    return tolvane::disk::FolderFoldsLetterCase(directories, directory, present_name);
  }

  std::size_t MaxOpenOutputs() override { return below_ ? below_->MaxOpenOutputs() : limit_leaves; }

  std::error_code FolderWriteError(const std::string& folder) override {
    if (const Fault* fault = FaultAt(Call::FolderWriteError, folder)) {
      return fault->error;
    }
    if (below_) {
      return below_->FolderWriteError(folder);
    }
    return folders.count(folder) ? std::error_code{}
                                 : std::make_error_code(std::errc::no_such_file_or_directory);
  }
  bool IsFolder(const std::string& path) override {
    if (FaultAt(Call::IsFolder, path)) {
      return false;
    }
    return below_ ? below_->IsFolder(path) : folders.count(path) > 0;
  }
  bool EntryExists(const std::string& path) override {
    if (FaultAt(Call::EntryExists, path)) {
      return false;
    }
    if (below_) {
      return below_->EntryExists(path);
    }
    return EntryAt(path) || sources.count(path) || folders.count(path);
  }
  // In memory: the entries in `folder`, in the order of their names.
  std::vector<std::string> ListFolder(const std::string& folder, std::error_code& error) override {
    if (const Fault* fault = FaultAt(Call::ListFolder, folder)) {
      error = fault->error;
      return {};
    }
    if (below_) {
      return below_->ListFolder(folder, error);
    }
    error.clear();
    const std::string here = tolvane::disk::DirectoryOf(tolvane::disk::JoinPath(folder, "x"));
    std::vector<std::string> names;
    for (const auto& entry : existing) {
      if (tolvane::disk::DirectoryOf(entry.first) == here) {
        names.emplace_back(tolvane::disk::LastPathComponent(entry.first));
      }
    }
    return names;
  }
  // In memory: sources of one identity, or the same entry under any spelling the folder takes.
  bool SameFile(const std::string& a, const std::string& b) override {
    if (FaultAt(Call::SameFile, a) || FaultAt(Call::SameFile, b)) {
      return false;
    }
    if (below_) {
      return below_->SameFile(a, b);
    }
    const auto id_of = [this](const std::string& path) -> std::optional<tolvane::disk::FileId> {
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
  std::string WorkingFolder() override {
    if (FaultAt(Call::WorkingFolder)) {
      return ".";
    }
    return below_ ? below_->WorkingFolder() : "/fake";
  }
  bool DropsSyncs(const std::string& folder) override {
    if (FaultAt(Call::DropsSyncs, folder)) {
      return false;
    }
    return below_ ? below_->DropsSyncs(folder) : drops_syncs.count(folder) > 0;
  }

  // The entry `path` leads to, under the spelling it has on the disk.
  const std::string* EntryAt(const std::string& path) const {
    for (const auto& entry : existing) {
      if (entry.first == path ||
          (letter_case != LetterCase::Sensitive &&
           tolvane::disk::FoldLetterCase(entry.first) == tolvane::disk::FoldLetterCase(path))) {
        return &entry.first;
      }
    }
    return nullptr;
  }

  std::unique_ptr<tolvane::disk::SourceFile> OpenSource(const std::string& path,
                                                        std::error_code& error) override {
    if (const Fault* fault = FaultAt(Call::OpenSource, path)) {
      error = fault->error;
      return nullptr;
    }
    if (below_) {
      auto source = below_->OpenSource(path, error);
      return source ? std::make_unique<SourceBelow>(*this, path, std::move(source)) : nullptr;
    }
    const auto found = sources.find(path);
    if (found == sources.end()) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
      return nullptr;
    }
    return std::make_unique<SourceFile>(*this, path, found->second);
  }

  std::optional<std::string> StoredName(const std::string& path,
                                        const tolvane::disk::SourceFile& source) override {
    if (FaultAt(Call::StoredName, path)) {
      return std::nullopt;
    }
    if (below_) {
      return below_->StoredName(path, *static_cast<const SourceBelow&>(source).below);
    }
    return sources.at(path).stored_name;
  }

  std::unique_ptr<tolvane::disk::OutputFile> CreateOutput(
      const std::string& path, tolvane::disk::ExistingEntry mode,
      tolvane::disk::FilePermissions permissions, std::error_code& error) override {
    if (const Fault* fault = FaultAt(Call::CreateOutput, path)) {
      error = fault->error;
      return nullptr;
    }
    if (below_) {
      return CreateOutputBelow(path, mode, permissions, error);
    }
    if (mode == tolvane::disk::ExistingEntry::Keep && EntryAt(path)) {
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
    const std::string folder = tolvane::disk::DirectoryOf(path);
    const std::uint64_t folder_id =
        folder_ids.try_emplace(folder, folder_ids.size() + 1).first->second;
    return std::make_unique<OutputFile>(*this, path, mode, folder_id);
  }

 private:
  // The disk's entries as a folder answers for them, for the letter-case probe.
  class Directories : public tolvane::disk::DirectoryAccess {
   public:
    explicit Directories(const FileSystem& disk) : disk_(disk) {}
    std::optional<tolvane::disk::NameStatus> Status(const std::string& directory,
                                                    const std::string& name) override {
      const std::string* entry = disk_.EntryAt(tolvane::disk::JoinPath(directory, name));
      if (!entry) {
        return std::nullopt;
      }
      tolvane::disk::FileId id = disk_.existing.at(*entry);
      if (disk_.letter_case == LetterCase::BlindInodePerSpelling &&
          name != tolvane::disk::LastPathComponent(*entry)) {
        id.index_high = std::hash<std::string>()(name) | 1;
      }
      const auto bytes = disk_.committed.find(*entry);
      return tolvane::disk::NameStatus{id,
                                       bytes == disk_.committed.end() ? 0 : bytes->second.size(),
                                       static_cast<std::int64_t>(disk_.existing.at(*entry).index)};
    }
    std::optional<std::vector<tolvane::disk::ListedName>> List(const std::string&) override {
      return std::nullopt;
    }

   private:
    const FileSystem& disk_;
  };

  // How many of the `count` bytes at `offset` of `path` a read gives: none when a fault fails it
  // (then `error` is set), fewer where a fault ends the file.
  std::size_t ReadableBytes(std::string_view path, std::uint64_t offset, std::size_t count,
                            std::error_code& error) const {
    const Fault* fault = FaultAt(Call::Read, path, offset + count);
    if (!fault) {
      return count;
    }
    if (fault->error) {
      error = fault->error;
      return 0;
    }
    const std::uint64_t end = fault->past_byte.value_or(0);
    return end > offset ? static_cast<std::size_t>(end - offset) : 0;
  }

  std::error_code ChangeAt(std::string_view path, std::error_code otherwise) const {
    const Fault* fault = FaultAt(Call::ChangeSinceOpened, path);
    return fault ? fault->error : otherwise;
  }

  class SourceFile : public tolvane::disk::SourceFile {
   public:
    SourceFile(const FileSystem& disk, std::string path, const Source& source)
        : disk_(disk), path_(std::move(path)), source_(source) {}
    tolvane::disk::FileId Id() const override { return source_.id; }
    bool IsRegularFile() const override { return source_.regular; }
    tolvane::disk::FilePermissions Permissions() const override { return source_.permissions; }
    std::error_code ChangeSinceOpened() const override { return disk_.ChangeAt(path_, {}); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out,
                       std::error_code& error) override {
      // Compared in 64 bits: a 32-bit size_t would cut a far offset down to one within the file.
      const auto start =
          static_cast<std::size_t>(std::min<std::uint64_t>(offset, source_.bytes.size()));
      std::size_t count = std::min(out.size(), source_.bytes.size() - start);
      count = disk_.ReadableBytes(path_, start, count, error);
      if (error) {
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
        count = disk_.ReadableBytes(path_, position_, count, error);
        if (error) {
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
    const FileSystem& disk_;
    std::string path_;
    const Source& source_;
    std::size_t position_ = 0;
  };

  // A source of the disk below, read as far as the faults let it.
  struct SourceBelow : tolvane::disk::SourceFile {
    SourceBelow(const FileSystem& owner, std::string source_path,
                std::unique_ptr<tolvane::disk::SourceFile> source)
        : disk(owner), path(std::move(source_path)), below(std::move(source)) {}
    tolvane::disk::FileId Id() const override { return below->Id(); }
    bool IsRegularFile() const override { return below->IsRegularFile(); }
    bool IsFolder() const override { return below->IsFolder(); }
    std::uint64_t Size() const override { return below->Size(); }
    tolvane::disk::FilePermissions Permissions() const override { return below->Permissions(); }
    std::error_code ChangeSinceOpened() const override {
      return disk.ChangeAt(path, below->ChangeSinceOpened());
    }
    std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                         std::error_code& error) override {
      std::size_t wanted = 0;
      for (const auto& buffer : buffers) {
        wanted += buffer.size();
      }
      std::size_t readable = disk.ReadableBytes(path, position, wanted, error);
      if (error) {
        return 0;
      }
      std::vector<std::span<std::byte>> allowed;
      for (const auto& buffer : buffers) {
        allowed.push_back(buffer.first(std::min(buffer.size(), readable)));
        readable -= allowed.back().size();
      }
      const std::size_t count = below->ReadInto(allowed, error);
      position += count;
      return count;
    }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out,
                       std::error_code& error) override {
      const std::size_t readable = disk.ReadableBytes(path, offset, out.size(), error);
      return error ? 0 : below->ReadAt(offset, out.first(readable), error);
    }
    const FileSystem& disk;
    std::string path;
    std::unique_ptr<tolvane::disk::SourceFile> below;
    std::uint64_t position = 0;
  };

  std::unique_ptr<tolvane::disk::OutputFile> CreateOutputBelow(
      const std::string& path, tolvane::disk::ExistingEntry mode,
      tolvane::disk::FilePermissions permissions, std::error_code& error) {
    for (const Fault& fault : faults) {
      if (fault.call >= Call::Sync) {
        throw std::logic_error("a commit's steps fail on the in-memory disk alone");
      }
    }
    auto output = below_->CreateOutput(path, mode, permissions, error);
    if (output && FaultAt(Call::Write, path, std::numeric_limits<std::uint64_t>::max())) {
      return std::make_unique<UnwritableOutput>(*this, path, std::move(output));
    }
    return output;
  }

  // An output of the disk below whose writes fail (from the fault's byte on): a writer then drops
  // the file, which never gets to its commit (whose steps fail too, should one try). The real
  // output is held so that dropping it is the real drop.
  struct UnwritableOutput : tolvane::disk::OutputFile {
    UnwritableOutput(const FileSystem& owner, std::string output_path,
                     std::unique_ptr<tolvane::disk::OutputFile> output)
        : disk(owner), path(std::move(output_path)), below(std::move(output)) {}
    std::error_code Write(std::span<const std::byte> bytes) override {
      if (const Fault* fault = disk.FaultAt(Call::Write, path, written + bytes.size())) {
        return failed = fault->error;
      }
      written += bytes.size();
      return below->Write(bytes);
    }
    std::error_code Sync() override { return Failed(); }
    std::error_code SyncFileSystem() override { return Failed(); }
    std::error_code PutInPlace() override { return Failed(); }
    std::error_code SyncDirectory() override { return Failed(); }
    tolvane::disk::FileId FolderId() const override { return {}; }
    std::error_code Failed() const {
      return failed ? failed : std::make_error_code(std::errc::operation_not_supported);
    }
    const FileSystem& disk;
    std::string path;
    std::unique_ptr<tolvane::disk::OutputFile> below;
    std::uint64_t written = 0;
    std::error_code failed;
  };

  class OutputFile : public tolvane::disk::OutputFile {
   public:
    OutputFile(FileSystem& disk, std::string path, tolvane::disk::ExistingEntry mode,
               std::uint64_t folder_id)
        : disk_(disk),
          path_(std::move(path)),
          folder_(tolvane::disk::DirectoryOf(path_)),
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
      if (const Fault* fault = disk_.FaultAt(Call::Write, path_, written_.size() + bytes.size())) {
        return fault->error;
      }
      for (auto b : bytes) {
        written_.push_back(std::to_integer<std::uint8_t>(b));
      }
      return {};
    }
    std::error_code Sync() override {
      if (const Fault* fault = disk_.FaultAt(Call::Sync, path_)) {
        return fault->error;
      }
      disk_.events.push_back("sync " + path_);
      return {};
    }
    std::error_code SyncFileSystem() override {
      if (!disk_.has_sync_file_system) {
        return std::make_error_code(std::errc::not_supported);
      }
      if (const Fault* fault = disk_.FaultAt(Call::SyncFileSystem, folder_)) {
        return fault->error;
      }
      disk_.events.push_back("sync file system " + folder_);
      return {};
    }
    std::error_code PutInPlace() override {
      if (const Fault* fault = disk_.FaultAt(Call::PutInPlace, path_)) {
        return fault->error;
      }
      const std::string* entry = disk_.EntryAt(path_);
      if (mode_ == tolvane::disk::ExistingEntry::Keep && entry) {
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
      if (const Fault* fault = disk_.FaultAt(Call::SyncDirectory, folder_)) {
        return fault->error;
      }
      disk_.events.push_back("sync directory " + folder_);
      disk_.folders_synced.push_back(folder_id_);
      return {};
    }
    tolvane::disk::FileId FolderId() const override { return {7, folder_id_, 0}; }
    bool InMemoryOnly() const override { return disk_.in_memory_only; }
    bool SyncedOnItsOwn() const override { return !disk_.has_sync_file_system; }

   private:
    FileSystem& disk_;
    std::string path_;
    std::string folder_;
    tolvane::disk::ExistingEntry mode_;
    tolvane::disk::FileId id_;
    std::uint64_t folder_id_;
    std::vector<std::uint8_t> written_;
    bool committed_ = false;
  };

  std::unique_ptr<tolvane::disk::FileSystem> below_;
};

}  // namespace fake
