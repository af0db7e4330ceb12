#pragma once

// Reads a Palm OS file-stream database image back: the header, the record list and the "DBLK"
// blocks. It checks what a handheld would trip over and reports each problem with its offset, but
// accepts what other tools do differently (type, creator, unique IDs, a gap of any size, an
// application-info or sort-info block). Memory stays fixed whatever the image says: the record
// list is read in fixed-size chunks and no count or offset from the file sizes an allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "format/stream_db_format.h"

namespace tolvane::read {

// The bytes of one image, read at any offset.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Fills `out` from `offset`. Returns the number of bytes read, fewer than `out` holds only at
  // the end of the source or on an error (then `error` is set).
  virtual std::size_t Read(std::uint64_t offset, std::span<std::byte> out,
                           std::error_code& error) = 0;
  // Its read and write bits, as a POSIX mode: what a file unpacked from it may have at most.
  // Where there are none (an image in memory, Windows), all of them.
  virtual std::uint32_t Permissions() const { return 0666; }
  // Asked once the last byte is read: why what was read may not be one version of the file (it
  // changed since it was opened), or nothing. An image in memory never changes.
  virtual std::error_code ChangeSinceOpened() const { return {}; }
};

// An image held in memory, which must outlive the source.
class MemoryImageSource : public ImageSource {
 public:
  explicit MemoryImageSource(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t Read(std::uint64_t offset, std::span<std::byte> out, std::error_code& error) override;

 private:
  std::span<const std::byte> bytes_;
};

struct ImageProblem {
  std::uint64_t offset = 0;  // where in the image the fault lies
  std::string description;   // plain ASCII, one line
};

// A region of the image that the header points to.
struct ImageExtent {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Only this many problems are kept; `problem_count` counts them all.
inline constexpr std::size_t kMaxReportedProblems = 32;

struct ImageReport {
  std::uint64_t file_size = 0;
  bool header_complete = false;  // false: the file is shorter than the header, fields are zero

  std::array<std::byte, format::kNameSize> name_field{};
  std::uint16_t attributes = 0;
  std::uint16_t version = 0;
  std::uint32_t creation_date = 0;  // Palm time: seconds since 1904-01-01 00:00:00
  std::uint32_t modification_date = 0;
  std::uint32_t last_backup_date = 0;
  std::uint32_t modification_number = 0;
  std::uint32_t app_info_offset = 0;
  std::uint32_t sort_info_offset = 0;
  std::array<std::byte, 4> type{};
  std::array<std::byte, 4> creator{};
  std::uint32_t unique_id_seed = 0;
  std::uint32_t next_record_list = 0;
  std::uint16_t record_count = 0;

  std::optional<ImageExtent> app_info;   // when the header points to one inside the file
  std::optional<ImageExtent> sort_info;  // likewise
  std::uint64_t data_size = 0;           // the sum of the block lengths read

  std::vector<ImageProblem> problems;  // the first kMaxReportedProblems, in the order found
  std::uint64_t problem_count = 0;

  // A failure to read the image itself, which ends the reading at `read_error_offset`.
  std::error_code read_error;
  std::uint64_t read_error_offset = 0;
  // A failure of the data sink, which ends the reading.
  std::error_code sink_error;

  // The name's bytes up to the first zero (all 32 when there is none), 8-bit Windows-1252.
  std::string_view Name() const;
  bool IsStream() const { return (attributes & format::kAttrStream) != 0; }
  // Read to the end, with no problem found.
  bool IsValid() const { return problem_count == 0 && !read_error && !sink_error; }
};

// Receives the carried data bytes in order; an error stops the reading.
using DataSink = std::function<std::error_code(std::span<const std::byte>)>;

// Reads and checks the whole image. When `sink` is given, the data of each block goes to it as
// the blocks are read; it is only the file's data when the report comes back valid.
ImageReport ReadImage(ImageSource& source, const DataSink& sink = {});

}  // namespace tolvane::read
