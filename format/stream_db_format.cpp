/*
 * Turns the layout's structs into bytes at the offsets its constants name, with numbers in
 * big-endian order. Nothing is kept between calls: each encoder fills a span the caller owns, so
 * the caller sets the order of the parts. MakeNameField prepares the array that EncodeHeader
 * copies in whole.
 */
#include "format/stream_db_format.h"

#include <algorithm>
#include <cstring>

#include "format/big_endian.h"

namespace tolvane::format {
namespace {

void PutChars(std::byte* out, const std::array<char, 4>& chars) {
  std::memcpy(out, chars.data(), chars.size());
}

}  // namespace

std::array<std::byte, kNameSize> MakeNameField(std::string_view name) {
  std::array<std::byte, kNameSize> field{};
  // A 40-byte name gives its first 31 bytes; the last byte stays zero from the initialiser.
  std::memcpy(field.data(), name.data(), std::min(name.size(), kNameMaxLength));
  return field;
}

void EncodeHeader(const StreamDbHeader& header, std::span<std::byte, kHeaderSize> out) {
  std::byte* p = out.data();
  std::copy(header.name.begin(), header.name.end(), p + kNameOffset);
  PutBigEndian16(p + kAttributesOffset, kHeaderAttributes);
  PutBigEndian16(p + kVersionOffset, kHeaderVersion);
  PutBigEndian32(p + kCreationDateOffset, header.palm_time);
  PutBigEndian32(p + kModificationDateOffset, header.palm_time);
  PutBigEndian32(p + kLastBackupDateOffset, header.palm_time);
  // Zeros are written out too, since a reused buffer may still hold older bytes.
  PutBigEndian32(p + kModificationNumberOffset, 0);
  PutBigEndian32(p + kAppInfoOffsetOffset, 0);
  PutBigEndian32(p + kSortInfoOffsetOffset, 0);
  PutChars(p + kTypeOffset, kDatabaseType);
  PutChars(p + kCreatorOffset, kDatabaseCreator);
  PutBigEndian32(p + kUniqueIdSeedOffset, kUniqueIdSeed);
  PutBigEndian32(p + kNextRecordListOffset, 0);
  PutBigEndian16(p + kRecordCountOffset, header.record_count);
}

// An ID of 0x1000002 is masked to 2, giving the word 0x40000002, so it cannot spill into the
// attributes.
void EncodeRecordEntry(const StreamDbRecordEntry& entry,
                       std::span<std::byte, kRecordEntrySize> out) {
  std::byte* p = out.data();
  PutBigEndian32(p + kEntryDataOffsetOffset, entry.data_offset);
  // Attribute byte and 24-bit unique ID share one big-endian word.
  PutBigEndian32(p + kEntryAttributesOffset,
                 (std::uint32_t{kRecordAttributes} << 24) | (entry.unique_id & kMaxUniqueId));
}

void EncodeBlockHeader(const StreamDbBlock& block, std::span<std::byte, kBlockHeaderSize> out) {
  std::byte* p = out.data();
  PutChars(p + kBlockSignatureOffset, kBlockSignature);
  // Data bytes only: 0 in the second block of a 4096-byte source.
  PutBigEndian32(p + kBlockLengthOffset, block.data_length);
}

}  // namespace tolvane::format
