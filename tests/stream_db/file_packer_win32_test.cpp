// Packing against the real Windows disk, whose directories ignore letter case.

#include <gtest/gtest.h>

#include "stream_db/file_packer.h"
#include "tests/stream_db/expected_image.h"
#include "tests/stream_db/test_files.h"

namespace stream_db {
namespace {

using test_files::Names;
using test_files::Pattern;
using test_files::Read;
using test_files::TempDir;
using test_files::Write;

// The clock is fixed so that the time stored in the image, and with it every byte compared, is the
// same on each run.
PackOptions Into(const TempDir& dir) {
  PackOptions options;
  options.output_directory = dir.path().string();
  options.clock = [] { return std::int64_t{1700000000}; };
  return options;
}

TEST(FilePackerWin32Test, NamesTheImageAsTheDirectoryStoresTheFile) {
  TempDir dir;
  Write(dir / "Nord.gif", Pattern(4097));
  const auto outcome = PackFile((dir / "NORD.GIF").string(), Into(dir));
  ASSERT_EQ(outcome.result, PackResult::Packed) << outcome.error.message();
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Nord.gif", "Nord.gif.pdb"}));
  // 0xE179A180 is 3782844800: the clock's 1700000000 plus the 2082844800 seconds from 1904 to
  // 1970. Comparing inside EXPECT_TRUE keeps a failure from printing thousands of bytes.
  EXPECT_TRUE(Read(dir / "Nord.gif.pdb") == expected::Image("Nord.gif", 0xE179A180, Pattern(4097)));
}

TEST(FilePackerWin32Test, RefusesWildcardsWhichWouldNameOtherFiles) {
  TempDir dir;
  Write(dir / "Nord.gif", Pattern(3));
  // Both patterns match the file that is there, so a lookup that expanded wildcards would succeed
  // and fail this test.
  for (const char* pattern : {"*.gif", "Nord.gi?"}) {
    EXPECT_EQ(PackFile((dir / pattern).string(), Into(dir)).result, PackResult::SourceNotOpened);
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Nord.gif"});
}

}  // namespace
}  // namespace stream_db
