#pragma once

// An in-memory disk for the packer: sources with chosen contents and faults, and outputs that
// record whether they were put in place, and in which order the disk was asked to do what.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "disk/file_system.h"

namespace fake {

struct Source {
  std::vector<std::uint8_t> bytes;
  stream_db::FileId id{1, 1};
  bool regular = true;
  std::optional<std::uint64_t> reported_size;   // what Size() says, when not bytes.size()
  std::optional<std::size_t> fail_reads_after;  // a read past this offset fails with EIO
  std::optional<std::string> stored_name;       // what the directory holds, if anything
  stream_db::FilePermissions permissions = 0644;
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
  bool has_sync_file_system = true;
  bool ignores_case = false;            // ExistingFileId finds an entry under any spelling
  std::optional<int> max_open_outputs;  // more at once fail with EMFILE
  int open_outputs = 0;
  int outputs_created = 0;
  int outputs_discarded = 0;
  // "create P", "sync P", "place P", "discard P", "sync file system D", "sync directory D".
  std::vector<std::string> events;

  std::error_code SyncFileSystem(const std::string& directory) override {
    if (!has_sync_file_system) {
      return std::make_error_code(std::errc::not_supported);
    }
    events.push_back("sync file system " + directory);
    return {};
  }
  std::error_code SyncDirectory(const std::string& directory) override {
    events.push_back("sync directory " + directory);
    return {};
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

  std::optional<stream_db::FileId> ExistingFileId(const std::string& path) override {
    for (const auto& [name, id] : existing) {
      if (name == path || (ignores_case && std::equal(name.begin(), name.end(), path.begin(),
                                                      path.end(), [](char a, char b) {
                                                        return std::tolower(a) == std::tolower(b);
                                                      }))) {
        return id;
      }
    }
    return std::nullopt;
  }

  std::unique_ptr<stream_db::OutputFile> CreateOutput(const std::string& path,
                                                      stream_db::ExistingEntry mode,
                                                      stream_db::FilePermissions permissions,
                                                      std::error_code& error) override {
    if (mode == stream_db::ExistingEntry::Keep && existing.count(path)) {
      error = std::make_error_code(std::errc::file_exists);
      return nullptr;
    }
    if (max_open_outputs && open_outputs == *max_open_outputs) {
      error = std::make_error_code(std::errc::too_many_files_open);
      return nullptr;
    }
    ++open_outputs;
    ++outputs_created;
    events.push_back("create " + path);
    permissions_asked[path] = permissions;
    return std::make_unique<OutputFile>(*this, path, mode);
  }

 private:
  class SourceFile : public stream_db::SourceFile {
   public:
    explicit SourceFile(const Source& source) : source_(source) {}
    stream_db::FileId Id() const override { return source_.id; }
    bool IsRegularFile() const override { return source_.regular; }
    stream_db::FilePermissions Permissions() const override { return source_.permissions; }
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
    OutputFile(FileSystem& disk, std::string path, stream_db::ExistingEntry mode)
        : disk_(disk),
          path_(std::move(path)),
          mode_(mode),
          id_{9, static_cast<std::uint64_t>(disk.outputs_created), 0} {}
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
    std::error_code PutInPlace() override {
      if (disk_.fail_place) {
        return std::make_error_code(std::errc::io_error);
      }
      if (mode_ == stream_db::ExistingEntry::Keep && disk_.existing.count(path_)) {
        return std::make_error_code(std::errc::file_exists);
      }
      disk_.events.push_back("place " + path_);
      disk_.committed[path_] = written_;
      disk_.existing[path_] = id_;
      committed_ = true;
      return {};
    }
    stream_db::FileId Id() const override { return id_; }

   private:
    FileSystem& disk_;
    std::string path_;
    stream_db::ExistingEntry mode_;
    stream_db::FileId id_;
    std::vector<std::uint8_t> written_;
    bool committed_ = false;
  };
};

}  // namespace fake
