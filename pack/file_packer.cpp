#include "pack/file_packer.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <deque>
#include <optional>
#include <vector>

#include "disk/disk_error.h"
#include "disk/letter_case.h"
#include "disk/output_batch.h"
#include "disk/path.h"
#include "format/name_field.h"
#include "format/translation.h"
#include "pack/handheld_names.h"
#include "pack/name_index.h"
#include "pack/pack_error.h"
#include "pack/unique_id.h"

namespace tolvane::pack {
namespace {

// Blocks go out many at a time: one read fills a batch of blocks in place behind their headers
// and one write sends the batch, which runs at the speed of a plain copy. The buffer's size is
// fixed, whatever the size of the source.
constexpr std::size_t kBlocksPerBatch = 256;
constexpr std::size_t kBatchBufferSize = kBlocksPerBatch * format::kFullBlockSize;

class BatchWriter {
 public:
  // A small image needs no more than its own size (but room for one whole block, always). The
  // buffer is the run's, kept from image to image: a batch of small files allocates it once.
  BatchWriter(disk::OutputFile& output, std::uint64_t image_size, std::vector<std::byte>& buffer)
      : output_(output),
        buffer_(buffer),
        size_(static_cast<std::size_t>(
            std::clamp<std::uint64_t>(image_size, format::kFullBlockSize, kBatchBufferSize))) {
    if (buffer_.size() < size_) {
      buffer_.resize(size_);
    }
  }

  std::size_t Free() const { return size_ - used_; }

  // Room for `size` more bytes, flushing first when the buffer lacks it.
  std::byte* Reserve(std::size_t size, std::error_code& error) {
    if (Free() < size) {
      error = Flush();
    }
    std::byte* place = buffer_.data() + used_;
    used_ += size;
    return place;
  }

  std::error_code Flush() {
    if (used_ == 0) {
      return {};
    }
    const auto error = output_.Write(std::span(buffer_.data(), used_));
    used_ = 0;
    return error;
  }

