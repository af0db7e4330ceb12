/*
 * Reads a Palm OS file-stream image, checks it and gathers what it finds in an ImageReport. The
 * header comes first, then the extent of the record list, the info blocks, and the records with
 * their blocks, whose data goes to the sink as long as no problem has been found. A problem is
 * noted and the reading goes on where that still makes sense, while a failed read or a failing
 * sink ends it. The record list and the blocks go through separate buffers of bounded size, so
 * these do not grow with the image.
 */
#include "read/stream_db_reader.h"

#include <algorithm>
#include <cstring>

#include "format/big_endian.h"
#include "format/text_encoding.h"
#include "format/translation.h"
#include "read/image_file_error.h"

namespace tolvane::read {
namespace {

// Record-list entries read at a time: 4 KiB whatever the record count says.
constexpr std::size_t kEntriesPerChunk = 512;

// The blocks are read through one window of this many bytes, moved along the file as the records
// are read in order, so that an image is read in large reads, at the speed of a copy. It holds
// 256 whole blocks, as the packer writes them.
constexpr std::size_t kWindowSize = 256 * format::kFullBlockSize;

// --- Text for problem descriptions --------------------------------------------------------

std::string Hex(std::uint32_t value, int digits) {
  return "0x" + format::HexDigits(value, digits);
}

// Four bytes as a quoted string: printable ASCII as it is, anything else as \xNN.
std::string Quoted(std::span<const std::byte, 4> bytes) {
  // Quotes and backslashes are escaped too, so the text has one reading: the bytes 44 42 00 22
  // give "DB\x00\x22".
  std::string text = "\"";
  for (std::byte byte : bytes) {
    const auto c = std::to_integer<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      text += "\\x" + format::HexDigits(c, 2);
    }
  }
  return text + "\"";
}

std::string Str(std::uint64_t value) {
  return std::to_string(value);
}

// --- The reading --------------------------------------------------------------------------

class ImageReader {
 public:
  ImageReader(ImageSource& source, const DataSink& sink, ImageReport& report)
      : source_(source), sink_(sink), report_(report) {}

  // Each stage relies on the one before: info blocks and records are measured against list_end_,
  // which needs the record count from the header. The sink may already have been given data when a
  // later problem or failure turns up, so whoever owns it must look at the report before using
  // that data.
  void Run() {
    report_.file_size = source_.Size();
    if (!ReadHeader()) {
      return;
    }
    // Worked out in 64 bits. With the usual 78-byte Palm header and 8-byte entries, 3 records end
    // the list at 78 + 3 * 8 = 102.
    list_end_ =
        format::kRecordListOffset + std::uint64_t{format::kRecordEntrySize} * report_.record_count;
    if (list_end_ > report_.file_size) {
      AddProblem(
          format::kRecordCountOffset,
          format::Filled(
              format::Tr("the record list of {0} entries ends at offset {1}, past the end of the "
                         "file ({2} bytes)"),
              {Str(report_.record_count), Str(list_end_), Str(report_.file_size)}));
      return;
    }
    // With no record, an info block may run to the end of the file.
    std::uint64_t first_record = report_.file_size;
    if (report_.record_count > 0) {
      const auto entry = Entry(0);
      if (!entry) {
        return;
      }
      // An offset past the end is cut to the file size here; ReadRecord reports it later.
      first_record = std::min<std::uint64_t>(entry->data_offset, report_.file_size);
    }
    CheckInfoBlocks(first_record);
    // With no record, nothing carries what follows the list and its gap.
    const std::uint64_t data_start = list_end_ + format::kGapSize;
    if (report_.record_count == 0 && !report_.app_info && !report_.sort_info &&
        report_.file_size > data_start) {
      AddProblem(
          data_start,
          format::Filled(
              format::Tr("the image has no records, yet {0} bytes follow its record list and gap"),
              {Str(report_.file_size - data_start)}));
    }
    ReadRecords();
    // The last gathered data is still in the window; after a problem or a failed read it is
    // dropped. After a failed sink nothing is pending, so the sink is not called again.
    if (report_.problem_count == 0 && !report_.read_error) {
      PassOnData();
    }
  }

