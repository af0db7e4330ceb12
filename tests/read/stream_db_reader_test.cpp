// The image reader on hand-made images: what it reads, what it accepts from other tools, every
// fault it must report with its offset, and that its memory does not follow the image's size.

#include "read/stream_db_reader.h"
#include "read/image_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/read/hand_made_image.h"

namespace tolvane::read {

namespace {

using hand_made::Image;
using hand_made::Layout;

struct ReadResult {
  ImageReport report;
  std::vector<std::uint8_t> data;  // what reached the sink
};

ReadResult Read(const std::vector<std::uint8_t>& bytes) {
  MemoryImageSource source(
      std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
  ReadResult result;
  result.report = ReadImage(source, [&result](std::span<const std::byte> chunk) {
    for (std::byte b : chunk) {
      result.data.push_back(std::to_integer<std::uint8_t>(b));
    }
    return std::error_code{};
  });
  return result;
}

std::vector<std::uint64_t> ProblemOffsets(const ImageReport& report) {
  std::vector<std::uint64_t> offsets;
  for (const auto& problem : report.problems) {
    offsets.push_back(problem.offset);
  }
  return offsets;
}

std::string Problems(const ImageReport& report) {
  std::string text;
  for (const auto& problem : report.problems) {
    text += std::to_string(problem.offset) + ": " + problem.description + "\n";
  }
  return text;
}

std::string Chars(const std::array<std::byte, 4>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), 4};
}

TEST(StreamDbReaderTest, ReadsTheHeaderOfAPackedImage) {
  const Image image(Layout{.data_size = 5000, .name = "Nord.gif"});
  const auto [report, data] = Read(image.bytes);
  EXPECT_TRUE(report.IsValid()) << Problems(report);
  EXPECT_TRUE(report.header_complete);
  EXPECT_EQ(report.Name(), "Nord.gif");
  EXPECT_EQ(report.attributes, 0x0088);
  EXPECT_TRUE(report.IsStream());
  EXPECT_EQ(report.version, 1);
  EXPECT_EQ(report.creation_date, hand_made::kPalmTime);
  EXPECT_EQ(report.modification_date, hand_made::kPalmTime);
  EXPECT_EQ(report.last_backup_date, hand_made::kPalmTime);
  EXPECT_EQ(Chars(report.type), "DATA");
  EXPECT_EQ(Chars(report.creator), "Qbtz");
  EXPECT_EQ(report.unique_id_seed, 0x28000000u);
  EXPECT_EQ(report.record_count, 2);
  EXPECT_EQ(report.file_size, 80u + 16 * 2 + 5000);
  EXPECT_EQ(report.data_size, 5000u);
  EXPECT_FALSE(report.app_info);
  EXPECT_FALSE(report.sort_info);
}

// Sizes at the block boundaries, and one past the 512 entries the reader takes at a time.
TEST(StreamDbReaderTest, GivesBackEveryDataByteInOrder) {
  for (std::size_t size : std::vector<std::size_t>{0, 1, 4095, 4096, 4097, 8192, 600 * 4096 + 17}) {
    SCOPED_TRACE(size);
    const Image image(Layout{.data_size = size});
    const auto [report, data] = Read(image.bytes);
    EXPECT_TRUE(report.IsValid()) << Problems(report);
    EXPECT_EQ(report.record_count, size / 4096 + 1);
    EXPECT_EQ(report.data_size, size);
    EXPECT_TRUE(data == image.data);
  }
}

TEST(StreamDbReaderTest, ANameOf31BytesAndThenAZeroIsWhole) {
  const Image image(Layout{.name = std::string(31, 'n')});
  const auto [report, data] = Read(image.bytes);
  EXPECT_TRUE(report.IsValid()) << Problems(report);
  EXPECT_EQ(report.Name(), std::string(31, 'n'));
}

// What other tools write differently is read without complaint.
TEST(StreamDbReaderTest, AcceptsWhatOtherToolsDoDifferently) {
  struct Case {
    const char* what;
    Layout layout;
    std::function<void(Image&)> change;
  };
  const std::vector<Case> cases = {
      {"another type and creator",
       {.data_size = 10},
       [](Image& i) {
         i.SetChars(60, "TEXt");
         i.SetChars(64, "REAd");
       }},
      {"unique IDs all zero, record attributes clear",
       {.data_size = 9000},
       [](Image& i) {
         for (std::size_t r = 0; r < i.record_count; ++r) {
           i.Set32(Image::EntryOffset(r) + 4, 0);
         }
       }},
      {"a unique-ID seed, version, dates and modification number of 0",
       {.data_size = 10},
       [](Image& i) {
         for (std::size_t offset : {34u, 36u, 40u, 44u, 48u, 68u}) {
           i.Set32(offset, 0);
         }
       }},
      {"other attribute bits beside the file-stream bit",
       {},
       [](Image& i) { i.Set16(32, 0x0A82); }},
      {"no gap before the first record", {.data_size = 5000, .gap = 0}, [](Image&) {}},
      {"a gap of 300 bytes", {.data_size = 5000, .gap = 300}, [](Image&) {}},
      {"bytes after the Name's zero", {}, [](Image& i) { i.SetChars(20, "junk"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(c.layout);
    c.change(image);
    const auto [report, data] = Read(image.bytes);
    EXPECT_TRUE(report.IsValid()) << Problems(report);
    EXPECT_TRUE(data == image.data);
  }
}

TEST(StreamDbReaderTest, ReportsAnAppInfoAndASortInfoBlock) {
  const Image image(Layout{.data_size = 100, .app_info_size = 20, .sort_info_size = 12});
  const auto [report, data] = Read(image.bytes);
  EXPECT_TRUE(report.IsValid()) << Problems(report);
  ASSERT_TRUE(report.app_info);
  ASSERT_TRUE(report.sort_info);
  // Header 78, one entry of 8, the gap of 2: the app-info block starts at 88.
  EXPECT_EQ(report.app_info->offset, 88u);
  EXPECT_EQ(report.app_info->size, 20u);
  EXPECT_EQ(report.sort_info->offset, 108u);
  EXPECT_EQ(report.sort_info->size, 12u);
  EXPECT_TRUE(data == image.data);

  const Image app_only(Layout{.data_size = 100, .app_info_size = 20});
  const auto only = Read(app_only.bytes).report;
  ASSERT_TRUE(only.app_info);
  EXPECT_EQ(only.app_info->size, 20u);
  EXPECT_FALSE(only.sort_info);
}

TEST(StreamDbReaderTest, AnImageWithNoRecordsCarriesNothing) {
  Image image;
  image.bytes.resize(80);  // header and gap, no entry, no block
  image.Set16(76, 0);
  const auto [report, data] = Read(image.bytes);
  EXPECT_TRUE(report.IsValid()) << Problems(report);
  EXPECT_EQ(report.data_size, 0u);
  EXPECT_TRUE(data.empty());
}

// With no record nothing carries what follows the gap, however much there is: the data is lost.
TEST(StreamDbReaderTest, AnImageWithNoRecordsAndMoreBytesIsAProblem) {
  for (const std::size_t extra : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(extra);
    Image image;
    image.bytes.resize(80 + extra, 0x41);
    image.Set16(76, 0);
    const auto report = Read(image.bytes).report;
    EXPECT_EQ(Problems(report), "80: the image has no records, yet " + std::to_string(extra) +
                                    " bytes follow its record list and gap\n");
  }
  // An app-info block is where such bytes belong.
  Image with_app_info;
  with_app_info.bytes.resize(100);
  with_app_info.Set16(76, 0);
  with_app_info.Set32(52, 80);
  const auto report = Read(with_app_info.bytes).report;
  EXPECT_TRUE(report.IsValid()) << Problems(report);
  ASSERT_TRUE(report.app_info);
  EXPECT_EQ(report.app_info->size, 20u);
}

// Every fault a handheld would trip over, with the offsets where each shows. Images of 5000
// bytes of data: two entries at 78 and 86, the gap at 94, blocks at 96 (4096 bytes) and 4200
// (904 bytes), 5112 bytes in all.
TEST(StreamDbReaderTest, ReportsEveryFaultWithItsOffset) {
  struct Case {
    const char* what;
    std::function<void(Image&)> change;
    std::vector<std::uint64_t> offsets;  // of every problem, in order
    std::string first;                   // part of the first problem's description
  };
  const std::vector<Case> cases = {
      {"shorter than the header",
       [](Image& i) { i.bytes.resize(77); },
       {0},
       "77 bytes, shorter than the 78-byte header"},
      {"Name without a zero byte",
       [](Image& i) { i.SetChars(0, std::string(32, 'N')); },
       {0},
       "no terminating zero"},
      {"empty Name", [](Image& i) { i.SetChars(0, std::string(8, '\0')); }, {0}, "empty"},
      {"no file-stream bit",
       [](Image& i) { i.Set16(32, 0x0008); },
       {32},
       "attributes 0x0008 lack the file-stream bit 0x0080"},
      {"a resource database", [](Image& i) { i.Set16(32, 0x0081); }, {32}, "resource database"},
      {"a next record list",
       [](Image& i) { i.Set32(72, 0x1000); },
       {72},
       "next-record-list field is 0x00001000"},
      {"record list past the end of the file",
       [](Image& i) { i.Set16(76, 700); },
       {76},
       "700 entries ends at offset 5678, past the end of the file (5112 bytes)"},
      {"offset into the record list",
       [](Image& i) { i.Set32(86, 90); },
       {86},
       "record 1's data offset 90 points into the header or the record list, which end at 94"},
      {"offset past the end",
       [](Image& i) { i.Set32(86, 6000); },
       {86},
       "record 1's data offset 6000 is past the end of the file"},
      // Record 0 then holds block 1, 904 bytes long, and record 1 comes before it.
      {"offsets out of order",
       [](Image& i) { i.Set32(78, 4200), i.Set32(86, 96); },
       {4204, 86},
       "block 0 holds 904 bytes; every block but the last holds 4096"},
      {"bad block signature",
       [](Image& i) { i.SetChars(4200, "DBLQ"); },
       {4200},
       "record 1's block signature is \"DBLQ\", not \"DBLK\""},
      {"unprintable block signature",
       [](Image& i) { i.Set32(96, 0x00FF0A41); },
       {96},
       "\"\\x00\\xFF\\x0AA\""},
      {"a short block before the last",
       [](Image& i) { i.Set32(100, 4095); },
       {100, 4199},
       "block 0 holds 4095 bytes; every block but the last holds 4096"},
      {"a long block before the last",
       [](Image& i) { i.Set32(100, 4097); },
       {100, 100},
       "block 0 holds 4097 bytes"},
      {"a last block of 4096",
       [](Image& i) { i.Set32(4204, 4096); },
       {4204, 4204},
       "the last block, block 1, holds 4096 bytes; it must hold fewer than 4096"},
      {"last block cut short",
       [](Image& i) { i.bytes.resize(5100); },
       {4204},
       "block 1's 904 data bytes run past the end of the file, which has room for 892"},
      {"bytes after the last block",
       [](Image& i) { i.bytes.resize(5120, 0); },
       {5112},
       "the file has 8 bytes after the data of block 1"},
      {"last record too short for a block header",
       [](Image& i) { i.bytes.resize(4205); },
       {4200},
       "record 1 is 5 bytes, too short"},
      {"app-info into the record list",
       [](Image& i) { i.Set32(52, 80); },
       {52},
       "the app-info offset 80 points into the header or the record list"},
      {"app-info past the end",
       [](Image& i) { i.Set32(52, 9999); },
       {52},
       "the app-info offset 9999 is past the end of the file"},
      {"sort-info inside the records",
       [](Image& i) { i.Set32(56, 200); },
       {56},
       "the sort-info offset 200 is not before the first record, at 96"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(Layout{.data_size = 5000});
    ASSERT_EQ(image.bytes.size(), 5112u);
    c.change(image);
    const auto [report, data] = Read(image.bytes);
    EXPECT_FALSE(report.IsValid());
    EXPECT_EQ(report.problem_count, c.offsets.size()) << Problems(report);
    EXPECT_EQ(ProblemOffsets(report), c.offsets) << Problems(report);
    ASSERT_FALSE(report.problems.empty());
    EXPECT_NE(report.problems.front().description.find(c.first), std::string::npos)
        << Problems(report);
    EXPECT_FALSE(report.read_error);
  }
}

TEST(StreamDbReaderTest, KeepsTheFirstProblemsAndCountsThemAll) {
  Image image(Layout{.data_size = 100 * 4096});
  for (std::size_t r = 0; r < image.record_count; ++r) {
    image.SetChars(image.BlockOffset(r), "XXXX");
  }
  const auto report = Read(image.bytes).report;
  EXPECT_EQ(report.problem_count, 101u);
  ASSERT_EQ(report.problems.size(), kMaxReportedProblems);
  EXPECT_EQ(report.problems.back().offset, image.BlockOffset(kMaxReportedProblems - 1));
}

// --- Sources that fail, and what the reader asks of them -------------------------------------

// Serves a packed image of any size without holding it, and notes every read.
class GeneratedImageSource : public ImageSource {
 public:
  explicit GeneratedImageSource(std::uint64_t data_size)
      : data_size_(data_size), count_(data_size / 4096 + 1) {}

  std::uint64_t Size() const override { return 80 + 16 * count_ + data_size_; }

  std::size_t Read(std::uint64_t offset, std::span<std::byte> out, std::error_code&) override {
    largest_read = std::max(largest_read, out.size());
    ++reads;
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), Size() - offset));
    for (std::size_t i = 0; i < count;) {
      const std::uint64_t at = offset + i;
      const std::uint64_t blocks_start = 80 + 8 * count_;
      const std::uint64_t in_block = (at - blocks_start) % 4104;
      if (at >= blocks_start && in_block >= 8) {
        // Data bytes, a whole run at once: one value per block.
        const auto run =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - i, 4104 - in_block));
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(i), run,
                    static_cast<std::byte>((at - blocks_start) / 4104));
        i += run;
      } else {
        out[i++] = static_cast<std::byte>(ByteAt(at));
      }
    }
    return count;
  }

  std::size_t largest_read = 0;
  std::size_t reads = 0;

 private:
  std::uint8_t ByteAt(std::uint64_t offset) const {
    auto be = [](std::uint64_t value, std::uint64_t at, int size) {
      return static_cast<std::uint8_t>(value >> (8 * (size - 1 - static_cast<int>(at))));
    };
    if (offset < 78) {
      if (offset == 0) {
        return 'N';
      }
      if (offset == 32 || offset == 33) {
        return be(0x0088, offset - 32, 2);
      }
      if (offset == 76 || offset == 77) {
        return be(count_, offset - 76, 2);
      }
      return 0;
    }
    const std::uint64_t list_end = 78 + 8 * count_;
    if (offset < list_end) {
      const std::uint64_t entry = (offset - 78) / 8, at = (offset - 78) % 8;
      return at < 4 ? be(80 + 8 * count_ + 4104 * entry, at, 4) : be(0x40000029 + entry, at - 4, 4);
    }
    if (offset < list_end + 2) {
      return 0;
    }
    const std::uint64_t block = (offset - list_end - 2) / 4104, at = (offset - list_end - 2) % 4104;
    if (at < 4) {
      return static_cast<std::uint8_t>("DBLK"[at]);
    }
    return be(block + 1 < count_ ? 4096 : data_size_ % 4096, at - 4, 4);
  }

  std::uint64_t data_size_;
  std::uint64_t count_;
};

