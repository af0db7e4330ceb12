/*
 * Checks how a source file becomes a .pdb image, both through PackFile for one file and through
 * PackRun, which takes many and tells each outcome to a callback. Some tests work in real
 * temporary directories; the others set options.file_system to a fake disk, arrange its sources
 * and faults, and then read its committed images, counters and event log. FixedClock pins the
 * dates so that whole images can be compared with expected::Image. A run may hold its reports
 * until Finish or its own destruction, so whatever a callback captures must outlive the run.
 */
#include "pack/file_packer.h"

#include <gtest/gtest.h>

#include <set>

#include "disk/disk_error.h"
#include "disk/output_batch.h"
#include "disk/path.h"

#include "tests/disk/fake_file_system.h"
#include "tests/pack/expected_image.h"
#include "tests/test_files.h"

namespace tolvane::pack {
namespace {

using fake::Call;
using fake::DiskFullPast;
using test_files::Names;
using test_files::Pattern;
using test_files::Read;
using test_files::TempDir;
using test_files::WorkingDirectory;
using test_files::Write;

// The two constants belong together: 1700000000 + 2082844800, the seconds from 1904 to 1970, is
// 3782844800, or 0xE179A180. Changing one means changing the other and the date bytes spelled out
// in the 96-byte image.
constexpr std::int64_t kUnixTime = 1700000000;   // 2023-11-14 22:13:20 UTC
constexpr std::uint32_t kPalmTime = 0xE179A180;  // the same instant from 1904

// With no argument the output directory stays empty, and the image's path is then its bare file
// name. Without the fixed clock an image could not be compared whole, because its date bytes would
// depend on when the test ran.
PackOptions FixedClock(std::string output_directory = {}) {
  PackOptions options;
  options.output_directory = std::move(output_directory);
  options.clock = [] { return kUnixTime; };
  return options;
}

// An empty file still gets one block: 78 bytes of header, 8 for the block's entry, 2 of gap and 8
// for the block's own header make 96. The bytes are spelled out here, so this test does not depend
// on expected::Image as the others do.
TEST(FilePackerTest, EmptySourceGivesThe96ByteImage) {
  TempDir dir;
  Write(dir / "a", {});
  const auto outcome = PackFile((dir / "a").string(), FixedClock(dir.path().string()));
  ASSERT_EQ(outcome.result, PackResult::Packed) << outcome.error.message();
  // Numbers are stored high byte first. The name fills offsets 0 to 31, the same date stands three
  // times at 36 to 47, "DATA" begins at 60 and the two-byte block count is at 76. The entry at 78
  // holds the block's offset: 78 + 8 + 2 = 88 = 0x58.
  const std::vector<std::uint8_t> image = {
      'a',  0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0x00, 0x88, 0x00, 0x01, 0xE1, 0x79, 0xA1,
      0x80, 0xE1, 0x79, 0xA1, 0x80, 0xE1, 0x79, 0xA1, 0x80, 0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    'D',  'A',  'T',  'A',  'Q',
      'b',  't',  'z',  0x28, 0,    0,    0,    0,    0,    0,    0,    0x00, 0x01,  // n = 1
      0x00, 0x00, 0x00, 0x58, 0x40, 0x00, 0x00, 0x29,   // block at 88, unique ID 41
      0x00, 0x00,                                       // gap
      'D',  'B',  'L',  'K',  0x00, 0x00, 0x00, 0x00};  // last block, no data
  EXPECT_EQ(Read(dir / "a.pdb"), image);
}

TEST(FilePackerTest, ImagesAreByteExactAroundBlockBoundaries) {
  // Sizes around one block, around the packer's batches of blocks, and a large one.
  const std::size_t sizes[] = {1,          4095,
                               4096,       4097,
                               8192,       127 * 4096 + 5,
                               128 * 4096, 128 * 4096 + 1,
                               300 * 4096, 1000 * 4096 + 4095};
  TempDir dir;
  for (const std::size_t size : sizes) {
    const auto data = Pattern(size);
    Write(dir / "carte.gif", data);
    const auto outcome = PackFile((dir / "carte.gif").string(), FixedClock(dir.path().string()));
    ASSERT_EQ(outcome.result, PackResult::Packed) << size;
    const auto image = Read(dir / "carte.gif.pdb");
    // The 80 is the header and the gap, 78 + 2; each block then costs 16 bytes, 8 for its entry
    // and 8 for its own header. For 4096 bytes that gives 80 + 16 * 2 + 4096 = 4208.
    EXPECT_EQ(image.size(), 80 + 16 * (size / 4096 + 1) + size) << size;
    // The comparison sits inside EXPECT_TRUE, so a mismatch prints the source size and not the
    // contents of two large vectors.
    EXPECT_TRUE(image == expected::Image("carte.gif", kPalmTime, data)) << size;
  }
}

TEST(FilePackerTest, WritesIntoTheWorkingDirectoryNotBesideTheSource) {
  TempDir source_dir, work_dir;
  Write(source_dir / "carte.gif", Pattern(10));
  {
    // The inner block ends the change of directory before the listings below are taken and before
    // work_dir itself is destroyed.
    WorkingDirectory cd(work_dir.path());
    // Default options are used here, without the fixed clock, so the dates are unknown and only
    // the file names can be checked.
    ASSERT_EQ(PackFile((source_dir / "carte.gif").string()), PackResult::Packed);
  }
  EXPECT_EQ(Names(work_dir.path()), std::vector<std::string>{"carte.gif.pdb"});
  EXPECT_EQ(Names(source_dir.path()), std::vector<std::string>{"carte.gif"});
}

TEST(FilePackerTest, ReplacesAnExistingImageAndLeavesNothingElse) {
  TempDir dir;
  Write(dir / "plan", Pattern(5000));
  // The older file is far longer than the new image, which takes 80 + 16 * 2 + 5000 = 5112 bytes.
  // If the packer wrote over it without cutting it off, a tail of 0xEE would remain and the
  // comparison below would fail.
  Write(dir / "plan.pdb", std::vector<std::uint8_t>(100000, 0xEE));
  const auto outcome = PackFile((dir / "plan").string(), FixedClock(dir.path().string()));
  ASSERT_EQ(outcome.result, PackResult::Packed);
  EXPECT_EQ(outcome.output_path, (dir / "plan.pdb").string());
  EXPECT_TRUE(Read(dir / "plan.pdb") == expected::Image("plan", kPalmTime, Pattern(5000)));
  // Only the source and the image may be left: a temporary file that the packer forgot would show
  // up in this list.
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"plan", "plan.pdb"}));
}