 private:
  // The list is capped but the count is not, so a badly broken image cannot fill memory with
  // descriptions, and the count still tells how many problems there were. The ones found first are
  // kept.
  void AddProblem(std::uint64_t offset, std::string description) {
    if (report_.problems.size() < kMaxReportedProblems) {
      report_.problems.push_back({offset, std::move(description)});
    }
    ++report_.problem_count;
  }

  bool ReadExact(std::uint64_t offset, std::span<std::byte> out) {
    std::error_code error;
    const std::size_t count = source_.Read(offset, out, error);
    if (count == out.size()) {
      return true;
    }
    // Both callers ask only for bytes within the size measured at the start, so a short count
    // without an error means the file has shrunk since. The offset reported is that of the first
    // byte not obtained.
    report_.read_error = error ? error : MakeImageFileError(ImageFileError::ShrankWhileRead);
    report_.read_error_offset = offset + count;
    return false;
  }

  // `size` bytes of the image at `offset`, from the window, which moves to `offset` when they are
  // not all in it. Null when the image ends or fails first.
  const std::byte* WindowBytes(std::uint64_t offset, std::size_t size) {
    // The front of the window may hold gathered data in place of the image, so only bytes from
    // valid_from on can be handed out. The pointer returned holds until the next call, which may
    // move the window.
    const std::uint64_t valid_from = window_offset_ + overwritten_;
    const std::uint64_t window_end = window_offset_ + window_size_;
    if (offset >= valid_from && offset + size <= window_end) {
      return window_.get() + (offset - window_offset_);
    }
    // The gathered data lies where the new bytes will go, so it must leave first.
    if (!PassOnData()) {
      return nullptr;
    }
    // What the window already holds from `offset` on is kept, so no byte is read twice.
    std::size_t kept = 0;
    // Take a window of 1000 bytes at offset 0 and a request for 100 bytes at 950: the 50 bytes
    // from 950 on move to the front, and the read goes on at 1000. An offset before the window or
    // in its overwritten part keeps nothing and is read anew.
    if (offset >= valid_from && offset < window_end) {
      kept = static_cast<std::size_t>(window_end - offset);
      std::memmove(window_.get(), window_.get() + (offset - window_offset_), kept);
    }
    window_offset_ = offset;
    window_size_ = kept;
    overwritten_ = 0;
    const std::uint64_t file_left = report_.file_size - std::min(report_.file_size, offset + kept);
    // Filling the window, and not just `size` bytes of it, lets the records that follow be served
    // without another read.
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(window_capacity_ - kept, file_left));
    std::error_code error;
    window_size_ += source_.Read(offset + kept, std::span(window_.get() + kept, wanted), error);
    if (window_size_ >= size) {
      return window_.get();  // an error past what is needed now shows again when it is needed
    }
    report_.read_error = error ? error : MakeImageFileError(ImageFileError::ShrankWhileRead);
    report_.read_error_offset = offset + window_size_;
    window_size_ = 0;
    return nullptr;
  }

  // The data of each block goes to the sink in large spans: it is gathered at the start of the
  // window, over the headers and data already looked at, and passed on before the window moves.
  void KeepData(const std::byte* data, std::size_t length) {
    // The target never reaches bytes still to be examined, because the gathered data leaves out
    // the block headers already passed. With 8-byte headers and 4096 data bytes, say, the first
    // block's data moves from position 8 to 0 and the second's from 4112 to 4096. Source and
    // target can overlap, hence memmove.
    std::byte* end = window_.get() + pending_;
    if (data != end) {
      std::memmove(end, data, length);
    }
    pending_ += length;
    // Kept apart from pending_, which falls to 0 once the data is passed on, though the bytes
    // there are still not the image's.
    overwritten_ = std::max(overwritten_, pending_);
  }

