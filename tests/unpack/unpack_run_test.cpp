// Unpacking on the in-memory disk: what each image gives, what each fault of the disk gives, and
// that a failure leaves nothing behind.

#include "unpack/unpack_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/disk_error.h"
#include "disk/path.h"
#include "tests/disk/fake_file_system.h"
#include "tests/read/hand_made_image.h"

namespace tolvane::unpack {
namespace {

using fake::Call;
using hand_made::Image;
using hand_made::Layout;

// A final ".pdb" is dropped in any letter case; a name without one gains ".data". So does a name
// that would be left unusable: ".pdb" would become empty, and "..pdb" would become ".", the folder
// itself.
TEST(UnpackRunTest, TheOutputIsNamedAfterTheImagesFileNeverItsNameField) {
  struct Case {
    const char* image;
    const char* output;
  };
  const Case cases[] = {
      {"Nord.gif.pdb", "Nord.gif"}, {"Nord.gif.PDB", "Nord.gif"}, {"Nord.gif.Pdb", "Nord.gif"},
      {"Nord", "Nord.data"},        {".pdb", ".pdb.data"},        {"..pdb", "..pdb.data"},
      {"...pdb", "...pdb.data"},  // less ".pdb", it would be "..": the folder above
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnpackedNameFor(c.image), c.output) << c.image;
  }
}

// One image on the fake disk, unpacked into "out" with `options`.
struct Unpacked {
  fake::FileSystem disk;
  std::vector<std::string> reported;  // image paths, in the order reported
  UnpackOutcome outcome;