TEST(FilePackerTest, NameFieldHoldsAtMost31BytesWhileTheFileKeepsTheWholeName) {
  // The names are 4, 31, 32 and 40 bytes long: well inside the limit, exactly at it, one over, and
  // far over.
  const std::string names[] = {"plan", std::string(27, 'n') + ".gif", std::string(28, 'n') + ".gif",
                               std::string(36, 'n') + ".inf"};
  TempDir dir;
  for (const auto& name : names) {
    Write(dir / name, Pattern(3));
    ASSERT_EQ(PackFile((dir / name).string(), FixedClock(dir.path().string())).result,
              PackResult::Packed);
    // The cut counts bytes and gives the extension no special treatment: the 32-byte name ends in
    // ".gi" in the field. The field itself is 32 bytes wide, so 31 leave room for a closing zero.
    EXPECT_TRUE(Read(dir / (name + ".pdb")) ==
                expected::Image(name.substr(0, 31), kPalmTime, Pattern(3)))
        << name;
  }
}

TEST(FilePackerTest, DatesComeFromTheClockOnceAndWrapAt32Bits) {
  struct Case {
    std::int64_t unix_time;
    std::uint32_t palm_time;
  };
  // The Unix epoch is 2082844800 seconds after 1904. In the last row the sum is 4294967296 + 5,
  // which is 5 once reduced to 32 bits, so the expected date starts again from zero instead of
  // failing or sticking at the maximum.
  const Case cases[] = {{0, 2082844800u},
                        {kUnixTime, kPalmTime},
                        {4294967296 - 2082844800 + 5, 5}};  // past 2040-02-06 the count wraps
  TempDir dir;
  Write(dir / "x", Pattern(1));
  for (const auto& c : cases) {
    PackOptions options = FixedClock(dir.path().string());
    int calls = 0;
    // The comma operator counts the call and then yields the time. The counter is declared anew in
    // each round, so the check below speaks of one PackFile call.
    options.clock = [&] { return ++calls, c.unix_time; };
    ASSERT_EQ(PackFile((dir / "x").string(), options).result, PackResult::Packed);
    // The header carries the date three times. Reading the clock once is what keeps the three
    // equal even if a second passes during packing.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Read(dir / "x.pdb") == expected::Image("x", c.palm_time, Pattern(1)));
  }
}

TEST(FilePackerTest, TwoRunsDifferOnlyInTheirDates) {
  TempDir dir;
  Write(dir / "x.gif", Pattern(9000));
  // Both calls write the same x.gif.pdb, so each image has to be read back into memory before the
  // next call replaces it.
  auto pack_at = [&](std::int64_t when) {
    PackOptions options;
    options.output_directory = dir.path().string();
    options.clock = [when] { return when; };
    EXPECT_EQ(PackFile((dir / "x.gif").string(), options).result, PackResult::Packed);
    return Read(dir / "x.gif.pdb");
  };
  auto first = pack_at(kUnixTime);
  auto second = pack_at(kUnixTime + 3600);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Offsets 36 to 47 hold the three dates. An hour is 0x0E10, which turns 0xE179A180 into
    // 0xE179AF90: only the two low bytes of each date change. The skipped bytes are therefore not
    // expected to differ one by one; it is enough that the images differ somewhere.
    if (i < 36 || i >= 48) {
      EXPECT_EQ(first[i], second[i]) << "offset " << i;
    }
  }
  EXPECT_NE(first, second);
}

TEST(FilePackerTest, RefusalsOnTheRealDiskCreateNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  Write(dir / "carte.gif", Pattern(10));
  struct Case {
    std::string path;
    std::string output_directory;
    PackResult result;
  };
  // The overlong path adds kMaxPathLength bytes to the directory's own path, so it passes the
  // limit however short that path is. The last row pairs a readable source with an output folder
  // that does not exist, which the packer must refuse and not create.
  const Case cases[] = {
      {(dir / "absent.gif").string(), dir.path().string(), PackResult::SourceNotOpened},
      {(dir / "folder").string(), dir.path().string(), PackResult::SourceNotOpened},
      {dir.path().string() + std::string(disk::kMaxPathLength, 'p'), dir.path().string(),
       PackResult::SourcePathTooLong},
      {(dir / "carte.gif").string(), (dir / "missing-folder").string(),
       PackResult::OutputNotCreated},
  };
  for (const auto& c : cases) {
    const auto outcome = PackFile(c.path, FixedClock(c.output_directory));
    EXPECT_EQ(outcome.result, c.result) << c.path;
    EXPECT_TRUE(outcome.error) << c.path;
    // The directory must still list just the two entries it started with, which rules out an
    // image, a temporary file and a newly made output folder after each refusal.
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"carte.gif", "folder"})) << c.path;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
  }
}

// --- Faults through the disk seam -------------------------------------------------------------