  // False when the sink fails.
  bool PassOnData() {
    // Without a sink nothing is gathered, so an empty sink_ is not called. An image without data
    // does not call the sink either.
    if (pending_ == 0) {
      return true;
    }
    report_.sink_error = sink_(std::span<const std::byte>(window_.get(), pending_));
    // Cleared on failure too, or the call at the end of Run would hand over the same data again
    // and replace the error.
    pending_ = 0;
    return !report_.sink_error;
  }

  bool ReadHeader() {
    // Checked before reading, so that a short file counts as a problem of the image and not as a
    // failed read.
    if (report_.file_size < format::kHeaderSize) {
      AddProblem(
          0, format::Filled(format::Tr("the file is {0} bytes, shorter than the {1}-byte header"),
                            {Str(report_.file_size), Str(format::kHeaderSize)}));
      return false;
    }
    std::array<std::byte, format::kHeaderSize> header;
    if (!ReadExact(0, header)) {
      return false;
    }
    const std::byte* p = header.data();
    ImageReport& r = report_;
    std::copy_n(p + format::kNameOffset, format::kNameSize, r.name_field.begin());
    r.attributes = format::GetBigEndian16(p + format::kAttributesOffset);
    r.version = format::GetBigEndian16(p + format::kVersionOffset);
    r.creation_date = format::GetBigEndian32(p + format::kCreationDateOffset);
    r.modification_date = format::GetBigEndian32(p + format::kModificationDateOffset);
    r.last_backup_date = format::GetBigEndian32(p + format::kLastBackupDateOffset);
    r.modification_number = format::GetBigEndian32(p + format::kModificationNumberOffset);
    r.app_info_offset = format::GetBigEndian32(p + format::kAppInfoOffsetOffset);
    r.sort_info_offset = format::GetBigEndian32(p + format::kSortInfoOffsetOffset);
    std::copy_n(p + format::kTypeOffset, r.type.size(), r.type.begin());
    std::copy_n(p + format::kCreatorOffset, r.creator.size(), r.creator.begin());
    r.unique_id_seed = format::GetBigEndian32(p + format::kUniqueIdSeedOffset);
    r.next_record_list = format::GetBigEndian32(p + format::kNextRecordListOffset);
    r.record_count = format::GetBigEndian16(p + format::kRecordCountOffset);
    // Set before the checks below: from here on the fields can be judged, whatever problems the
    // header has.
    r.header_complete = true;

    if (std::find(r.name_field.begin(), r.name_field.end(), std::byte{0}) == r.name_field.end()) {
      AddProblem(format::kNameOffset, format::Tr("the Name field has no terminating zero byte"));
    } else if (r.name_field[0] == std::byte{0}) {
      AddProblem(format::kNameOffset, format::Tr("the Name field is empty"));
    }
    // This alone does not stop the reading, so problems in the records are still found.
    if (!r.IsStream()) {
      AddProblem(format::kAttributesOffset,
                 format::Filled(format::Tr("the attributes {0} lack the file-stream bit {1}"),
                                {Hex(r.attributes, 4), Hex(format::kAttrStream, 4)}));
    }
    if (r.next_record_list != 0) {
      AddProblem(
          format::kNextRecordListOffset,
          format::Filled(
              format::Tr("the next-record-list field is {0}, not 0: a chained record list is not "
                         "read"),
              {Hex(r.next_record_list, 8)}));
    }
    // A resource database has 10-byte record entries, not 8: its list cannot be read as records.
    if ((r.attributes & format::kAttrResourceDb) != 0) {
      AddProblem(format::kAttributesOffset,
                 format::Filled(
                     format::Tr("the attributes {0} mark a resource database, not a file stream"),
                     {Hex(r.attributes, 4)}));
      return false;
    }
    return true;
  }

