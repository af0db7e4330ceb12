// `pack` then `unpack` gives back every source byte, for sizes around the block boundaries and
// for the largest source an image can carry; `info` finds every packed image valid.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pack/file_packer.h"
#include "tests/cli/run_command.h"
#include "tests/pack/expected_image.h"
#include "tests/test_files.h"

namespace tolvane::cli {

namespace {

namespace fs = std::filesystem;
using test_files::TempDir;

// Sources, images and unpacked files are kept in separate places, so that unpack never finds the
// source under the name it has to write.
class RoundTripTest : public testing::Test {
 protected:
  RoundTripTest() {
    fs::create_directory(dir_ / "packed");
    fs::create_directory(dir_ / "unpacked");
  }

  // Packs `source`, checks the image with info, unpacks it; returns the unpacked file's path.
  fs::path PackAndUnpack(const fs::path& source, std::uint64_t size) {
    pack::PackOptions options;
    options.output_directory = (dir_ / "packed").string();
    // Packing calls the library directly, while info and unpack run as commands. The checks here
    // do not stop the test, so the path is returned even after a failure and the caller's
    // comparison then fails as well.
    const auto outcome = pack::PackFile(source.string(), options);
    EXPECT_EQ(outcome.result, pack::PackResult::Packed) << outcome.error.message();
    const std::string image = (dir_ / "packed" / source.filename()).string() + ".pdb";

    const auto info = RunCommand(RunInfoCommand, {image});
    EXPECT_EQ(info.status, kExitOk) << info.out << info.err;
    // The division rounds down and one is added, so a source that ends on a block boundary gets an
    // empty last block: 4095 bytes make 1 record, 4096 make 2.
    EXPECT_NE(info.out.find("  records:      " + std::to_string(size / 4096 + 1) + "\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("  data size:    " + std::to_string(size) + " bytes\n"),
              std::string::npos)
        << info.out;

    const auto unpack = RunCommand(RunUnpackCommand, {"-C", (dir_ / "unpacked").string(), image});
    EXPECT_EQ(unpack.status, kExitOk) << unpack.err;
    // The same source name is used for size after size, so the image is cleared away before the
    // next round.
    fs::remove(image);
    return dir_ / "unpacked" / source.filename();
  }

  TempDir dir_;
};

TEST_F(RoundTripTest, GivesBackEverySourceByteForSizesAroundTheBlockBoundaries) {
  // The seed differs from run to run and is shown with any failure; put that number here to get
  // the same sizes and bytes again.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<std::size_t> sizes = {0, 1, 4095, 4096, 4097, 8191, 8192, 8193};
  for (int i = 0; i < 24; ++i) {
    const std::size_t blocks = std::uniform_int_distribution<std::size_t>(1, 64)(random);
    const std::size_t nudge = std::uniform_int_distribution<std::size_t>(0, 2)(random);
    // The nudge of 0 to 2, less one, lands just before, on or just after a boundary. Three blocks
    // give 12287, 12288 or 12289 bytes.
    sizes.push_back(blocks * 4096 + nudge - 1);
  }
  for (int i = 0; i < 8; ++i) {
    sizes.push_back(std::uniform_int_distribution<std::size_t>(0, 300000)(random));
  }
  // Drawn as int and narrowed later, because the standard does not allow this distribution to be
  // used with 8-bit types.
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(byte(random));
    }
    const fs::path source = dir_ / "map.gif";
    test_files::Write(source, bytes);
    const fs::path unpacked = PackAndUnpack(source, size);
    EXPECT_TRUE(test_files::Read(unpacked) == bytes);
    // Unpack does not write over a file that is already there, so this one must go before the next
    // size.
    fs::remove(unpacked);
  }
}

// Images built by hand from the layout, around the ends of blocks and of the reader's batches of
// 256 blocks: info counts every block and byte, unpack gives back exactly the data.
TEST_F(RoundTripTest, InfoAndUnpackReadHandMadeImagesAcrossBlockAndBatchBoundaries) {
  const std::size_t batch = 256 * 4096;
  // A size of batch - 1 makes 256 records, exactly one batch. One byte more makes 257, and the
  // second batch then holds nothing but the empty last block.
  const std::size_t sizes[] = {
      0,         4095,         4096,          batch - 4097, batch - 1,        batch,
      batch + 1, batch + 4096, 2 * batch - 1, 2 * batch,    2 * batch + 4097, 3 * batch + 100};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::vector<std::uint8_t> data = test_files::Pattern(size);
    const fs::path image = dir_ / "packed" / "Nord.gif.pdb";
    // The image does not come from the packer, so a mistake shared by packing and unpacking cannot
    // hide here.
    test_files::Write(image, expected::Image("Nord.gif", 3782844800u, data));

    const auto info = RunCommand(RunInfoCommand, {image.string()});
    EXPECT_EQ(info.status, kExitOk) << info.out << info.err;
    EXPECT_NE(info.out.find("  records:      " + std::to_string(size / 4096 + 1) + "\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("  data size:    " + std::to_string(size) + " bytes\n"),
              std::string::npos)
        << info.out;

    const auto unpack =
        RunCommand(RunUnpackCommand, {"-C", (dir_ / "unpacked").string(), image.string()});
    EXPECT_EQ(unpack.status, kExitOk) << unpack.err;
    EXPECT_TRUE(test_files::Read(dir_ / "unpacked" / "Nord.gif") == data);
    fs::remove(dir_ / "unpacked" / "Nord.gif");
  }
}

// Compares two files in fixed-size pieces, without holding either.
bool SameContents(const fs::path& a, const fs::path& b) {
  std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
  std::vector<char> piece_a(1 << 20), piece_b(1 << 20);
  // The last read usually comes up short and sets the end and fail flags, but gcount still tells
  // how many bytes arrived, so that piece is compared before the loop ends.
  while (in_a && in_b) {
    in_a.read(piece_a.data(), static_cast<std::streamsize>(piece_a.size()));
    in_b.read(piece_b.data(), static_cast<std::streamsize>(piece_b.size()));
    // The counts are compared first, because only that many bytes of each buffer belong to the
    // current piece.
    if (in_a.gcount() != in_b.gcount() ||
        !std::equal(piece_a.begin(), piece_a.begin() + in_a.gcount(), piece_b.begin())) {
      return false;
    }
  }
  // A file that could not be opened has failed without reaching its end, so the result is false
  // rather than a match of two empty files.
  return in_a.eof() && in_b.eof();
}

TEST_F(RoundTripTest, GivesBackTheLargestSourceAnImageCanCarry) {
  // The record count is a 16-bit field, so 65535 blocks are the limit. This size fills 65534 of
  // them and puts 4095 bytes in the last; one more byte would call for a 65536th.
  constexpr std::uint64_t kLargest = 65535ull * 4096 - 1;  // 268431359
  const fs::path source = dir_ / "huge.gif";
  {
    // Mostly a hole; bytes written at the start, around a block boundary and at the very end.
    std::ofstream out(source, std::ios::binary);
    out << "GIF89a";
    // The six letters straddle the boundary at 4096000, three on each side.
    out.seekp(4096 * 1000 - 3);
    out << "across";
    // Four bytes written from here end exactly at the largest size, which sets the length of the
    // file.
    out.seekp(static_cast<std::streamoff>(kLargest - 4));
    out << "last";
  }
  // The stream has been closed by the end of its scope, so all bytes are written out before the
  // size is read.
  ASSERT_EQ(fs::file_size(source), kLargest);
  const fs::path unpacked = PackAndUnpack(source, kLargest);
  EXPECT_EQ(fs::file_size(unpacked), kLargest);
  EXPECT_TRUE(SameContents(source, unpacked));
}

}  // namespace

}  // namespace tolvane::cli
