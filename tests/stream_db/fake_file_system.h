/*
 * Stands in for the disk with plain maps that a test fills before a run and inspects after it.
 * Opening a source hands out a reader with its own position over the stored bytes. Creating an
 * output hands out a writer that gathers bytes privately and reaches `committed` only through
 * Commit. Readers and writers hold references into the disk, so the disk must outlive them. Faults
 * are optional limits and flags, looked at when the read, write or commit happens.
 */
#pragma once

// An in-memory disk for the packer: sources with chosen contents and faults, and outputs that
// record whether they were committed.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stream_db/file_system.h"

namespace fake {

struct Source {
  std::vector<std::uint8_t> bytes;
  // Sources share this id until a test sets another, so a test about file identity must give them
  // distinct ones.
  stream_db::FileId id{1, 1};
  bool regular = true;
  std::optional<std::uint64_t> reported_size;   // what Size() says, when not bytes.size()
  std::optional<std::size_t> fail_reads_after;  // a read past this offset fails with EIO
  std::optional<std::string> stored_name;       // what the directory holds, if anything
};

class FileSystem : public stream_db::FileSystem {
 public:
  std::map<std::string, Source> sources;
  std::map<std::string, std::vector<std::uint8_t>> committed;  // outputs put in place
  std::map<std::string, stream_db::FileId> existing;           // files already on the disk
  std::optional<std::size_t> fail_writes_after;                // bytes the disk takes
  bool fail_commit = false;
  int outputs_created = 0;
  int outputs_discarded = 0;

  std::unique_ptr<stream_db::SourceFile> OpenSource(const std::string& path,
                                                    std::error_code& error) override {
    // The reader refers to the map's own entry. A std::map keeps its entries in place when others
    // are added, but erasing this one would leave an open reader dangling.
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
    // Looks in `existing` alone: a committed output is not found here unless the test enters it
    // too.
    const auto found = existing.find(path);
    if (found == existing.end()) {
      return std::nullopt;
    }
    return found->second;
  }

  std::unique_ptr<stream_db::OutputFile> CreateOutput(const std::string& path,
                                                      std::error_code&) override {
    ++outputs_created;
    return std::make_unique<OutputFile>(*this, path);
  }

 private:
  class SourceFile : public stream_db::SourceFile {
   public:
    explicit SourceFile(const Source& source) : source_(source) {}
    stream_db::FileId Id() const override { return source_.id; }
    bool IsRegularFile() const override { return source_.regular; }
    std::uint64_t Size() const override {
      return source_.reported_size.value_or(source_.bytes.size());
    }
    std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                         std::error_code& error) override {
      std::size_t total = 0;
      for (const auto& buffer : buffers) {
        std::size_t count = std::min(buffer.size(), source_.bytes.size() - position_);
        // The limit is tested for each buffer before copying. With a limit of 5000 and two buffers
        // of 4096, the first is filled, the second would end at 8192 and fails untouched, and 4096
        // is returned with the error.
        if (source_.fail_reads_after && position_ + count > *source_.fail_reads_after) {
          error = std::make_error_code(std::errc::io_error);
          return total;
        }
        std::copy_n(reinterpret_cast<const std::byte*>(source_.bytes.data()) + position_, count,
                    buffer.data());
        position_ += count;
        total += count;
        // A buffer left partly filled means the end of the data, so the later buffers are not
        // touched.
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
    OutputFile(FileSystem& disk, std::string path) : disk_(disk), path_(std::move(path)) {}
    ~OutputFile() override {
      // Destruction without a successful Commit counts as a discard, which includes an output
      // whose Commit failed.
      if (!committed_) {
        ++disk_.outputs_discarded;
      }
    }
    std::error_code Write(std::span<const std::byte> bytes) override {
      // A write that would cross the limit is refused whole. With a limit of 100 and 60 bytes
      // held, 40 more are taken but 41 are not.
      if (disk_.fail_writes_after && written_.size() + bytes.size() > *disk_.fail_writes_after) {
        return std::make_error_code(std::errc::no_space_on_device);
      }
      for (auto b : bytes) {
        written_.push_back(std::to_integer<std::uint8_t>(b));
      }
      return {};
    }
    std::error_code Commit() override {
      if (disk_.fail_commit) {
        return std::make_error_code(std::errc::io_error);
      }
      disk_.committed[path_] = written_;
      committed_ = true;
      return {};
    }

   private:
    FileSystem& disk_;
    std::string path_;
    std::vector<std::uint8_t> written_;
    bool committed_ = false;
  };
};

}  // namespace fake