  // An application-info or sort-info block lies between the record list and the first record.
  std::optional<ImageExtent> CheckInfoBlock(std::string_view what, std::size_t field_offset,
                                            std::uint32_t offset, std::uint64_t first_record,
                                            std::uint64_t end) {
    // TRANSLATORS: {0} is "sort-info" or "app-info", the name of a header field.
    if (offset < list_end_) {
      AddProblem(
          field_offset,
          format::Filled(format::Tr("the {0} offset {1} points into the header or the record "
                                    "list, which end at {2}"),
                         {what, Str(offset), Str(list_end_)}));
    } else if (offset >= report_.file_size) {
      AddProblem(
          field_offset,
          format::Filled(format::Tr("the {0} offset {1} is past the end of the file ({2} bytes)"),
                         {what, Str(offset), Str(report_.file_size)}));
    } else if (offset >= first_record) {
      // first_record is never past the end of the file, so this test would catch the offsets of
      // the branch before it too; that one comes first for its more exact wording.
      AddProblem(
          field_offset,
          format::Filled(format::Tr("the {0} offset {1} is not before the first record, at {2}"),
                         {what, Str(offset), Str(first_record)}));
    } else {
      // `end` lies after `offset` whenever this is reached, so the block has at least one byte.
      return ImageExtent{offset, end - offset};
    }
    return std::nullopt;
  }

  void CheckInfoBlocks(std::uint64_t first_record) {
    ImageReport& r = report_;
    // Sort-info is checked first, because an accepted sort-info block can bound the app-info
    // block. With app-info at 200, sort-info at 260 and the first record at 300, they take 60 and
    // 40 bytes. An offset of 0 means there is no such block.
    if (r.sort_info_offset != 0) {
      r.sort_info = CheckInfoBlock("sort-info", format::kSortInfoOffsetOffset, r.sort_info_offset,
                                   first_record, first_record);
    }
    if (r.app_info_offset != 0) {
      const bool sort_info_follows = r.sort_info && r.sort_info->offset > r.app_info_offset;
      r.app_info =
          CheckInfoBlock("app-info", format::kAppInfoOffsetOffset, r.app_info_offset, first_record,
                         sort_info_follows ? r.sort_info->offset : first_record);
      // In this order both would run to the first record and overlap, so the app-info block is
      // kept and the sort-info block dropped.
      if (r.app_info && r.sort_info && !sort_info_follows) {
        AddProblem(format::kSortInfoOffsetOffset,
                   format::Filled(
                       format::Tr("the sort-info offset {0} is not after the app-info offset {1}"),
                       {Str(r.sort_info_offset), Str(r.app_info_offset)}));
        r.sort_info.reset();
      }
    }
  }

  // Entry `index` of the record list, read through one fixed chunk.
  std::optional<format::StreamDbRecordEntry> Entry(std::uint32_t index) {
    // Going through the records in order loads each chunk once: after entry 511, asking for entry
    // 512 brings in the next 512 or what is left. `index` must be below the record count, or the
    // subtraction below would wrap.
    if (index < chunk_first_ || index >= chunk_first_ + chunk_count_) {
      chunk_first_ = index;
      chunk_count_ = std::min<std::uint32_t>(kEntriesPerChunk, report_.record_count - index);
      const std::span<std::byte> chunk(chunk_.data(),
                                       std::size_t{chunk_count_} * format::kRecordEntrySize);
      if (!ReadExact(format::kRecordListOffset + std::uint64_t{format::kRecordEntrySize} * index,
                     chunk)) {
        // The chunk may be partly overwritten, so none of it counts any more.
        chunk_count_ = 0;
        return std::nullopt;
      }
    }
    const std::byte* p =
        chunk_.data() + std::size_t{index - chunk_first_} * format::kRecordEntrySize;
    // Returned by value, so an entry stays good when the next one brings in another chunk.
    return format::StreamDbRecordEntry{
        format::GetBigEndian32(p + format::kEntryDataOffsetOffset),
        format::GetBigEndian32(p + format::kEntryAttributesOffset) & format::kMaxUniqueId};
  }