TEST(StreamDbReaderTest, ReadsTheLargestImageInLargeReadsAndPassesOnLargeSpans) {
  GeneratedImageSource source(268431359);  // 65535 blocks, the last of 4095 bytes
  std::uint64_t received = 0;
  std::size_t spans = 0;
  bool data_right = true;
  const auto report = ReadImage(source, [&](std::span<const std::byte> bytes) {
    // Each data byte of block i is i, so the byte at data position p is p / 4096.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      data_right &= bytes[i] == static_cast<std::byte>((received + i) / 4096);
    }
    received += bytes.size();
    ++spans;
    return std::error_code{};
  });
  EXPECT_TRUE(report.IsValid()) << Problems(report);
  EXPECT_EQ(report.record_count, 65535);
  EXPECT_EQ(report.data_size, 268431359u);
  EXPECT_EQ(received, 268431359u);
  EXPECT_TRUE(data_right);
  // 256 blocks of 4104 bytes at a time, whatever the image says.
  EXPECT_LE(source.largest_read, 256u * 4104);
  // The 65535 blocks in 256 reads of 256 blocks, the record list in 128 chunks of 512 entries,
  // the header: about 400 reads, not one a block.
  EXPECT_LT(source.reads, 400u);
  EXPECT_EQ(spans, 256u);  // 255 spans of 256 blocks' data, then one of the last 255
}