TEST(FilePackerTest, FaultsNeverLeaveAnImage) {
  struct Case {
    const char* what;
    // Called once the source holds its 700000 bytes, so a case can make the reported size disagree
    // with the bytes that are really delivered, or add a fault to the disk.
    std::function<void(fake::FileSystem&, fake::Source&)> arrange;
    PackResult result;
    // Tells refusals made before any output is opened from faults that strike later, when an
    // output exists and has to be thrown away.
    bool output_created;
  };
  // The size 268431360 is 65535 * 4096 and would need 65536 blocks, one more than the image's
  // two-byte count can hold. The changed sizes miss the real 700000 by one byte either way, and by
  // a whole block: 4096 fewer leaves the same 3680 bytes in the last block, so the length of the
  // tail alone would not reveal the growth.
  const Case cases[] = {
      {"not a regular file", [](auto&, auto& s) { s.regular = false; }, PackResult::SourceNotOpened,
       false},
      {"too large", [](auto&, auto& s) { s.reported_size = 268431360; }, PackResult::SourceTooLarge,
       false},
      {"read fails in the second batch",
       [](auto& disk, auto&) { disk.faults.push_back({.call = Call::Read, .past_byte = 600000}); },
       PackResult::SourceReadFailed, true},
      {"shrinks after it was measured", [](auto&, auto& s) { s.reported_size = 700001; },
       PackResult::SourceChanged, true},
      {"grows after it was measured", [](auto&, auto& s) { s.reported_size = 699999; },
       PackResult::SourceChanged, true},
      {"grows by a whole block", [](auto&, auto& s) { s.reported_size = 700000 - 4096; },
       PackResult::SourceChanged, true},
      {"rewritten at its own size while read",
       [](auto& disk, auto&) {
         // The error picks the result. WrittenWhileRead and StatusChangedWhileRead mean that the
         // source is no longer what was opened, hence SourceChanged; the plain fault further down
         // means that the question itself failed, hence SourceReadFailed.
         disk.faults.push_back(
             {.call = Call::ChangeSinceOpened, .error = disk::DiskError::WrittenWhileRead});
       },
       PackResult::SourceChanged, true},
      {"renamed while read",
       [](auto& disk, auto&) {
         disk.faults.push_back(
             {.call = Call::ChangeSinceOpened, .error = disk::DiskError::StatusChangedWhileRead});
       },
       PackResult::SourceChanged, true},
      {"its state cannot be asked again",
       [](auto& disk, auto&) { disk.faults.push_back({.call = Call::ChangeSinceOpened}); },
       PackResult::SourceReadFailed, true},
      {"disk full at the first write",
       [](auto& disk, auto&) { disk.faults.push_back(DiskFullPast(100)); },
       PackResult::OutputWriteFailed, true},
      {"disk full in a later batch",
       [](auto& disk, auto&) { disk.faults.push_back(DiskFullPast(600000)); },
       PackResult::OutputWriteFailed, true},
      {"sync fails", [](auto& disk, auto&) { disk.faults.push_back({.call = Call::Sync}); },
       PackResult::OutputWriteFailed, true},
      {"rename fails", [](auto& disk, auto&) { disk.faults.push_back({.call = Call::PutInPlace}); },
       PackResult::OutputWriteFailed, true},
  };
  for (const auto& c : cases) {
    fake::FileSystem disk;
    auto& source = disk.sources["big.gif"];
    source.bytes = Pattern(700000);
    // The order matters: source refers to the entry inside the fake disk, and arranging before the
    // bytes were set would let the case and the set-up interfere.
    c.arrange(disk, source);
    PackOptions options = FixedClock();
    options.file_system = &disk;
    const auto outcome = PackFile("big.gif", options);
    EXPECT_EQ(outcome.result, c.result) << c.what;
    EXPECT_TRUE(outcome.error) << c.what;
    EXPECT_TRUE(disk.committed.empty()) << c.what;
    EXPECT_EQ(disk.outputs_created, c.output_created ? 1 : 0) << c.what;
    // Each output that was created must also be discarded, and no more than that: a lower count
    // means a leftover, a higher one a second discard. Where no output was created both counts are
    // 0.
    EXPECT_EQ(disk.outputs_discarded, disk.outputs_created) << c.what;
  }
}

TEST(FilePackerTest, NamesTheImageAfterTheDirectorysOwnSpelling) {
  // A case-insensitive directory holds "Nord.gif"; the path names it "NORD.GIF".
  fake::FileSystem disk;
  // The stored name wins over the spelling in the path, both for the image's file name and for its
  // Name field.
  disk.sources["cartes/NORD.GIF"] = {.bytes = Pattern(20), .id = {1, 7}, .stored_name = "Nord.gif"};
  disk.sources["cartes/SUD.GIF"] = {.bytes = Pattern(20), .id = {1, 8}};
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  ASSERT_EQ(PackFile("cartes/NORD.GIF", options).result, PackResult::Packed);
  // With no entry found, the path's own last component names it.
  ASSERT_EQ(PackFile("cartes/SUD.GIF", options).result, PackResult::Packed);
  ASSERT_EQ(disk.committed.size(), 2u);
  EXPECT_TRUE(disk.committed.at(disk::JoinPath("out", "Nord.gif.pdb")) ==
              expected::Image("Nord.gif", kPalmTime, Pattern(20)));
  EXPECT_TRUE(disk.committed.at(disk::JoinPath("out", "SUD.GIF.pdb")) ==
              expected::Image("SUD.GIF", kPalmTime, Pattern(20)));
}

// --- Durability and names, through the disk seam --------------------------------------------

using Events = std::vector<std::string>;

// The order protects against a crash. Were the name taken before the data is on the disk, it could
// afterwards stand for an incomplete image; and the rename is a change to the folder, which lasts
// only once the folder is synced too.
TEST(FilePackerTest, OneImageIsSyncedBeforeItTakesItsNameThenTheFolderIsSynced) {
  fake::FileSystem disk;
  disk.sources["a.gif"].bytes = Pattern(10);
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  ASSERT_EQ(PackFile("a.gif", options).result, PackResult::Packed);
  const std::string image = disk::JoinPath("out", "a.gif.pdb");
  // The folder is derived from the image's path and not written as "out", so that it is spelled
  // the way the event log spells it.
  const std::string folder = disk::DirectoryOf(image);
  EXPECT_EQ(disk.events, (Events{"create " + image, "sync " + image, "place " + image,
                                 "sync directory " + folder}));
}