 private:
  disk::OutputFile& output_;
  std::vector<std::byte>& buffer_;
  std::size_t size_;  // of the buffer, what this image uses
  std::size_t used_ = 0;
};

std::string UpToZero(const std::array<std::byte, format::kNameSize>& field) {
  const auto* bytes = reinterpret_cast<const char*>(field.data());
  return std::string(bytes, std::find(bytes, bytes + field.size(), '\0'));
}

PackOutcome Fail(PackResult result, std::error_code error, std::string output_path = {}) {
  PackOutcome outcome;
  outcome.result = result;
  outcome.error = error;
  outcome.output_path = std::move(output_path);
  return outcome;
}

// Writes the image of a source of `size` bytes, reading its data as it goes. The record list
// is written from the size measured before the copy, so the copy must find exactly that many
// bytes: a short read or bytes left over mean the file changed under us.
PackOutcome WriteImage(disk::SourceFile& source, std::uint64_t size,
                       const std::array<std::byte, format::kNameSize>& name_field,
                       std::uint32_t palm_time, disk::OutputFile& output,
                       const std::function<void(std::uint64_t)>& copied,
                       const std::function<bool()>& stop_requested,
                       std::vector<std::byte>& buffer) {
  const std::uint32_t record_count = format::RecordCountFor(size);
  BatchWriter writer(output, format::ImageSizeFor(size), buffer);
  std::error_code error;

  const format::StreamDbHeader header{name_field, palm_time,
                                      static_cast<std::uint16_t>(record_count)};
  format::EncodeHeader(
      header, std::span<std::byte, format::kHeaderSize>(writer.Reserve(format::kHeaderSize, error),
                                                        format::kHeaderSize));

  const std::uint32_t first_unique_id = FirstUniqueId();
  for (std::uint32_t i = 0; i < record_count && !error; ++i) {
    const format::StreamDbRecordEntry entry{
        static_cast<std::uint32_t>(format::BlockOffset(record_count, i)), first_unique_id + i};
    format::EncodeRecordEntry(
        entry, std::span<std::byte, format::kRecordEntrySize>(
                   writer.Reserve(format::kRecordEntrySize, error), format::kRecordEntrySize));
  }
  if (!error) {
    std::byte* gap = writer.Reserve(format::kGapSize, error);
    gap[0] = gap[1] = std::byte{0};
  }
  if (error) {
    return Fail(PackResult::OutputWriteFailed, error);
  }

  std::uint64_t remaining = size;
  std::uint32_t next_block = 0;
  // One more byte is asked of the last read: a file that grew since it was measured gives it there,
  // and a file that did not needs no read of its own to say so.
  std::array<std::byte, 1> probe;
  std::array<std::span<std::byte>, kBlocksPerBatch + 1> data_spans;
  while (next_block < record_count) {
    if (stop_requested && stop_requested()) {
      return Fail(PackResult::Interrupted, std::make_error_code(std::errc::interrupted));
    }
    // Lay out as many blocks as the buffer has room for, then fill them with one read.
    std::size_t spans = 0;
    std::size_t wanted = 0;
    for (; next_block < record_count; ++next_block) {
      const auto length =
          static_cast<std::size_t>(std::min<std::uint64_t>(remaining, format::kBlockDataSize));
      if (writer.Free() < format::kBlockHeaderSize + length) {
        break;
      }
      std::byte* block = writer.Reserve(format::kBlockHeaderSize + length, error);
      format::EncodeBlockHeader(
          format::StreamDbBlock{static_cast<std::uint32_t>(length)},
          std::span<std::byte, format::kBlockHeaderSize>(block, format::kBlockHeaderSize));
      data_spans[spans++] = std::span(block + format::kBlockHeaderSize, length);
      wanted += length;
      remaining -= length;
    }
    if (next_block == record_count) {
      data_spans[spans++] = std::span(probe);
    }
    if (spans > 0) {
      const std::size_t got = source.ReadInto(std::span(data_spans.data(), spans), error);
      if (error) {
        return Fail(PackResult::SourceReadFailed, error);
      }
      if (got < wanted) {
        return Fail(PackResult::SourceChanged, PackError::SourceShrank);
      }
      if (got > wanted) {
        return Fail(PackResult::SourceChanged, PackError::SourceGrew);
      }
      if (copied) {
        copied(got);
      }
    }
    if (const auto flush_error = writer.Flush()) {
      return Fail(PackResult::OutputWriteFailed, flush_error);
    }
  }

  return {};  // complete; the caller puts it in place
}

// Images held unnamed before their group is synced and renamed: enough that the sync is rare
// (each costs a journal commit). Each holds one open file; under a lower limit of open files the
// groups are as large as the limit leaves room for (FileSystem::MaxOpenOutputs).
constexpr std::size_t kGroupSize = disk::kMostOutputsHeld;

}  // namespace

struct PackRun::State {
  // An image of this run: in the batch, not yet named, or in place. An image is known by its name,
  // not by its file's identity, which another run may free and a later file reuse, and which FAT
  // and exFAT give to each spelling of a name on its own.
  struct Image {
    std::string folded;  // FoldLetterCase(name)
    std::string name;    // its own spelling
    std::string source;  // the file it was made from
    bool placed = false;
    bool refused = false;  // not put in place after all: no image of this run
  };

  // A file given, until it is reported.
  struct Entry {
    std::string source_path;
    PackOutcome outcome;
    bool ready = false;
    Image* image = nullptr;  // while its image is in the batch
  };

  State(PackOptions run_options, Report run_report, std::size_t group_size)
      : options(std::move(run_options)),
        report(std::move(run_report)),
        own_file_system(options.file_system ? nullptr : disk::MakeRealFileSystem()),
        file_system(options.file_system ? options.file_system : own_file_system.get()),
        batch(std::min(group_size, file_system->MaxOpenOutputs())) {}