TEST(StreamDbReaderTest, ARecordAcrossTheEndOfTheReadWindowIsReadWhole) {
  // Four bytes too many after block 0 put every later block 4 bytes off the 256-block window,
  // so that block 255's header and data cross its end.
  Image image(Layout{.data_size = 300 * 4096 + 10});
  const std::size_t after_block_0 = image.BlockOffset(0) + 8 + 4096;
  image.bytes.insert(image.bytes.begin() + static_cast<std::ptrdiff_t>(after_block_0), 4, 0xEE);
  for (std::size_t i = 1; i < image.record_count; ++i) {
    image.Set32(Image::EntryOffset(i), static_cast<std::uint32_t>(image.BlockOffset(i) + 4));
  }
  const auto report = Read(image.bytes).report;
  ASSERT_EQ(report.problem_count, 1u) << Problems(report);
  EXPECT_EQ(report.problems[0].offset, after_block_0);
  EXPECT_EQ(report.problems[0].description, "record 0 has 4 bytes after the data of block 0");
  EXPECT_EQ(report.data_size, 300u * 4096 + 10);
  EXPECT_FALSE(report.read_error);
}

TEST(StreamDbReaderTest, AHugeRecordCountOverATinyFileAllocatesNothingFromIt) {
  // 65535 entries all pointing at offset 0, in a file just large enough to hold them.
  Image image;
  image.bytes.assign(78 + 8 * 65535, 0);
  image.SetChars(0, "x");
  image.Set16(32, 0x0080);
  image.Set16(76, 65535);
  const auto report = Read(image.bytes).report;
  EXPECT_EQ(report.problem_count, 65535u);
  EXPECT_EQ(report.problems.size(), kMaxReportedProblems);
}