// Each case packs a whole group and compares the complete event log: all creations, then the
// syncs, then all the names, then one sync of the folder. Only the middle step varies with the
// size of the group and with whether the file system's sync works.
TEST(FilePackerTest, EachImageIsSyncedBeforeAnyTakesItsNameTogetherOnlyInALargeGroup) {
  struct Case {
    const char* what;
    int files;
    bool has_sync_file_system;
    std::error_code sync_file_system_fault;
    // True when one sync of the file system is expected to stand in for the syncs of the single
    // images.
    bool synced_together;
  };
  const std::error_code io_error = std::make_error_code(std::errc::io_error);
  // A small group never waits for a sync of the whole disk, which may hold other programs' data.
  const Case cases[] = {
      {"two files: each on its own", 2, true, {}, false},
      {"as many as are synced on their own", disk::OutputBatch::kSyncedOnTheirOwn, true, {}, false},
      {"a larger group: one sync of the file system", 20, true, {}, true},
      {"the sync of the file system fails: each on its own", 20, true, io_error, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::FileSystem disk;
    disk.has_sync_file_system = c.has_sync_file_system;
    // An empty error_code tests false, so only the last case gets a fault. The run must then fall
    // back to syncing each image, and the images still count as packed.
    if (c.sync_file_system_fault) {
      disk.faults.push_back({.call = Call::SyncFileSystem, .error = c.sync_file_system_fault});
    }
    std::vector<std::string> names, images, reported, expected_reports;
    for (int i = 0; i < c.files; ++i) {
      names.push_back(std::to_string(i) + ".gif");
      disk.sources[names.back()].bytes = Pattern(3000);
      images.push_back(disk::JoinPath("out", names.back() + ".pdb"));
      expected_reports.push_back(names.back() + " packed");
    }
    // The absent source goes in second place, after 0.gif, in both lists but not in images, since
    // it never gets an output. Its failure is known at once, yet it must be reported between 0.gif
    // and 1.gif, in the order the files were given.
    names.insert(names.begin() + 1, "missing.gif");
    expected_reports.insert(expected_reports.begin() + 1, "missing.gif cannot open the file");
    PackOptions options = FixedClock("out");
    options.file_system = &disk;
    {
      PackRun run(options, [&](const std::string& source, const PackOutcome& outcome) {
        reported.push_back(source + " " + std::string(DescribePackResult(outcome.result)));
      });
      for (const auto& name : names) {
        run.Pack(name);
      }
      // Nothing is reported, not even the failure, before the images before it are in place.
      EXPECT_EQ(reported, Events{});
      EXPECT_TRUE(disk.committed.empty());
      // Finish puts the group in place and delivers the held reports; the checks just above would
      // fail if Pack had already done so.
      run.Finish();
    }
    EXPECT_EQ(reported, expected_reports);
    const std::string folder = disk::DirectoryOf(images.front());
    Events expected;
    for (const auto& image : images) {
      expected.push_back("create " + image);
    }
    // No image may take its name until every image of the group is synced, which is why syncs and
    // names are separate loops here. A failed sync of the file system leaves no event, so the
    // fallback case expects only the syncs of the images.
    for (const auto& image : images) {
      if (!c.synced_together) {
        expected.push_back("sync " + image);
      }
    }
    if (c.synced_together) {
      expected.push_back("sync file system " + folder);
    }
    for (const auto& image : images) {
      expected.push_back("place " + image);
    }
    expected.push_back("sync directory " + folder);
    EXPECT_EQ(disk.events, expected);
    EXPECT_TRUE(disk.committed.at(images.back()) ==
                expected::Image(names.back(), kPalmTime, Pattern(3000)));
  }
}

TEST(FilePackerTest, OnADiskInMemoryEachImageTakesItsNameOnceCompleteWithNoSync) {
  fake::FileSystem disk;
  // With nothing to survive a crash, syncing would gain nothing here, so the run neither waits for
  // a group nor syncs the folder.
  disk.in_memory_only = true;
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  // The third name repeats the first. It must be refused even though the first image has long been
  // in place, so the run has to remember what it wrote beyond the moment of reporting.
  const std::vector<std::string> names = {"a.gif", "b.gif", "a.gif"};
  std::vector<std::string> reported;
  {
    PackRun run(options, [&](const std::string& source, const PackOutcome& outcome) {
      reported.push_back(source + " " + std::string(DescribePackResult(outcome.result)));
    });
    for (std::size_t i = 0; i < names.size(); ++i) {
      disk.sources[names[i]].bytes = Pattern(3000);
      run.Pack(names[i]);
      EXPECT_EQ(reported.size(), i + 1) << "reported at once: nothing waits for a group";
    }
  }
  const std::string a = disk::JoinPath("out", "a.gif.pdb");
  const std::string b = disk::JoinPath("out", "b.gif.pdb");
  // Two images, four events: the repeated a.gif is refused before an output is created for it.
  const Events expected = {"create " + a, "place " + a, "create " + b, "place " + b};
  EXPECT_EQ(disk.events, expected);
  EXPECT_EQ(reported,
            (std::vector<std::string>{"a.gif packed", "b.gif packed",
                                      "a.gif the image was already written by this run"}));
  EXPECT_TRUE(disk.committed.at(disk::JoinPath("out", "b.gif.pdb")) ==
              expected::Image("b.gif", kPalmTime, Pattern(3000)));
}

TEST(FilePackerTest, WhereEachImageIsSyncedOnItsOwnItTakesItsNameAtOnceAndIsClosed) {
  // FUSE: a sync of the whole file system does not reach the daemon, so nothing is gained by
  // holding the images unnamed; only the folder's sync waits for the group.
  fake::FileSystem disk;
  // Without a sync of the file system even 20 images, enough for a joint sync elsewhere, are
  // synced one by one.
  disk.has_sync_file_system = false;
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  std::vector<std::string> images, reported;
  {
    // No Finish is called in this test: the run's destructor, at the end of the block, syncs the
    // folder and delivers the reports. That is why the vectors are declared outside the block.
    PackRun run(options, [&](const std::string& source, const PackOutcome& outcome) {
      reported.push_back(source + " " + std::string(DescribePackResult(outcome.result)));
    });
    for (int i = 0; i < 20; ++i) {
      const std::string name = std::to_string(i) + ".gif";
      disk.sources[name].bytes = Pattern(3000);
      images.push_back(disk::JoinPath("out", name + ".pdb"));
      run.Pack(name);
      // Checked after each Pack and not just at the end, so that images held back until the group
      // is complete would be noticed.
      EXPECT_EQ(disk.committed.size(), images.size()) << "named as soon as it is synced";
      EXPECT_LE(disk.open_outputs, 1) << "one file kept open, to sync the folder through";
    }
    EXPECT_EQ(reported, Events{}) << "reported once its folder is synced, not before";
  }
  EXPECT_EQ(reported.size(), 20u);
  Events expected;
  for (const auto& image : images) {
    // Here the three steps of one image stand together, unlike the joint group above, where each
    // step is done for all images before the next begins.
    expected.insert(expected.end(), {"create " + image, "sync " + image, "place " + image});
  }
  expected.push_back("sync directory " + disk::DirectoryOf(images.front()));
  EXPECT_EQ(disk.events, expected);
  EXPECT_EQ(disk.open_outputs, 0);
}

TEST(FilePackerTest, AnImageThatTookItsNameIsReportedInPlaceWhateverFailsAfter) {
  // Each step fails for every image of a run, half of them over older images: before the name,
  // nothing changes; after it (the folder's sync), every image is in place and said to be.
  struct Step {
    const char* what;
    std::function<void(fake::FileSystem&)> fail;
    PackResult result;
  };
  const Step steps[] = {
      {"the data's sync",
       [](auto& disk) {
         // Both syncs have to fail. With only the file system's sync broken, a large group would
         // fall back to syncing its images one by one and succeed.
         disk.faults.push_back({.call = Call::Sync});
         disk.faults.push_back({.call = Call::SyncFileSystem});
       },
       PackResult::OutputWriteFailed},
      {"the rename", [](auto& disk) { disk.faults.push_back({.call = Call::PutInPlace}); },
       PackResult::OutputWriteFailed},
      {"the folder's sync",
       [](auto& disk) {
         // The fault is limited to the output folder by the path that the fake disk compares.
         disk.faults.push_back(
             {.call = Call::SyncDirectory, .path = disk::DirectoryOf(disk::JoinPath("out", "x"))});
       },
       PackResult::PackedFolderNotSynced},
  };
  struct Run {
    const char* what;
    int files;
    bool has_sync_file_system;
  };
  const Run runs[] = {
      {"one image", 1, true},
      {"a small group, each synced on its own", 10, true},
      {"a large group, one sync of the file system", 20, true},
      {"images synced and named one by one (FUSE)", 20, false},
  };
  for (const Step& step : steps) {
    for (const Run& r : runs) {
      SCOPED_TRACE(std::string(step.what) + ", " + r.what);
      fake::FileSystem disk;
      disk.has_sync_file_system = r.has_sync_file_system;
      const std::vector<std::uint8_t> old_bytes = Pattern(7);
      // Images with an even number start with an older file of 7 bytes at their name, so each run
      // covers both replacing and creating; with a single image only the replacing is tried.
      for (int i = 0; i < r.files; i += 2) {
        const std::string image = disk::JoinPath("out", std::to_string(i) + ".gif.pdb");
        disk.existing[image] = {5, static_cast<std::uint64_t>(i)};
        disk.committed[image] = old_bytes;
      }
      // The fault is added after the older images are set up and stays for the whole run, so each
      // image meets it.
      step.fail(disk);
      PackOptions options = FixedClock("out");
      options.file_system = &disk;
      std::vector<PackOutcome> outcomes;
      {
        PackRun run(options,
                    [&](const std::string&, const PackOutcome& o) { outcomes.push_back(o); });
        for (int i = 0; i < r.files; ++i) {
          const std::string name = std::to_string(i) + ".gif";
          disk.sources[name].bytes = Pattern(3000);
          run.Pack(name);
        }
      }
      ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(r.files));
      // The folder's sync comes after the rename, so its failure is the one case here in which the
      // new image already stands at its name. The caller has to be told so, and not that nothing
      // was written.
      const bool in_place = step.result == PackResult::PackedFolderNotSynced;
      // Outcomes arrive in the order the files were given, so the index doubles as the number in
      // the file's name. The output path is expected even when the image was not put in place.
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const std::string name = std::to_string(i) + ".gif";
        const std::string image = disk::JoinPath("out", name + ".pdb");
        EXPECT_EQ(outcomes[i].result, step.result) << name;
        EXPECT_EQ(outcomes[i].error, std::errc::io_error) << name;
        EXPECT_EQ(outcomes[i].output_path, image) << name;
        const auto at_name = disk.committed.find(image);
        if (in_place) {
          ASSERT_NE(at_name, disk.committed.end()) << name;
          EXPECT_TRUE(at_name->second == expected::Image(name, kPalmTime, Pattern(3000))) << name;
          EXPECT_EQ(outcomes[i].stored_name, name);
        } else if (i % 2 == 0) {
          ASSERT_NE(at_name, disk.committed.end()) << name;
          EXPECT_EQ(at_name->second, old_bytes) << name << ": the older image is left";
        } else {
          EXPECT_EQ(at_name, disk.committed.end()) << name;
        }
      }
    }
  }
}