  // The options come by value because the folder and the disk are overwritten here; what else a
  // test sets, such as callbacks or `replace_existing`, passes through.
  void Run(const std::string& image, UnpackOptions options = {}) {
    options.output_directory = "out";
    options.file_system = &disk;
    disk.folders.insert("out");
    // The callback writes to this object, which outlives the local `run`. Each report replaces
    // `outcome`, while `reported` keeps every path, so a second report for one image would show.
    UnpackRun run(options, [this](const std::string& path, const UnpackOutcome& result) {
      reported.push_back(path);
      outcome = result;
    });
    run.Unpack(image);
    // Tests look at the results only after both calls, so they hold whichever of the two makes the
    // report.
    run.Finish();
  }
};

TEST(UnpackRunTest, WritesTheDataSyncedThenNamedThenItsFolderSynced) {
  Unpacked run;
  const Image image(Layout{.data_size = 10000});
  run.disk.sources["Nord.gif.pdb"].bytes = image.bytes;
  run.disk.sources["Nord.gif.pdb"].permissions = 0640;
  // The callback receives increments, not a running total, so the test adds them up to compare
  // with the 10000 data bytes.
  std::uint64_t copied = 0;
  run.Run("Nord.gif.pdb", {.copied = [&copied](std::uint64_t bytes) { copied += bytes; }});
  const std::string output = disk::JoinPath("out", "Nord.gif");
  EXPECT_EQ(run.outcome.result, UnpackResult::Unpacked);
  EXPECT_EQ(run.outcome.output_path, output);
  EXPECT_EQ(run.reported, std::vector<std::string>{"Nord.gif.pdb"});
  EXPECT_EQ(run.disk.committed.at(output), image.data);
  EXPECT_EQ(copied, 10000u);
  EXPECT_EQ(run.disk.permissions_asked.at(output), 0640u);  // no more than the image had
  // The order is the point. Data synced before the file gets its name means that a crash cannot
  // leave the final name on incomplete contents; syncing the folder afterwards makes the name
  // itself last.
  EXPECT_EQ(run.disk.events,
            (std::vector<std::string>{"create " + output, "sync " + output, "place " + output,
                                      "sync directory " + disk::DirectoryOf(output)}));
}

TEST(UnpackRunTest, OnADiskKeptInMemoryTheFileIsNamedWithoutASync) {
  Unpacked run;
  run.disk.in_memory_only = true;
  run.disk.sources["Nord.gif.pdb"].bytes = Image(Layout{.data_size = 5}).bytes;
  run.Run("Nord.gif.pdb");
  const std::string output = disk::JoinPath("out", "Nord.gif");
  EXPECT_EQ(run.outcome.result, UnpackResult::Unpacked);
  // The exact list also shows that the folder is not synced either.
  EXPECT_EQ(run.disk.events, (std::vector<std::string>{"create " + output, "place " + output}));
}

// Every fault gives its result and reason, and leaves no file behind but what was there.
TEST(UnpackRunTest, EachFaultGivesItsResultAndLeavesNothingBehind) {
  const std::error_code io_error = std::make_error_code(std::errc::io_error);
  const std::string output = disk::JoinPath("out", "Nord.gif");
  // The defaults describe the commonest case: the image that is on the disk, no replacing, no
  // error code and no output started. An entry names only what differs.
  struct Case {
    const char* fault;
    std::string image = "Nord.gif.pdb";
    std::function<void(fake::FileSystem&, fake::Source&)> set_up;
    bool replace = false;
    UnpackResult result;
    std::error_code error = {};
    bool created = false;  // an output was started, and then dropped
  };
  // The entries go roughly in the order of a run. Up to "the output cannot be created" the run
  // stops before any output exists; from "the disk is full" on, an output has been started and
  // must be dropped.
  const Case cases[] = {
      {.fault = "no file name",
       .image = disk::JoinPath("maps", ".."),
       .set_up = [](auto&, auto&) {},
       .result = UnpackResult::NotAFileName},
      {.fault = "no such image",
       .image = "Sud.gif.pdb",
       .set_up = [](auto&, auto&) {},
       .result = UnpackResult::ImageNotOpened,
       .error = std::make_error_code(std::errc::no_such_file_or_directory)},
      {.fault = "not a regular file",
       .set_up = [](auto&, fake::Source& s) { s.regular = false; },
       .result = UnpackResult::ImageNotOpened,
       .error = make_error_code(disk::DiskError::NotRegularFile)},
      {.fault = "an entry at the output's name, kept",
       .set_up =
           [&](fake::FileSystem& d, auto&) {
             // `replace` stays false here, so the entry alone is enough to refuse. The next case
             // allows replacing but gives the entry the image's own id, and is refused all the
             // same, since writing there would destroy the source.
             d.existing[output] = {3, 3};
           },
       .result = UnpackResult::OutputExists,
       .error = std::make_error_code(std::errc::file_exists)},
      {.fault = "the output's name leads to the image itself",
       .set_up = [&](fake::FileSystem& d, fake::Source& s) { d.existing[output] = s.id; },
       .replace = true,
       .result = UnpackResult::OutputIsTheImage},
      {.fault = "the output cannot be created",
       .set_up = [](fake::FileSystem& d, auto&) { d.max_open_outputs = 0; },
       .result = UnpackResult::OutputNotCreated,
       .error = std::make_error_code(std::errc::too_many_files_open)},
      {.fault = "the disk is full",
       .set_up = [](fake::FileSystem& d, auto&) { d.faults.push_back(fake::DiskFullPast(100)); },
       .result = UnpackResult::OutputWriteFailed,
       .error = std::make_error_code(std::errc::no_space_on_device),
       .created = true},
      {.fault = "a read of the image fails",
       .set_up = [](fake::FileSystem& d,
                    auto&) { d.faults.push_back({.call = Call::Read, .past_byte = 5000}); },
       .result = UnpackResult::ImageReadFailed,
       .error = io_error,
       .created = true},
      {.fault = "the image is rewritten at its own size while it is read",
       .set_up =
           [](fake::FileSystem& d, auto&) {
             d.faults.push_back(
                 {.call = Call::ChangeSinceOpened, .error = disk::DiskError::WrittenWhileRead});
           },
       .result = UnpackResult::ImageChanged,
       .error = disk::DiskError::WrittenWhileRead,
       .created = true},
      {.fault = "the sync fails",
       .set_up = [](fake::FileSystem& d, auto&) { d.faults.push_back({.call = Call::Sync}); },
       .result = UnpackResult::OutputWriteFailed,
       .error = io_error,
       .created = true},
      {.fault = "the rename fails",
       .set_up = [](fake::FileSystem& d, auto&) { d.faults.push_back({.call = Call::PutInPlace}); },
       .result = UnpackResult::OutputWriteFailed,
       .error = io_error,
       .created = true},
      {.fault = "the image is cut short",
       .set_up = [](auto&, fake::Source& s) { s.bytes.resize(s.bytes.size() - 1); },
       .result = UnpackResult::ImageRefused,
       .created = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Unpacked run;
    fake::Source& source = run.disk.sources["Nord.gif.pdb"];
    // Each case starts from a good image with 9000 data bytes, so the limits of 100 and 5000 bytes
    // fall inside it and only `set_up` can be the cause of the failure.
    source.bytes = Image(Layout{.data_size = 9000}).bytes;
    c.set_up(run.disk, source);
    // Taken after `set_up`, so that an entry the case planted is part of what must still be there
    // at the end.
    const auto existing_before = run.disk.existing;
    run.Run(c.image, {.replace_existing = c.replace});
    EXPECT_EQ(run.outcome.result, c.result);
    EXPECT_EQ(run.outcome.error, c.error);
    // Even a path with no usable file name is reported, once and exactly as it was given.
    EXPECT_EQ(run.reported, std::vector<std::string>{c.image});
    EXPECT_TRUE(run.disk.committed.empty());
    EXPECT_EQ(run.disk.existing, existing_before);
    EXPECT_EQ(run.disk.outputs_created, c.created ? 1 : 0);
    // Together with the count above, this shows that a started output was dropped, and that none
    // was dropped that had not been started.
    EXPECT_EQ(run.disk.outputs_discarded, run.disk.outputs_created);
  }
}

TEST(UnpackRunTest, AReadFailureSaysWhereAndARefusalSaysWhatTheReaderFound) {
  Unpacked failed_read;
  failed_read.disk.sources["Nord.gif.pdb"].bytes = Image(Layout{.data_size = 9000}).bytes;
  failed_read.disk.faults.push_back({.call = Call::Read, .past_byte = 5000});
  failed_read.Run("Nord.gif.pdb");
  EXPECT_EQ(failed_read.outcome.result, UnpackResult::ImageReadFailed);
  // Only a range is checked, since the exact offset depends on how the reads are divided: past the
  // start, but no further than the failing byte.
  EXPECT_GT(failed_read.outcome.read_error_offset, 0u);
  EXPECT_LE(failed_read.outcome.read_error_offset, 5000u);

  Unpacked refused;
  Image image(Layout{.data_size = 10});
  image.SetChars(60, "TEXt");  // another type: read, but not this tool's kind of image
  image.Set16(32, 0);          // and no file-stream attribute
  refused.disk.sources["Nord.gif.pdb"].bytes = image.bytes;
  refused.Run("Nord.gif.pdb");
  EXPECT_EQ(refused.outcome.result, UnpackResult::ImageRefused);
  // The reader's findings come back with the refusal, so a caller can tell an image of another
  // kind from a damaged one.
  EXPECT_FALSE(refused.outcome.report.IsStream());
}

// A stop asked before the image or part way through its data drops the file; the file of an
// image whose every byte was written is put in place.
TEST(UnpackRunTest, AStopDropsTheFileBeingWrittenAndKeepsAFinishedOne) {
  // The data must need several writes, or a stop asked after the first one would find the file
  // already complete.
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 5;  // more than one write's worth
  struct Case {
    std::uint64_t copied_before_stop;
    UnpackResult result;
    int outputs_created;
  };
  // With 0 the stop holds from the first time it is asked, before any output is created. With 1 it
  // begins once the first bytes are counted, part way through. With kSize, 3145733, it begins only
  // when nothing is left to write, and the file is kept.
  const Case cases[] = {{0, UnpackResult::Interrupted, 0},
                        {1, UnpackResult::Interrupted, 1},
                        {kSize, UnpackResult::Unpacked, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copied_before_stop);
    Unpacked run;
    run.disk.sources["Nord.gif.pdb"].bytes = Image(Layout{.data_size = kSize}).bytes;
    std::uint64_t copied = 0;
    // Both callbacks share `copied`: the first advances it and the second compares it, so the stop
    // falls at a chosen amount of progress and not at a chosen time.
    run.Run("Nord.gif.pdb", {.copied = [&copied](std::uint64_t bytes) { copied += bytes; },
                             .stop_requested = [&] { return copied >= c.copied_before_stop; }});
    EXPECT_EQ(run.outcome.result, c.result);
    EXPECT_EQ(run.disk.outputs_created, c.outputs_created);
    // Kept or dropped, the output must have been closed.
    EXPECT_EQ(run.disk.open_outputs, 0);
    const bool kept = c.result == UnpackResult::Unpacked;
    EXPECT_EQ(run.disk.committed.size(), kept ? 1u : 0u);
    if (kept) {
      EXPECT_EQ(run.disk.committed.at(disk::JoinPath("out", "Nord.gif")).size(), kSize);
    } else {
      // Shows that the copying really ended early, and not that a complete file was thrown away.
      EXPECT_LT(copied, kSize);
    }
  }
}

}  // namespace
}  // namespace tolvane::unpack