// Fails every read that reaches `fail_at`, the way a disk error would.
class FailingSource : public MemoryImageSource {
 public:
  FailingSource(std::span<const std::byte> bytes, std::uint64_t fail_at, std::error_code error)
      : MemoryImageSource(bytes), fail_at_(fail_at), error_(error) {}
  std::size_t Read(std::uint64_t offset, std::span<std::byte> out,
                   std::error_code& error) override {
    if (offset + out.size() <= fail_at_) {
      return MemoryImageSource::Read(offset, out, error);
    }
    error = error_;
    return static_cast<std::size_t>(fail_at_ > offset ? fail_at_ - offset : 0);
  }

 private:
  std::uint64_t fail_at_;
  std::error_code error_;
};

TEST(StreamDbReaderTest, AReadErrorEndsTheReadingWithItsOffset) {
  const Image image(Layout{.data_size = 9000});
  const std::span bytes(reinterpret_cast<const std::byte*>(image.bytes.data()), image.bytes.size());
  for (const std::error_code error :
       {std::make_error_code(std::errc::io_error), std::error_code{}}) {
    SCOPED_TRACE(error.message());
    FailingSource source(bytes, 5000, error);
    const auto report = ReadImage(source);
    EXPECT_FALSE(report.IsValid());
    EXPECT_EQ(report.read_error_offset, 5000u);
    // With no error of its own, a short read means that the file shrank under the reader.
    EXPECT_EQ(report.read_error.message(),
              error ? error.message() : "the file shrank while it was read");
  }
}