TEST(FilePackerTest, ALongRunSyncsOnceForEachGroupOfImages) {
  fake::FileSystem disk;
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  // Far more files than one group may hold, so the run has to close groups by itself, without
  // Finish being called between them.
  constexpr int kFiles = 1000;
  int packed = 0;
  {
    PackRun run(options, [&](const std::string&, const PackOutcome& outcome) {
      packed += outcome.result == PackResult::Packed;
    });
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = std::to_string(i) + ".gif";
      disk.sources[name].bytes = Pattern(5);
      run.Pack(name);
    }
  }
  EXPECT_EQ(packed, kFiles);
  // Each image's name comes after a sync of the whole file system that came after its creation.
  std::set<std::string> unsynced;
  int syncs = 0;
  for (const auto& event : disk.events) {
    if (event.rfind("create ", 0) == 0) {
      // A new image counts as unsynced until the next sync of the file system, which clears all of
      // them at once. The substr offsets 7 and 6 are the lengths of "create " and "place ".
      unsynced.insert(event.substr(7));
    } else if (event.rfind("sync file system ", 0) == 0) {
      unsynced.clear();
      ++syncs;
    } else if (event.rfind("place ", 0) == 0) {
      EXPECT_FALSE(unsynced.count(event.substr(6))) << event;
    } else {
      // A plain "sync <image>" event also ends up here and fails, so the run, its last group
      // included, must not sync any image on its own.
      EXPECT_TRUE(event.rfind("sync directory ", 0) == 0) << event;
    }
  }
  EXPECT_GE(syncs, 1);
  // 1000 / 50 allows at most 20 syncs, so a sync has to serve 50 images on average or more.
  EXPECT_LE(syncs, kFiles / 50);
}

