#pragma once

// The Palm OS file-stream database image: a 78-byte header, a list of 8-byte record entries, a
// two-byte gap, then the records, each a "DBLK" block of at most 4096 data bytes. All offsets and
// sizes of the layout are named here and nowhere else.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvane::format {

// --- Header: offsets and sizes of its fields -------------------------------------------------
inline constexpr std::size_t kNameOffset = 0, kNameSize = 32;
inline constexpr std::size_t kNameMaxLength = kNameSize - 1;  // one zero byte always ends it
inline constexpr std::size_t kAttributesOffset = 32;          // 2 bytes
inline constexpr std::size_t kVersionOffset = 34;             // 2 bytes
inline constexpr std::size_t kCreationDateOffset = 36;        // 4 bytes
inline constexpr std::size_t kModificationDateOffset = 40;    // 4 bytes
inline constexpr std::size_t kLastBackupDateOffset = 44;      // 4 bytes
inline constexpr std::size_t kModificationNumberOffset = 48;  // 4 bytes
inline constexpr std::size_t kAppInfoOffsetOffset = 52;       // 4 bytes
inline constexpr std::size_t kSortInfoOffsetOffset = 56;      // 4 bytes
inline constexpr std::size_t kTypeOffset = 60;                // 4 bytes
inline constexpr std::size_t kCreatorOffset = 64;             // 4 bytes
inline constexpr std::size_t kUniqueIdSeedOffset = 68;        // 4 bytes
inline constexpr std::size_t kNextRecordListOffset = 72;      // 4 bytes
inline constexpr std::size_t kRecordCountOffset = 76;         // 2 bytes
inline constexpr std::size_t kHeaderSize = 78;

// --- Header: the values this program writes --------------------------------------------------
inline constexpr std::uint16_t kAttrResourceDb = 0x0001;  // a resource database, not records
inline constexpr std::uint16_t kAttrStream = 0x0080;      // file-stream database
inline constexpr std::uint16_t kAttrBackup = 0x0008;      // back up on the next HotSync
inline constexpr std::uint16_t kHeaderAttributes = kAttrStream | kAttrBackup;
inline constexpr std::uint16_t kHeaderVersion = 0x0001;
inline constexpr std::array<char, 4> kDatabaseType = {'D', 'A', 'T', 'A'};
inline constexpr std::array<char, 4> kDatabaseCreator = {'Q', 'b', 't', 'z'};
// Written as the bytes 28 00 00 00: the big-endian value 0x28000000.
inline constexpr std::uint32_t kUniqueIdSeed = 0x28000000;

// Seconds from the Palm epoch (1904-01-01 00:00:00) to the Unix epoch (1970-01-01 00:00:00).
inline constexpr std::uint32_t kPalmEpochOffset = 2082844800u;

// --- Record list ------------------------------------------------------------------------------
inline constexpr std::size_t kRecordListOffset = kHeaderSize;
inline constexpr std::size_t kEntryDataOffsetOffset = 0;  // 4 bytes
inline constexpr std::size_t kEntryAttributesOffset = 4;  // 1 byte
inline constexpr std::size_t kEntryUniqueIdOffset = 5;    // 3 bytes
inline constexpr std::size_t kRecordEntrySize = 8;
inline constexpr std::uint8_t kRecordAttributes = 0x40;  // dirty, category 0
inline constexpr std::uint32_t kMaxUniqueId = 0xFFFFFF;  // 24 bits
inline constexpr std::size_t kGapSize = 2;               // two zero bytes after the list

// --- Blocks -----------------------------------------------------------------------------------
inline constexpr std::size_t kBlockSignatureOffset = 0;  // 4 bytes
inline constexpr std::size_t kBlockLengthOffset = 4;     // 4 bytes
inline constexpr std::size_t kBlockHeaderSize = 8;
inline constexpr std::size_t kBlockDataSize = 4096;
inline constexpr std::size_t kFullBlockSize = kBlockHeaderSize + kBlockDataSize;  // 4104
inline constexpr std::array<char, 4> kBlockSignature = {'D', 'B', 'L', 'K'};

// The record count is 16 bits and the last block always holds fewer than 4096 bytes.
inline constexpr std::uint32_t kMaxRecordCount = 0xFFFF;
inline constexpr std::uint64_t kMaxSourceSize = std::uint64_t{kMaxRecordCount} * kBlockDataSize - 1;

// --- Records ----------------------------------------------------------------------------------

struct StreamDbHeader {
  std::array<std::byte, kNameSize> name{};  // zero-padded, at most 31 name bytes
  std::uint32_t palm_time = 0;              // creation, modification and last backup date
  std::uint16_t record_count = 0;
};

struct StreamDbRecordEntry {
  std::uint32_t data_offset = 0;
  std::uint32_t unique_id = 0;  // 24 bits
};

struct StreamDbBlock {
  std::uint32_t data_length = 0;  // the data bytes follow the 8-byte header unchanged
};

// --- Layout arithmetic, for a source of `source_size` bytes (at most kMaxSourceSize) ---------

constexpr std::uint32_t RecordCountFor(std::uint64_t source_size) {
  return static_cast<std::uint32_t>(source_size / kBlockDataSize + 1);
}
constexpr std::uint64_t FirstBlockOffset(std::uint32_t record_count) {
  return kRecordListOffset + std::uint64_t{kRecordEntrySize} * record_count + kGapSize;
}
constexpr std::uint64_t BlockOffset(std::uint32_t record_count, std::uint32_t index) {
  return FirstBlockOffset(record_count) + std::uint64_t{kFullBlockSize} * index;
}
constexpr std::uint64_t ImageSizeFor(std::uint64_t source_size) {
  const std::uint32_t n = RecordCountFor(source_size);
  return FirstBlockOffset(n) + std::uint64_t{kBlockHeaderSize} * n + source_size;
}

// --- Encoders: each writes its record's bytes at `out`, which holds at least its size ---------

// The Name field from an 8-bit name: its first 31 bytes, then zeros to the end of the field.
std::array<std::byte, kNameSize> MakeNameField(std::string_view name);
void EncodeHeader(const StreamDbHeader& header, std::span<std::byte, kHeaderSize> out);
void EncodeRecordEntry(const StreamDbRecordEntry& entry,
                       std::span<std::byte, kRecordEntrySize> out);
void EncodeBlockHeader(const StreamDbBlock& block, std::span<std::byte, kBlockHeaderSize> out);

}  // namespace tolvane::format
