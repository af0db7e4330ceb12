/*
 * Boils an ImageReport down to one verdict, and puts it into a line for a person or a fixed word
 * for a program. JudgeImage alone decides, from the header fields, the read error and the problem
 * count; the description and the test for a file that is an image already both go through it, so
 * they cannot disagree.
 */
#include "read/image_verdict.h"

#include <algorithm>

#include "disk/path.h"
#include "format/translation.h"
#include "read/image_file.h"

namespace tolvane::read {
namespace {

// A space counts as printable, 0x7F does not.
bool IsPrintableCode(const std::array<std::byte, 4>& code) {
  return std::all_of(code.begin(), code.end(), [](std::byte b) {
    const auto c = std::to_integer<unsigned char>(b);
    return c >= 0x20 && c < 0x7F;
  });
}

// `bytes` is the field's width in the header: a 16-bit 0x0108 has no zero byte, though widened to
// 32 bits it would seem to have two.
bool HasZeroByte(std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    if (((value >> (8 * i)) & 0xFF) == 0) {
      return true;
    }
  }
  return false;
}

// Palm OS type and creator codes are four printable characters, and a header always holds zero
// bytes: they end the name, and fill the high bytes of offsets, counts and flags. A GIF, a text
// or any other file rarely has both at the same places, while a damaged image, cut short or with
// a bad record, keeps them.
bool LooksLikePalmDatabase(const ImageReport& r) {
  if (!r.header_complete || !IsPrintableCode(r.type) || !IsPrintableCode(r.creator)) {
    return false;
  }
  if (std::find(r.name_field.begin(), r.name_field.end(), std::byte{0}) != r.name_field.end()) {
    return true;
  }
  return HasZeroByte(r.attributes, 2) || HasZeroByte(r.version, 2) ||
         HasZeroByte(r.modification_number, 4) || HasZeroByte(r.app_info_offset, 4) ||
         HasZeroByte(r.sort_info_offset, 4) || HasZeroByte(r.unique_id_seed, 4) ||
         HasZeroByte(r.next_record_list, 4) || HasZeroByte(r.record_count, 2);
}

// The length is given because the four bytes have no terminating zero.
std::string Code(const std::array<std::byte, 4>& code) {
  return {reinterpret_cast<const char*>(code.data()), code.size()};
}

}  // namespace

// The order matters. A read that fails before the header is complete leaves nothing to judge, but
// once the header is in, a file of another kind is named as such even if a later read failed. For
// a file stream that failure outranks the problems found, since the rest was not seen.
ImageVerdict JudgeImage(const ImageReport& report) {
  if (report.read_error && !report.header_complete) {
    return ImageVerdict::Unreadable;
  }
  if (!LooksLikePalmDatabase(report)) {
    return ImageVerdict::NotPalmDatabase;
  }
  if (!report.IsStream() || (report.attributes & format::kAttrResourceDb) != 0) {
    return ImageVerdict::NotFileStream;
  }
  if (report.read_error) {
    return ImageVerdict::Unreadable;
  }
  return report.problem_count == 0 ? ImageVerdict::Valid : ImageVerdict::Damaged;
}

std::string DescribeVerdict(const ImageReport& report) {
  switch (JudgeImage(report)) {
    case ImageVerdict::Valid:
      return format::Tr("a valid file-stream image");
    case ImageVerdict::NotPalmDatabase:
      return format::Tr("not a Palm database");
    case ImageVerdict::NotFileStream:
      // Both codes are printable here, as JudgeImage gives this verdict only after testing them.
      return format::Filled(
          format::Tr("a Palm database, not a file stream (type {0}, creator {1})"),
          {Code(report.type), Code(report.creator)});
    case ImageVerdict::Damaged: {
      // front() needs an entry, while the verdict goes by problem_count alone.
      if (report.problems.empty()) {
        return format::Tr("damaged");
      }
      return format::Filled(
          format::Tr("damaged: offset {0}: {1}"),
          {std::to_string(report.problems.front().offset), report.problems.front().description});
    }
    case ImageVerdict::Unreadable:
      return format::Filled(
          format::Tr("unreadable: read failed at offset {0}: {1}"),
          {std::to_string(report.read_error_offset), report.read_error.message()});
  }
  return format::Tr("unknown");
}

std::string_view VerdictCode(ImageVerdict verdict) {
  switch (verdict) {
    case ImageVerdict::Valid:
      return "valid";
    case ImageVerdict::NotPalmDatabase:
      return "not-a-palm-database";
    case ImageVerdict::NotFileStream:
      return "not-a-file-stream";
    case ImageVerdict::Damaged:
      return "damaged";
    case ImageVerdict::Unreadable:
      return "unreadable";
  }
  return "unknown";
}

bool IsImageAlready(disk::FileSystem& disk, const std::string& path) {
  if (!HasImageSuffix(disk::LastPathComponent(path))) {
    return false;
  }
  // The reason is dropped: a file that cannot be opened just does not count as an image.
  std::error_code error;
  const auto source = OpenImage(disk, path, error);
  return source && JudgeImage(ReadImage(*source)) == ImageVerdict::Valid;
}

}  // namespace tolvane::read