TEST(FilePackerTest, ALowLimitOfOpenFilesMakesSmallerGroupsNotFailures) {
  struct Case {
    const char* what;
    std::size_t limit_leaves;  // what the limit read at the start leaves room for
    bool refusals;             // whether the disk still refuses an output for the limit
  };
  const Case cases[] = {
      {"groups as large as the limit leaves room for", 10, false},
      {"a limit lower than read: a refused output puts the group in place first", 1000, true},
      {"room for one output at a time", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::FileSystem disk;
    // The fake disk refuses an eleventh open output whatever limit_leaves claims. The cases set
    // the claim equal to that limit, far above it, and below it.
    disk.max_open_outputs = 10;
    disk.limit_leaves = c.limit_leaves;
    PackOptions options = FixedClock("out");
    options.file_system = &disk;
    std::vector<std::string> failures;
    {
      PackRun run(options, [&](const std::string& source, const PackOutcome& outcome) {
        if (outcome.result != PackResult::Packed) {
          failures.push_back(source + ": " + outcome.error.message());
        }
      });
      for (int i = 0; i < 25; ++i) {
        const std::string name = std::to_string(i) + ".gif";
        disk.sources[name].bytes = Pattern(5);
        run.Pack(name);
      }
    }
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(disk.committed.size(), 25u);
    // Refusals must occur exactly when the limit read is too high. In the second case the run
    // meets one, puts its open images in place to free their files and tries again, so the caller
    // sees no failure.
    EXPECT_EQ(disk.outputs_refused_for_the_limit > 0, c.refusals);
    // Every image's data is on the disk before its name.
    std::set<std::string> synced;
    // At most 10 outputs are open at a time, few enough for each image to be synced on its own, so
    // its own sync must precede its name. Folder syncs also match the prefix, but what they add to
    // the set equals no image's path.
    for (const auto& event : disk.events) {
      if (event.rfind("sync ", 0) == 0) {
        synced.insert(event.substr(5));
      } else if (event.rfind("place ", 0) == 0) {
        EXPECT_TRUE(synced.count(event.substr(6))) << event;
      }
    }
  }
}

TEST(FilePackerTest, AFolderIsSyncedThroughItsImagesNotThroughItsPath) {
  // The output folder is moved and another takes its path while its images are written: its
  // images are synced where they are, and so are those that went into the other.
  fake::FileSystem disk;
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  std::vector<std::string> failures;
  {
    PackRun run(options, [&](const std::string& source, const PackOutcome& outcome) {
      if (outcome.result != PackResult::Packed) {
        failures.push_back(source);
      }
    });
    for (const auto& name : {"a.gif", "b.gif", "c.gif"}) {
      disk.sources[name].bytes = Pattern(5);
    }
    run.Pack("a.gif");
    run.Pack("b.gif");
    // From here on the same path leads to a folder with another identity, while a.gif and b.gif
    // already belong to the first one.
    disk.folder_ids[disk::DirectoryOf(disk::JoinPath("out", "x"))] = 99;
    run.Pack("c.gif");
  }
  EXPECT_EQ(failures, std::vector<std::string>{});
  std::vector<std::uint64_t> synced = disk.folders_synced;
  // Sorted because the order of the two folder syncs is left open. Each identity must appear once:
  // 1 for the folder that a.gif and b.gif went into, 99 for the one that took its path.
  std::sort(synced.begin(), synced.end());
  EXPECT_EQ(synced, (std::vector<std::uint64_t>{1, 99}));
}

TEST(FilePackerTest, AFolderSyncErrorIsChargedToThatFoldersImagesAlone) {
  fake::FileSystem disk;
  const std::string out = disk::DirectoryOf(disk::JoinPath("out", "x"));
  disk.faults.push_back({.call = Call::SyncDirectory, .path = out});
  disk.sources["a.gif"].bytes = Pattern(5);
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  // The fault stays in place after it strikes, so it serves this call and also the batch below.
  const auto failed = PackFile("a.gif", options);
  EXPECT_EQ(failed.result, PackResult::PackedFolderNotSynced);
  EXPECT_EQ(failed.error, std::errc::io_error);
  // Through the batch itself: the images of another folder are not touched by it.
  std::map<std::string, std::pair<std::error_code, bool>> results;
  {
    // The batch is destroyed at the end of this block, and by then it has put its outputs in place
    // and called back for each; results is declared outside so that it is still there.
    disk::OutputBatch batch(100);
    // The image of the other folder stands between the two of the failing one, so the error has to
    // be assigned by folder and not by position in the batch.
    for (const auto& path :
         {disk::JoinPath("out", "a"), disk::JoinPath("ok", "b"), disk::JoinPath("out", "c")}) {
      std::error_code error;
      auto output = disk.CreateOutput(path, disk::ExistingEntry::Replace, 0644, error);
      ASSERT_TRUE(output);
      // The path is captured by value because the callback can run after the loop, when the list
      // that the loop variable refers to is gone. The flag tells whether the output took its name:
      // it is true even for images whose folder could not be synced.
      batch.Add(std::move(output), [&results, path](std::error_code e, bool named) {
        results[path] = {e, named};
      });
    }
  }
  const auto io_error = std::make_pair(std::make_error_code(std::errc::io_error), true);
  EXPECT_EQ(results.at(disk::JoinPath("out", "a")), io_error);
  EXPECT_EQ(results.at(disk::JoinPath("out", "c")), io_error);
  EXPECT_EQ(results.at(disk::JoinPath("ok", "b")), std::make_pair(std::error_code{}, true));
}

TEST(FilePackerTest, WithoutReplacingAnExistingEntryIsLeftAlone) {
  fake::FileSystem disk;
  disk.sources["a.gif"].bytes = Pattern(10);
  disk.sources["b.gif"].bytes = Pattern(10);
  const std::string a = disk::JoinPath("out", "a.gif.pdb"), b = disk::JoinPath("out", "b.gif.pdb");
  disk.existing[a] = {1, 50};
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  options.replace_existing = false;
  const auto refused = PackFile("a.gif", options);
  EXPECT_EQ(refused.result, PackResult::OutputExists);
  EXPECT_EQ(refused.output_path, a);
  // An entry already present is noticed before any output is opened, so nothing has to be
  // discarded.
  EXPECT_EQ(disk.outputs_created, 0);

  // An entry that appears while the image is written wins as well.
  PackRun run(options, [&](const std::string&, const PackOutcome& outcome) {
    EXPECT_EQ(outcome.result, PackResult::OutputExists);
  });
  // The order of the next three lines is the test: b.gif is written while its name is still free,
  // the entry appears, and only Finish tries to take the name. The finished output then has to be
  // discarded and the entry left as it is.
  run.Pack("b.gif");
  disk.existing[b] = {1, 51};
  run.Finish();
  EXPECT_TRUE(disk.committed.empty());
  EXPECT_EQ(disk.outputs_discarded, 1);
}

TEST(FilePackerTest, ARunNeverReplacesAnImageItWroteItself) {
  using fake::LetterCase;
  // The third kind gives two spellings of one name different file identities, so a run that
  // recognised its own images by identity alone would miss the clash there.
  for (const LetterCase letter_case :
       {LetterCase::Sensitive, LetterCase::Blind, LetterCase::BlindInodePerSpelling}) {
    const bool blind = letter_case != LetterCase::Sensitive;
    SCOPED_TRACE(!blind                             ? "case-sensitive disk"
                 : letter_case == LetterCase::Blind ? "case-insensitive disk"
                                                    : "case-insensitive, an inode per spelling");
    fake::FileSystem disk;
    disk.letter_case = letter_case;
    // The sources have different identities and sizes, so a clash can only come from the names of
    // their images, and the size tells which source an image was made from.
    disk.sources["a/Nord.gif"] = {.bytes = Pattern(10), .id = {1, 7}, .stored_name = "Nord.gif"};
    disk.sources["b/Nord.gif"] = {.bytes = Pattern(20), .id = {1, 8}, .stored_name = "Nord.gif"};
    disk.sources["c/NORD.GIF"] = {.bytes = Pattern(30), .id = {1, 9}, .stored_name = "NORD.GIF"};
    disk.sources["d/Sud.gif"] = {.bytes = Pattern(40), .id = {1, 10}, .stored_name = "Sud.gif"};
    disk.sources["e/nord.gif"] = {.bytes = Pattern(50), .id = {1, 11}, .stored_name = "nord.gif"};
    PackOptions options = FixedClock("dup");
    options.file_system = &disk;
    std::vector<PackOutcome> outcomes;
    {
      PackRun run(options, [&](const std::string&, const PackOutcome& outcome) {
        outcomes.push_back(outcome);
      });
      for (const auto& source :
           {"a/Nord.gif", "b/Nord.gif", "c/NORD.GIF", "d/Sud.gif", "e/nord.gif"}) {
        run.Pack(source);
      }
    }
    ASSERT_EQ(outcomes.size(), 5u);
    EXPECT_EQ(outcomes[0].result, PackResult::Packed);
    // The second Nord.gif clashes on every kind of disk, as its spelling is the same. The outcome
    // names the source that came first, so the user can see which two files collide.
    EXPECT_EQ(outcomes[1].result, PackResult::OutputWrittenThisRun);
    EXPECT_EQ(outcomes[1].earlier_source, "a/Nord.gif");
    EXPECT_EQ(outcomes[1].output_path, disk::JoinPath("dup", "Nord.gif.pdb"));
    // Another spelling of the same name is the same file only where the disk ignores case.
    for (const std::size_t i : {2u, 4u}) {
      EXPECT_EQ(outcomes[i].result, blind ? PackResult::OutputWrittenThisRun : PackResult::Packed);
      EXPECT_EQ(outcomes[i].earlier_source, blind ? "a/Nord.gif" : "");
    }
    EXPECT_EQ(outcomes[3].result, PackResult::Packed);
    EXPECT_TRUE(disk.committed.at(disk::JoinPath("dup", "Nord.gif.pdb")) ==
                expected::Image("Nord.gif", kPalmTime, Pattern(10)));
    // On a case-insensitive disk only the first Nord.gif and Sud.gif get images; on a
    // case-sensitive one NORD.GIF and nord.gif do too, which makes 4.
    EXPECT_EQ(disk.committed.size(), blind ? 2u : 4u);
    EXPECT_EQ(disk.case_probes, 1);  // the folder's rule, found once
  }
}

// A progress line hears of every byte copied, a read at a time, as the image is written.
TEST(FilePackerTest, TellsOfTheBytesCopiedAsItGoes) {
  TempDir dir;
  const std::size_t size = 3 * 1024 * 1024 + 5;  // more than one read's worth
  Write(dir / "carte.gif", Pattern(size));
  PackOptions options = FixedClock(dir.path().string());
  std::vector<std::uint64_t> reads;
  options.copied = [&reads](std::uint64_t bytes) { reads.push_back(bytes); };
  ASSERT_EQ(PackFile((dir / "carte.gif").string(), options).result, PackResult::Packed);
  EXPECT_GT(reads.size(), 1u);
  std::uint64_t total = 0;
  for (const auto bytes : reads) {
    total += bytes;
  }
  // The reports count source bytes, not image bytes. Here the total is 3145733, although the image
  // is 12384 bytes longer: 80 + 16 * 769 for its 769 blocks.
  EXPECT_EQ(total, size);
}

TEST(FilePackerTest, AnImageOfAnotherRunIsNeverTakenForOneOfThisRun) {
  // Another run over the same folder replaces an image of this run, which frees its inode
  // number, and writes another image that gets that number.
  fake::FileSystem disk;
  disk.sources["Nord.gif"].bytes = Pattern(10);
  disk.sources["Sud.gif"].bytes = Pattern(20);
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  std::vector<PackOutcome> outcomes;
  PackRun run(options,
              [&](const std::string&, const PackOutcome& outcome) { outcomes.push_back(outcome); });
  run.Pack("Nord.gif");
  // Finish closes the group but not the run, which takes another file below and still remembers
  // the images it wrote.
  run.Finish();
  const std::string nord = disk::JoinPath("out", "Nord.gif.pdb"),
                    sud = disk::JoinPath("out", "Sud.gif.pdb");
  ASSERT_EQ(disk.existing.count(nord), 1u);
  const disk::FileId freed = disk.existing.at(nord);
  // The entry at Nord's name gets a new identity and its old one moves to Sud's name. A run that
  // compared only identities would take the file at Sud's name for its own and refuse to replace
  // it.
  disk.existing[nord] = {9, 1000};
  disk.existing[sud] = freed;
  run.Pack("Sud.gif");
  run.Finish();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[1].result, PackResult::Packed);
  EXPECT_TRUE(disk.committed.at(sud) == expected::Image("Sud.gif", kPalmTime, Pattern(20)));
}