  void ReadRecords() {
    const std::uint32_t count = report_.record_count;
    std::optional<std::uint32_t> previous_offset;
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto entry = Entry(i);
      if (!entry) {
        return;
      }
      // The next entry is looked up ahead because this record ends where that one begins.
      std::optional<std::uint32_t> next_offset;
      if (i + 1 < count) {
        const auto next = Entry(i + 1);
        if (!next) {
          return;
        }
        next_offset = next->data_offset;
      }
      if (!ReadRecord(i, entry->data_offset, previous_offset, next_offset)) {
        return;
      }
      // Taken from a faulty record as well, so each is compared with its neighbour: of the offsets
      // 200, 150 and 180, only the second is reported as out of order.
      previous_offset = entry->data_offset;
    }
  }

  // Checks record `index` and its block, and passes its data on. False when reading must stop.
  bool ReadRecord(std::uint32_t index, std::uint32_t offset,
                  std::optional<std::uint32_t> previous_offset,
                  std::optional<std::uint32_t> next_offset) {
    const std::uint64_t entry_offset =
        format::kRecordListOffset + std::uint64_t{format::kRecordEntrySize} * index;
    const std::uint64_t file_size = report_.file_size;
    if (offset < list_end_) {
      AddProblem(entry_offset,
                 format::Filled(format::Tr("record {0}'s data offset {1} points into the header or "
                                           "the record list, which end at {2}"),
                                {Str(index), Str(offset), Str(list_end_)}));
      // True means go on: one bad offset does not keep the other records from being checked.
      return true;
    }
    if (offset >= file_size) {
      AddProblem(
          entry_offset,
          format::Filled(
              format::Tr("record {0}'s data offset {1} is past the end of the file ({2} bytes)"),
              {Str(index), Str(offset), Str(file_size)}));
      return true;
    }
    if (previous_offset && offset <= *previous_offset) {
      AddProblem(
          entry_offset,
          format::Filled(format::Tr("record {0}'s data offset {1} is not after the offset of "
                                    "record {2}, {3}"),
                         {Str(index), Str(offset), Str(index - 1), Str(*previous_offset)}));
      return true;
    }
    // A record runs to the next record's offset, the last one to the end of the file. When the
    // next offset is itself wrong, only the end of the file bounds this record.
    const bool last = !next_offset;
    // With this record at 500 and the next at 450, the end is not known: the file size serves as
    // the limit, and bytes left over are not reported, since they may belong to other records.
    const bool end_known = last || (*next_offset > offset && *next_offset <= file_size);
    const std::uint64_t record_end = last || !end_known ? file_size : *next_offset;
    const std::uint64_t record_size = record_end - offset;
    if (record_size < format::kBlockHeaderSize) {
      AddProblem(offset,
                 format::Filled(
                     format::Tr("record {0} is {1} bytes, too short for the {2}-byte block header"),
                     {Str(index), Str(record_size), Str(format::kBlockHeaderSize)}));
      return true;
    }

    // At most one block is brought in, however far the record seems to run, so a wrong offset
    // cannot ask for more than the window can hold.
    const auto read_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(record_size, format::kFullBlockSize));
    const std::byte* bytes = WindowBytes(offset, read_size);
    if (!bytes) {
      // The reason is in the report already, as read_error or sink_error.
      return false;
    }
    const std::span<const std::byte, 4> signature(bytes + format::kBlockSignatureOffset, 4);
    if (!std::equal(signature.begin(), signature.end(), format::kBlockSignature.begin(),
                    [](std::byte b, char c) { return b == static_cast<std::byte>(c); })) {
      AddProblem(offset,
                 format::Filled(format::Tr("record {0}'s block signature is {1}, not \"DBLK\""),
                                {Str(index), Quoted(signature)}));
      return true;
    }
    const std::uint64_t length_offset = offset + format::kBlockLengthOffset;
    const std::uint32_t length = format::GetBigEndian32(bytes + format::kBlockLengthOffset);
    // Data that fills its blocks exactly is therefore followed by a last block of 0 bytes. A wrong
    // length is only noted here; the checks against the record's room still follow.
    if (!last && length != format::kBlockDataSize) {
      AddProblem(length_offset,
                 format::Filled(
                     format::Tr("block {0} holds {1} bytes; every block but the last holds {2}"),
                     {Str(index), Str(length), Str(format::kBlockDataSize)}));
    } else if (last && length >= format::kBlockDataSize) {
      AddProblem(
          length_offset,
          format::Filled(format::Tr("the last block, block {0}, holds {1} bytes; it must hold "
                                    "fewer than {2}"),
                         {Str(index), Str(length), Str(format::kBlockDataSize)}));
    }
    const std::uint64_t room = record_size - format::kBlockHeaderSize;
    if (length > room) {
      AddProblem(
          length_offset,
          format::Filled(end_known && !last
                             ? format::Tr("block {0}'s {1} data bytes run past the end of its "
                                          "record, which has room for {2}")
                             : format::Tr("block {0}'s {1} data bytes run past the end of the "
                                          "file, which has room for {2}"),
                         {Str(index), Str(length), Str(room)}));
      return true;
    }
    // With room for 300 bytes and a length of 260, 40 are left over, reported at the offset of the
    // first of them.
    if (end_known && length < room) {
      AddProblem(
          offset + format::kBlockHeaderSize + length,
          last ? format::Filled(format::Tr("the file has {0} bytes after the data of block {1}"),
                                {Str(room - length), Str(index)})
               : format::Filled(format::Tr("record {0} has {1} bytes after the data of block {2}"),
                                {Str(index), Str(room - length), Str(index)}));
    }
    // Counts a block of the wrong length too, as long as its data fits the room.
    report_.data_size += length;
    // Once a problem is found the data is of no use to anyone: stop passing it on.
    if (sink_ && report_.problem_count == 0 && length <= format::kBlockDataSize) {
      KeepData(bytes + format::kBlockHeaderSize, length);
    }
    return true;
  }

  // Held by reference, like the two below, so all three must outlive the reader; it lives for a
  // single call of ReadImage.
  ImageSource& source_;
  const DataSink& sink_;
  ImageReport& report_;
  std::uint64_t list_end_ = 0;
  std::array<std::byte, kEntriesPerChunk * format::kRecordEntrySize> chunk_{};
  std::uint32_t chunk_first_ = 0;
  std::uint32_t chunk_count_ = 0;
  // Allocated once, no larger than the file, whatever the image says.
  std::size_t window_capacity_ =
      static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, source_.Size()));
  // Members are initialised in the order they are declared, so source_ must stay above
  // window_capacity_, and that above window_.
  std::unique_ptr<std::byte[]> window_{new std::byte[window_capacity_]};
  std::uint64_t window_offset_ = 0;  // the image offset of the window's first byte
  std::size_t window_size_ = 0;      // bytes of the image it holds
  std::size_t overwritten_ = 0;      // of those, how many the gathered data has replaced
  std::size_t pending_ = 0;          // gathered data bytes not yet passed on
};

}  // namespace