  // Everything up to the complete, unnamed image; the image itself goes to the batch.
  PackOutcome Write(const std::string& source_path, Entry& entry);
  // Opens with `open` (a source or an output), which sets `error`. Under a low limit of open
  // files, the images the batch holds may be what uses them up: then they are put in place first,
  // which closes them, and `open` is tried once more.
  template <typename Open>
  auto OpenMakingRoom(Open open, std::error_code& error) {
    auto opened = open();
    if (!opened && (error == std::errc::too_many_files_open ||
                    error == std::errc::too_many_files_open_in_system)) {
      batch.Flush();
      error.clear();
      opened = open();
    }
    return opened;
  }
  // The file whose image this run put at `output_path` (named `output_name`), if any: the same
  // name, or another spelling of it where the folder ignores letter case.
  const std::string* WrittenAt(const std::string& output_path, const std::string& output_name,
                               const std::string& folded, std::size_t folded_hash);
  // Told by the batch how putting the entry's image in place went.
  void Placed(Entry& entry, std::error_code error, bool named);
  // For a dry run: the outcome the file would have, its image known as one of the run's.
  PackOutcome Foresee(std::string output_path, std::string output_name, std::string folded,
                      std::size_t folded_hash, const std::string& stored_name,
                      const std::array<std::byte, format::kNameSize>& name_field,
                      const std::string& source_path);
  void ReportReady() {
    // Each entry is reported before it leaves the queue: the queue holds it, by value.
    while (!queue.empty() && queue.front().ready) {
      if (report) {
        report(queue.front().source_path, queue.front().outcome);
      }
      queue.pop_front();
    }
  }