// A dry run says what packing would do, file by file and at once, and creates no output at all.
TEST(FilePackerTest, ADryRunForeseesEachOutcomeAndCreatesNothing) {
  fake::FileSystem disk;
  PackOptions options = FixedClock("out");
  options.file_system = &disk;
  options.dry_run = true;
  disk.folders.insert("out");
  disk.folders.insert(disk::JoinPath("out", "dossier.gif.pdb"));  // a folder at an image's name
  for (const char* name :
       {"Carte_IGN_Massif_Central_Nord_tile_012_034.gif", "b.gif", "dossier.gif"}) {
    disk.sources[name].bytes = Pattern(3000);
  }
  std::vector<std::string> reported;
  {
    PackRun run(options, [&](const std::string& source, const PackOutcome& outcome) {
      reported.push_back(source + ": " + std::string(DescribePackResult(outcome.result)) + " " +
                         outcome.output_path + " '" + outcome.handheld_name + "'");
    });
    // The repeated b.gif shows that a dry run keeps track of the names it would have written;
    // otherwise it would announce two images where a real run makes one.
    for (const char* name : {"Carte_IGN_Massif_Central_Nord_tile_012_034.gif", "b.gif",
                             "absent.gif", "b.gif", "dossier.gif"}) {
      run.Pack(name);
    }
  }
  const std::string image =
      disk::JoinPath("out", "Carte_IGN_Massif_Central_Nord_tile_012_034.gif.pdb");
  // The handheld name is cut to 31 bytes and is empty for files that would not be packed. A source
  // that cannot be opened has no output path either, which leaves two spaces before the quotes.
  EXPECT_EQ(reported, (std::vector<std::string>{
                          "Carte_IGN_Massif_Central_Nord_tile_012_034.gif: packed " + image +
                              " 'Carte_IGN_Massif_Central_Nord_t'",
                          "b.gif: packed " + disk::JoinPath("out", "b.gif.pdb") + " 'b.gif'",
                          "absent.gif: cannot open the file  ''",
                          "b.gif: the image was already written by this run " +
                              disk::JoinPath("out", "b.gif.pdb") + " ''",
                          "dossier.gif: cannot create the image " +
                              disk::JoinPath("out", "dossier.gif.pdb") + " ''"}));
  // GoogleTest evaluates the streamed message only when the check fails, so front() is not called
  // on an empty list.
  EXPECT_TRUE(disk.events.empty()) << disk.events.front();
  EXPECT_TRUE(disk.committed.empty());
}