const std::error_category& ImageFileErrorCategory() {
  // A single object, since error codes compare their categories by address.
  static const class : public std::error_category {
   public:
    const char* name() const noexcept override { return "stream_db image"; }
    std::string message(int value) const override {
      switch (static_cast<ImageFileError>(value)) {
        case ImageFileError::ShrankWhileRead:
          return format::Tr("the file shrank while it was read");
      }
      return format::Tr("unknown error");
    }
  } category;
  return category;
}

std::size_t MemoryImageSource::Read(std::uint64_t offset, std::span<std::byte> out,
                                    std::error_code&) {
  // Reading past the end gives 0 bytes and sets no error; of 10 bytes, a request for 4 at offset 8
  // gets 2.
  if (offset >= bytes_.size()) {
    return 0;
  }
  const auto count =
      static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, out.begin());
  return count;
}

std::string_view ImageReport::Name() const {
  // Without a zero byte the whole field is the name. The view points into this report and must not
  // outlive it.
  const auto end = std::find(name_field.begin(), name_field.end(), std::byte{0});
  return {reinterpret_cast<const char*>(name_field.data()),
          static_cast<std::size_t>(end - name_field.begin())};
}

ImageReport ReadImage(ImageSource& source, const DataSink& sink) {
  // Failures are told through the report: read_error, sink_error and the problem count have to be
  // looked at, as nothing else is returned.
  ImageReport report;
  ImageReader(source, sink, report).Run();
  return report;
}

}  // namespace tolvane::read
