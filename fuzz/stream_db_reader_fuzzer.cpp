// Feeds arbitrary bytes to the image reader as an image. Beside the sanitizers' own checks, it
// traps when the report contradicts itself or the image it came from.

#include <cstddef>
#include <cstdint>
#include <span>

#include "read/stream_db_reader.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolvane::read::MemoryImageSource source(
      std::span(reinterpret_cast<const std::byte*>(data), size));
  std::uint64_t received = 0;
  const tolvane::read::ImageReport report =
      tolvane::read::ReadImage(source, [&received, size](std::span<const std::byte> bytes) {
        // Many blocks' data at a time, but never more than the image holds.
        received += bytes.size();
        Require(!bytes.empty() && received <= size);
        return std::error_code{};
      });

  Require(report.file_size == size);
  Require(!report.read_error && !report.sink_error);  // memory neither fails nor shrinks
  Require(report.problems.size() <= tolvane::read::kMaxReportedProblems);
  Require(report.problem_count >= report.problems.size());
  Require(report.problems.size() == report.problem_count ||
          report.problems.size() == tolvane::read::kMaxReportedProblems);
  for (const auto& problem : report.problems) {
    Require(problem.offset <= size);
    Require(!problem.description.empty());
  }
  Require(report.Name().size() <= tolvane::format::kNameSize);
  if (report.IsValid()) {
    // Every data byte came from the image, behind its own block header.
    Require(report.header_complete && report.IsStream());
    Require(received == report.data_size);
    Require(
        report.data_size + tolvane::format::kHeaderSize +
            std::uint64_t{tolvane::format::kRecordEntrySize + tolvane::format::kBlockHeaderSize} *
                report.record_count <=
        size);
  }
  return 0;
}