// A handheld name chosen by the caller goes into the Name field in Windows-1252; the image keeps
// the file's name. One that cannot be a Name field is refused before anything is opened.
TEST(FilePackerTest, AChosenHandheldNameIsTheNameFieldAndIsChecked) {
  fake::FileSystem disk;
  PackOptions options = FixedClock();
  options.file_system = &disk;
  disk.sources["Carte_IGN_Massif_Central_Nord_tile_012_034.gif"].bytes = Pattern(3000);
  // The name is given in UTF-8, where the accented letter takes two bytes, and is stored with one.
  // A hex escape runs on through any hex digits that follow, so a letter from a to f right after
  // one would need the string to be split.
  options.handheld_name = "Nord 12-34 \xC3\xA9t\xC3\xA9";  // é: 0xE9 in Windows-1252
  const auto outcome = PackFile("Carte_IGN_Massif_Central_Nord_tile_012_034.gif", options);
  ASSERT_EQ(outcome.result, PackResult::Packed);
  EXPECT_EQ(outcome.output_path, "Carte_IGN_Massif_Central_Nord_tile_012_034.gif.pdb");
  EXPECT_EQ(outcome.handheld_name, "Nord 12-34 \xE9t\xE9");
  EXPECT_TRUE(disk.committed.at(outcome.output_path) ==
              expected::Image("Nord 12-34 \xE9t\xE9", kPalmTime, Pattern(3000)));

  disk.events.clear();
  // One name for each reason to refuse: 32 bytes is one too many, the Cyrillic letter has no place
  // in Windows-1252, the tab is a control character, and the byte 0xFF cannot occur in UTF-8.
  for (const std::string& name :
       {std::string(32, 'n'), std::string("\xD0\x9A"), std::string("a\tb"), std::string("\xFF")}) {
    options.handheld_name = name;
    EXPECT_EQ(PackFile("Carte_IGN_Massif_Central_Nord_tile_012_034.gif", options).result,
              PackResult::HandheldNameRefused)
        << name;
  }
  EXPECT_TRUE(disk.events.empty());
}

TEST(FilePackerTest, AStopDropsTheImageBeingWrittenAndKeepsTheFinishedOnes) {
  // Three sources of several reads each; the stop is asked once so many bytes are copied: before
  // any, part way through a file, or just as one is complete.
  constexpr std::uint64_t kSize = 3 * 1024 * 1024 + 5;
  struct Case {
    std::uint64_t copied_before_stop;
    std::size_t images_kept;
  };
  // With 0 the stop is seen before anything is copied; with 1, after the first read, so a.gif is
  // dropped. With kSize the count is reached only by the last read of a.gif, whose image is
  // complete and kept, and b.gif is the one interrupted. The other rows repeat this one file
  // later.
  const Case cases[] = {{0, 0},         {1, 0},         {kSize, 1},
                        {kSize + 1, 1}, {2 * kSize, 2}, {2 * kSize + 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copied_before_stop);
    fake::FileSystem disk;
    const std::vector<std::string> files = {"a.gif", "b.gif", "c.gif"};
    for (const auto& file : files) {
      disk.sources[file].bytes = Pattern(kSize);
    }
    PackOptions options = FixedClock("out");
    options.file_system = &disk;
    std::uint64_t copied = 0;
    options.copied = [&copied](std::uint64_t bytes) { copied += bytes; };
    // The two callbacks work together through copied: the first adds what each read brought, the
    // second compares the sum with the threshold, so the stop falls at a known place in the copy.
    options.stop_requested = [&] { return copied >= c.copied_before_stop; };
    std::vector<PackResult> results;
    PackRun run(options, [&](const std::string&, const PackOutcome& outcome) {
      results.push_back(outcome.result);
    });
    std::size_t given = 0;
    // Pack returns false for the file that was stopped, which ends the loop without counting it;
    // given is thus also the number of finished images.
    while (given < files.size() && run.Pack(files[given])) {
      ++given;
    }
    EXPECT_EQ(given, c.images_kept);  // the file stopped in its copy says so
    run.Finish();
    std::vector<PackResult> expected(c.images_kept, PackResult::Packed);
    // Just one Interrupted is expected, for the file being worked on: the files after it are never
    // given to the run and so get no report.
    if (c.images_kept < files.size()) {
      expected.push_back(PackResult::Interrupted);
    }
    EXPECT_EQ(results, expected);
    EXPECT_EQ(disk.committed.size(), c.images_kept);
    for (std::size_t i = 0; i < c.images_kept; ++i) {
      EXPECT_TRUE(disk.committed.at(disk::JoinPath("out", files[i] + ".pdb")) ==
                  expected::Image(files[i], kPalmTime, Pattern(kSize)));
    }
    // The output dropped part way must have been closed as well, not just left without a name.
    EXPECT_EQ(disk.open_outputs, 0);
    // Asked again, the run starts nothing.
    if (c.images_kept < files.size()) {
      EXPECT_FALSE(run.Pack(files.back()));
    }
    EXPECT_EQ(disk.committed.size(), c.images_kept);
  }
}

}  // namespace
}  // namespace tolvane::pack
