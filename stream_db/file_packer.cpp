/*
 * Answers every pack request with SourceNotOpened; the one-argument PackFile forwards with default
 * options and keeps only the result.
 */
#include "stream_db/file_packer.h"

namespace stream_db {

// Placeholder until the packer lands.
PackResult PackFile(const std::string& source_path) { return PackFile(source_path, {}).result; }
PackOutcome PackFile(const std::string&, const PackOptions&) {
  // No system call ran, so the error stays empty.
  return {PackResult::SourceNotOpened, {}, {}};
}
std::string_view DescribePackResult(PackResult) { return "not implemented"; }

}  // namespace stream_db