TEST(StreamDbReaderTest, ASinkErrorStopsTheReading) {
  // 600 blocks: their data goes to the sink in three spans, of 256, 256 and 88 blocks.
  const Image image(Layout{.data_size = 600 * 4096});
  MemoryImageSource source(
      std::span(reinterpret_cast<const std::byte*>(image.bytes.data()), image.bytes.size()));
  int calls = 0;
  const auto report = ReadImage(source, [&calls](std::span<const std::byte>) {
    return ++calls == 2 ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(report.sink_error, std::errc::no_space_on_device);
  EXPECT_FALSE(report.IsValid());
}

TEST(StreamDbReaderTest, OpensOnlyRegularFiles) {
  test_files::TempDir dir;
  std::error_code error;
  const auto disk = disk::MakeRealFileSystem();
  EXPECT_FALSE(OpenImage(*disk, (dir / "missing.pdb").string(), error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(OpenImage(*disk, dir.path().string(), error));
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_EQ(error.message(), "a folder, not a file");  // on every system alike
#ifndef _WIN32
  // A named pipe with no writer: refused at once, not waited on.
  ASSERT_EQ(mkfifo((dir / "pipe.pdb").c_str(), 0600), 0);
  EXPECT_FALSE(OpenImage(*disk, (dir / "pipe.pdb").string(), error));
  EXPECT_EQ(error.message(), "not a regular file");
#endif

  const Image image(Layout{.data_size = 4097});
  test_files::Write(dir / "Nord.gif.pdb", image.bytes);
  const auto source = OpenImage(*disk, (dir / "Nord.gif.pdb").string(), error);
  ASSERT_TRUE(source) << error.message();
  EXPECT_EQ(source->Size(), image.bytes.size());
  const auto report = ReadImage(*source);
  EXPECT_TRUE(report.IsValid()) << Problems(report);
  EXPECT_EQ(report.data_size, 4097u);
}

}  // namespace

// The fuzzer's seeds, and every input that ever made it fail: each named valid-* must read as
// valid, every other one as invalid, and none may trip the sanitizers.
TEST(StreamDbReaderCorpusTest, ReadsEverySeedAndRegressionCase) {
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TOLVANE_READER_CORPUS)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const auto report = Read(test_files::Read(entry.path())).report;
    EXPECT_EQ(report.IsValid(), name.rfind("valid-", 0) == 0) << Problems(report);
    EXPECT_LE(report.problems.size(), kMaxReportedProblems);
    ++files;
  }
  EXPECT_GE(files, 20u);
}

}  // namespace tolvane::read