  PackOptions options;
  Report report;
  std::unique_ptr<disk::FileSystem> own_file_system;
  disk::FileSystem* file_system;
  // In the order given, until reported. A deque keeps each entry where it is as others come and
  // go, so the batch's callbacks may point at it.
  std::deque<Entry> queue;
  std::deque<Image> images;               // all go into one folder; a deque keeps each in place
  NameIndex images_by_folded_name;        // into `images`
  std::optional<bool> folds_letter_case;  // the folder's rule, once it matters
  std::vector<std::byte> buffer;          // where each image is assembled
  disk::OutputBatch batch;                // last: flushing it reports into the members above
};

const std::string* PackRun::State::WrittenAt(const std::string& output_path,
                                             const std::string& output_name,
                                             const std::string& folded, std::size_t folded_hash) {
  // Each image of this run with the same name but for letter case, until `visit` returns true.
  const auto for_each_spelling = [&](auto visit) {
    images_by_folded_name.Find(folded_hash, [&](std::uint32_t i) {
      Image& image = images[i];
      return !image.refused && image.folded == folded && visit(image);
    });
  };
  // An image still held has no name yet: put it in place first, so that it can be recognised,
  // under its own name or under another spelling of it on a case-insensitive disk.
  bool held = false;
  for_each_spelling([&](const Image& image) { return held = !image.placed; });
  if (held) {
    batch.Flush();
  }
  const Image* same = nullptr;
  const Image* other_spelling = nullptr;
  for_each_spelling([&](const Image& image) {
    if (image.name == output_name) {
      same = &image;
    } else if (!other_spelling) {
      other_spelling = &image;
    }
    return same != nullptr;
  });
  if (same) {
    return &same->source;
  }
  if (!other_spelling) {
    return nullptr;
  }
  // Another spelling of a name this run wrote: the folder's rule decides, found once a run.
  if (!folds_letter_case) {
    folds_letter_case =
        file_system->FoldsLetterCase(disk::DirectoryOf(output_path), other_spelling->name);
  }
  return *folds_letter_case ? &other_spelling->source : nullptr;
}

void PackRun::State::Placed(Entry& entry, std::error_code error, bool named) {
  if (named) {
    entry.image->placed = true;
    if (error) {  // at its name all the same: only its folder's sync failed
      entry.outcome.result = PackResult::PackedFolderNotSynced;
      entry.outcome.error = error;
    }
  } else {
    entry.outcome.result =
        error == std::errc::file_exists ? PackResult::OutputExists : PackResult::OutputWriteFailed;
    entry.outcome.error = error;
    entry.image->refused = true;  // the name is as free as it was
  }
  entry.image = nullptr;
  entry.ready = true;
}

PackOutcome PackRun::State::Write(const std::string& source_path, Entry& entry) {
  if (options.stop_requested && options.stop_requested()) {
    return Fail(PackResult::Interrupted, std::make_error_code(std::errc::interrupted));
  }
  if (source_path.size() > disk::kMaxPathLength) {
    return Fail(PackResult::SourcePathTooLong, PackError::PathTooLong);
  }
  if (!options.handheld_name.empty() &&
      CheckHandheldName(options.handheld_name).problem != HandheldNameProblem::None) {
    return Fail(PackResult::HandheldNameRefused, PackError::HandheldNameRefused);
  }
  std::error_code error;
  auto source = OpenMakingRoom([&] { return file_system->OpenSource(source_path, error); }, error);
  if (!source) {
    return Fail(PackResult::SourceNotOpened, error);
  }
  if (!source->IsRegularFile()) {
    return Fail(PackResult::SourceNotOpened, source->IsFolder() ? disk::DiskError::SourceIsFolder
                                                                : disk::DiskError::NotRegularFile);
  }
  const std::uint64_t size = source->Size();
  if (size > format::kMaxSourceSize) {
    return Fail(PackResult::SourceTooLarge, PackError::SourceTooLarge);
  }

  auto found_name = file_system->StoredName(source_path, *source);
  const std::string stored_name =
      found_name ? std::move(*found_name) : std::string(disk::LastPathComponent(source_path));
  std::string output_name = stored_name + std::string(kOutputSuffix);
  std::string output_path = disk::JoinPath(options.output_directory, output_name);
  if (output_name.size() > kMaxImageNameLength) {
    return Fail(PackResult::OutputNameTooLong, PackError::NameTooLong, std::move(output_path));
  }
  std::string folded = disk::FoldLetterCase(output_name);
  const std::size_t folded_hash = std::hash<std::string>()(folded);
  if (const std::string* earlier = WrittenAt(output_path, output_name, folded, folded_hash)) {
    PackOutcome outcome =
        Fail(PackResult::OutputWrittenThisRun, std::make_error_code(std::errc::file_exists),
             std::move(output_path));
    outcome.earlier_source = *earlier;
    return outcome;
  }

  const std::array<std::byte, format::kNameSize> name_field =
      options.handheld_name.empty()
          ? format::NameFieldFor(stored_name)
          : format::MakeNameField(format::Utf8ToWindows1252(options.handheld_name));
  if (options.dry_run) {
    return Foresee(std::move(output_path), std::move(output_name), std::move(folded), folded_hash,
                   stored_name, name_field, source_path);
  }

  const disk::ExistingEntry existing =
      options.replace_existing ? disk::ExistingEntry::Replace : disk::ExistingEntry::Keep;
  auto output = OpenMakingRoom(
      [&] {
        return file_system->CreateOutput(output_path, existing, source->Permissions(), error);
      },
      error);
  if (!output) {
    return Fail(
        error == std::errc::file_exists ? PackResult::OutputExists : PackResult::OutputNotCreated,
        error, std::move(output_path));
  }
  const std::int64_t now = options.clock ? options.clock() : std::int64_t{std::time(nullptr)};
  PackOutcome outcome = WriteImage(*source, size, name_field, PalmTimeFromUnixTime(now), *output,
                                   options.copied, options.stop_requested, buffer);
  // A file rewritten at its own size while it was copied reads to the end like any other, and its
  // image would mix the old bytes with the new: only the file's own record of changes tells.
  if (outcome.result == PackResult::Packed) {
    if (const std::error_code change = source->ChangeSinceOpened()) {
      outcome = Fail(change == disk::DiskError::WrittenWhileRead ||
                             change == disk::DiskError::StatusChangedWhileRead
                         ? PackResult::SourceChanged
                         : PackResult::SourceReadFailed,
                     change);
    }
  }
  outcome.output_path = std::move(output_path);
  outcome.stored_name = stored_name;
  outcome.handheld_name = UpToZero(name_field);
  // Closed before the image takes its name: Windows refuses to replace a file that is open, and
  // the image may replace another name of the source.
  source.reset();
  if (outcome.result != PackResult::Packed) {
    return outcome;
  }
  entry.outcome = std::move(outcome);  // what the batch does not change
  images_by_folded_name.Add(folded_hash, static_cast<std::uint32_t>(images.size()));
  entry.image = &images.emplace_back(Image{std::move(folded), std::move(output_name), source_path});
  // The entry waits in the queue until this has run: plain pointers keep the callback small
  // enough to need no allocation of its own.
  batch.Add(std::move(output), [this, entry = &entry](std::error_code place_error, bool named) {
    Placed(*entry, place_error, named);
  });
  return {};
}

PackOutcome PackRun::State::Foresee(std::string output_path, std::string output_name,
                                    std::string folded, std::size_t folded_hash,
                                    const std::string& stored_name,
                                    const std::array<std::byte, format::kNameSize>& name_field,
                                    const std::string& source_path) {
  // What creating the output would refuse before writing anything, asked without creating it.
  if (file_system->EntryExists(output_path)) {
    if (!options.replace_existing) {
      return Fail(PackResult::OutputExists, std::make_error_code(std::errc::file_exists),
                  std::move(output_path));
    }
    if (file_system->IsFolder(output_path)) {
      return Fail(PackResult::OutputNotCreated, disk::DiskError::OutputIsFolder,
                  std::move(output_path));
    }
  }
  PackOutcome outcome;
  outcome.output_path = std::move(output_path);
  outcome.stored_name = stored_name;
  outcome.handheld_name = UpToZero(name_field);
  // Known as an image of this run, so that a later file with the same image is told so.
  images_by_folded_name.Add(folded_hash, static_cast<std::uint32_t>(images.size()));
  images.emplace_back(Image{std::move(folded), std::move(output_name), source_path, true});
  return outcome;
}

PackRun::PackRun(PackOptions options, Report report)
    : PackRun(std::move(options), std::move(report), kGroupSize) {}

PackRun::PackRun(PackOptions options, Report report, std::size_t group_size)
    : state_(std::make_unique<State>(std::move(options), std::move(report), group_size)) {}

PackRun::~PackRun() {
  Finish();
}

bool PackRun::Pack(const std::string& source_path) {
  State::Entry& entry = state_->queue.emplace_back();
  entry.source_path = source_path;
  PackOutcome outcome = state_->Write(source_path, entry);
  const bool interrupted = outcome.result == PackResult::Interrupted;
  // A dry run holds no image for the batch: each outcome is known at once.
  if (outcome.result != PackResult::Packed || state_->options.dry_run) {
    entry.outcome = std::move(outcome);
    entry.ready = true;
  }  // else the batch tells when it is in place
  state_->ReportReady();
  return !interrupted;
}

void PackRun::Finish() {
  state_->batch.Flush();
  state_->ReportReady();
}

PackResult PackFile(const std::string& source_path) {
  return PackFile(source_path, {}).result;
}

PackOutcome PackFile(const std::string& source_path, const PackOptions& options) {
  PackOutcome result;
  PackRun run(
      options, [&result](const std::string&, const PackOutcome& outcome) { result = outcome; }, 1);
  run.Pack(source_path);
  run.Finish();
  return result;
}

std::string_view DescribePackResult(PackResult result) {
  switch (result) {
    case PackResult::Packed:
      return format::Tr("packed");
    case PackResult::SourceNotOpened:
      return format::Tr("cannot open the file");
    case PackResult::OutputNotCreated:
      return format::Tr("cannot create the image");
    case PackResult::SourcePathTooLong:
      return format::Tr("path too long");
    case PackResult::OutputNameTooLong:
      return format::Tr("name too long for an image");
    case PackResult::SourceTooLarge:
      return format::Tr("file too large for an image");
    case PackResult::SourceReadFailed:
      return format::Tr("cannot read the file");
    case PackResult::SourceChanged:
      return format::Tr("the file changed while it was packed");
    case PackResult::OutputWriteFailed:
      return format::Tr("cannot write the image");
    case PackResult::PackedFolderNotSynced:
      return format::Tr("the image is in place, but its folder could not be synced");
    case PackResult::OutputExists:
      return format::Tr("the image exists already");
    case PackResult::OutputWrittenThisRun:
      return format::Tr("the image was already written by this run");
    case PackResult::HandheldNameRefused:
      return format::Tr("the handheld name cannot be used");
    case PackResult::Interrupted:
      return format::Tr("interrupted");
  }
  return format::Tr("unknown result");
}

}  // namespace tolvane::pack
