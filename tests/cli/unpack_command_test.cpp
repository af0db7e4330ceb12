// `tolvane unpack`: where the data goes and under which name, what it refuses, and that a
// refusal or failure leaves nothing behind and replaces nothing.

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/run_command.h"
#include "tests/read/hand_made_image.h"
#include "tests/test_files.h"

namespace tolvane::cli {

namespace {

namespace fs = std::filesystem;
using hand_made::Image;
using hand_made::Layout;
using test_files::Names;
using test_files::Read;
using test_files::TempDir;

// Runs the unpack command in-process on images built in memory and checks its exit status, its
// output text and what is left in the output folder. A typical test builds an Image, may damage
// its bytes, writes it to disk with Put, runs it through Unpack and then compares the folder's
// listing and the file's bytes with the image's own data. Messages are mostly compared whole, so
// rewording one in the command means changing it here too. Tests that choose the folder
// themselves, or give none, call RunCommand directly, because Unpack puts its own -C in front.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Images go into the temporary directory and outputs into its "out" subfolder, so a listing of
// out_dir() shows what the command left there and not the images Put wrote. GoogleTest builds a
// new fixture for each test, so no test sees another's files.
class UnpackCommandTest : public testing::Test {
 protected:
  // The folder has to exist before the command runs: a -C folder that is missing is an error, not
  // something the command creates.
  UnpackCommandTest() { fs::create_directory(out_dir()); }

  // Returns the path as the string handed to the command, since the tests expect error messages to
  // repeat it unchanged.
  std::string Put(const std::string& name, const Image& image) {
    test_files::Write(dir_ / name, image.bytes);
    return (dir_ / name).string();
  }
  fs::path out_dir() const { return dir_ / "out"; }
  // Takes the arguments by value, so adding -C in front changes only this copy.
  CommandRun Unpack(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", out_dir().string()});
    return RunCommand(RunUnpackCommand, args);
  }

  TempDir dir_;
};

// The Name field says "../../evil": never used, so nothing lands outside the chosen folder.
TEST_F(UnpackCommandTest, NamesTheOutputAfterTheImageFileNotTheNameInside) {
  struct Case {
    const char* image;
    const char* output;
  };
  // A final ".pdb" in any letter case is dropped; a name without one gets ".data" added. The last
  // two rows keep their ending because cutting it would leave "" or ".", neither of which can name
  // a file.
  const std::vector<Case> cases = {
      {"Nord.gif.pdb", "Nord.gif"},    {"CARTE.INF.PDB", "CARTE.INF"}, {"plan", "plan.data"},
      {"x.pdb.bak", "x.pdb.bak.data"}, {".pdb", ".pdb.data"},          {"..pdb", "..pdb.data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    // One byte more than a full block of 4096, so the data spans two blocks and the second holds a
    // single byte.
    const Image image(Layout{.data_size = 4097, .name = "../../evil"});
    const auto run = Unpack({"-v", Put(c.image, image)});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, (out_dir() / c.output).string() + "\n");
    EXPECT_EQ(Names(out_dir()), std::vector<std::string>{c.output});
    EXPECT_TRUE(Read(out_dir() / c.output) == image.data);
    // Clears the folder for the next case, whose listing must hold its own output alone.
    fs::remove(out_dir() / c.output);
  }
  // Where the inner name would lead from the output folder: up out of "out", then up out of the
  // temporary directory.
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "evil"));
}

TEST_F(UnpackCommandTest, WritesIntoTheWorkingDirectoryByDefault) {
  const Image image(Layout{.data_size = 10});
  const std::string path = Put("Nord.gif.pdb", image);
  test_files::WorkingDirectory cwd(out_dir());
  // Without -C the output goes to the current directory, and without -v a success prints nothing.
  const auto run = RunCommand(RunUnpackCommand, {path});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Read(out_dir() / "Nord.gif") == image.data);
}

// The last block is the broken one, so data was already on its way out when the fault showed.
// Each verdict comes first, then the first problem of a damaged image.
TEST_F(UnpackCommandTest, RefusesAnInvalidImageWithItsVerdictAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::function<void(Image&)> change;
    // Everything after the image's path in the message, without the line end.
    std::string reason;
  };
  // The offsets follow from 8202 data bytes in blocks of 4096, 4096 and 10. The intact file has 80
  // + 48 + 8202 = 8330 bytes, so the last block's data starts at 8320 and its 8-byte block header
  // at 8312. Cut by one byte, the file ends at 8329 and leaves room for 9 of the 10.
  const std::vector<Case> cases = {
      {"bad signature", [](Image& i) { i.SetChars(i.BlockOffset(2), "DBLQ"); },
       "damaged: offset 8312: record 2's block signature is \"DBLQ\", not \"DBLK\""},
      {"cut short", [](Image& i) { i.bytes.resize(i.bytes.size() - 1); },
       "damaged: offset 8316: block 2's 10 data bytes run past the end of the file, which has "
       "room for 9"},
      {"three faults",
       [](Image& i) { i.Set32(72, 1), i.SetChars(i.BlockOffset(1), "DBLQ"), i.bytes.push_back(0); },
       "damaged: offset 72: the next-record-list field is 0x00000001, not 0: a chained record "
       "list is not read (2 more: see 'tolvane info')"},
      // 80 + 16 * 3 + 8202 bytes, of which the first 80 are the header, the list and the gap.
      {"no records, yet data", [](Image& i) { i.Set16(76, 0); },
       "damaged: offset 80: the image has no records, yet 8250 bytes follow its record list and "
       "gap"},
      {"records, not a file stream", [](Image& i) { i.Set16(32, 0x0008); },
       "a Palm database, not a file stream (type DATA, creator Qbtz)"},
      {"a resource database",
       [](Image& i) { i.Set16(32, 0x0089), i.SetChars(60, "appl"), i.SetChars(64, "memo"); },
       "a Palm database, not a file stream (type appl, creator memo)"},
      {"a GIF", [](Image& i) { i.bytes = hand_made::GifBytes(); }, "not a Palm database"},
      {"a text", [](Image& i) { i.bytes.assign(200, 'x'); }, "not a Palm database"},
      {"shorter than a header", [](Image& i) { i.bytes.resize(50); }, "not a Palm database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, because the change edits the image in place.
    Image image(Layout{.data_size = 2 * 4096 + 10});
    c.change(image);
    const std::string path = Put("Nord.gif.pdb", image);
    const auto run = Unpack({path});
    EXPECT_EQ(run.status, kExitSomeFailed);
    EXPECT_EQ(run.err, "tolvane: " + path + ": " + c.reason + "\n");
    // Compares the whole listing instead of looking for one name, so a partial file left under
    // another name fails the test too.
    EXPECT_EQ(Names(out_dir()), std::vector<std::string>{});
  }
}

TEST_F(UnpackCommandTest, GoesOnPastAFailureAndSaysWhyWithTheSystemsWords) {
  const Image good(Layout{.data_size = 300});
  Image bad(Layout{.data_size = 300});
  bad.bytes.resize(50);
  const std::string missing = (dir_ / "missing.pdb").string();
  const std::string bad_path = Put("bad.pdb", bad);
  const std::string good_path = Put("good.gif.pdb", good);
  // The good image comes last, so its output shows that neither failure before it stopped the run.
  // The status still reports that some failed.
  const auto run = Unpack({missing, bad_path, good_path});
  EXPECT_EQ(run.status, kExitSomeFailed);
  EXPECT_EQ(run.err, "tolvane: " + missing +
                         ": cannot open the image: No such file or directory\n"
                         "tolvane: " +
                         bad_path + ": not a Palm database\n");
  EXPECT_EQ(Names(out_dir()), std::vector<std::string>{"good.gif"});
  EXPECT_TRUE(Read(out_dir() / "good.gif") == good.data);

  // A folder that cannot be used is named once, before any image is tried.
  const std::string nowhere = (dir_ / "nowhere").string();
  const auto no_dir = RunCommand(RunUnpackCommand, {"-C", nowhere, good_path, bad_path});
  EXPECT_EQ(no_dir.status, kExitSomeFailed);
  const std::string prefix = "tolvane: " + nowhere + ": cannot write files into this folder: ";
  EXPECT_EQ(no_dir.err.substr(0, prefix.size()), prefix);
  // Two images were given, one of them bad, yet a single line may appear: a second would mean an
  // image was tried after the folder had failed.
  EXPECT_EQ(std::count(no_dir.err.begin(), no_dir.err.end(), '\n'), 1) << no_dir.err;
#ifndef _WIN32
  EXPECT_EQ(no_dir.err.substr(prefix.size()), "No such file or directory\n");
#endif
  // An ordinary file given as the folder. The expected text comes from the error code's own
  // message, so it fits the platform's wording.
  const auto a_file = RunCommand(RunUnpackCommand, {"-C", good_path, good_path});
  EXPECT_EQ(a_file.err, "tolvane: " + good_path + ": cannot write files into this folder: " +
                            std::make_error_code(std::errc::not_a_directory).message() + "\n");
}

TEST_F(UnpackCommandTest, ReplacesAnExistingFileOnlyWithForce) {
  const Image image(Layout{.data_size = 5000});
  const std::string path = Put("Nord.gif.pdb", image);
  const fs::path existing = out_dir() / "Nord.gif";
  // Differs from the image's data, so the bytes alone tell whether the file was replaced. It must
  // stay "old" through the refusal and the -n runs, which is why --force comes last.
  test_files::Write(existing, Bytes("old"));

  const auto refused = Unpack({path});
  EXPECT_EQ(refused.status, kExitSomeFailed);
  EXPECT_EQ(refused.err, "tolvane: " + path + ": '" + existing.string() +
                             "' already exists (--force replaces it, -n leaves it)\n");
  EXPECT_TRUE(Read(existing) == Bytes("old"));
  EXPECT_EQ(Names(out_dir()), std::vector<std::string>{"Nord.gif"});

  // -n: left alone, which is no failure, and named with -v.
  const std::string other = Put("Sud.gif.pdb", image);
  for (const auto& option : {"-n", "--no-clobber"}) {
    SCOPED_TRACE(option);
    // With -n, the output of the previous pass would be left alone instead of written again. In
    // the first pass there is nothing to remove, which fs::remove does not treat as an error.
    fs::remove(out_dir() / "Sud.gif");
    const auto kept = Unpack({option, "-v", path, other});
    EXPECT_EQ(kept.status, kExitOk) << kept.err;
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(kept.out, existing.string() + " (exists, left alone)\n" +
                            (out_dir() / "Sud.gif").string() + "\n");
    EXPECT_TRUE(Read(existing) == Bytes("old"));
    EXPECT_TRUE(Read(out_dir() / "Sud.gif") == image.data);
  }
  // Without -v, a file left alone is not mentioned at all.
  EXPECT_EQ(Unpack({"-n", path}).out, "");

  const auto forced = Unpack({"--force", path});
  EXPECT_EQ(forced.status, kExitOk) << forced.err;
  EXPECT_TRUE(Read(existing) == image.data);
  EXPECT_EQ(Names(out_dir()), (std::vector<std::string>{"Nord.gif", "Sud.gif"}));
}

TEST_F(UnpackCommandTest, NeverReplacesTheImageItself) {
  const Image image(Layout{.data_size = 10});
  const std::string path = (out_dir() / "Nord.pdb").string();
  test_files::Write(path, image.bytes);
  // The output name for "Nord.pdb" is "Nord", here a second name for the image's own data. The two
  // paths differ, so comparing names would not reveal that they are one file.
  fs::create_hard_link(path, out_dir() / "Nord");
  const auto run = Unpack({"--force", path});
  EXPECT_EQ(run.status, kExitSomeFailed);
  EXPECT_EQ(run.err,
            "tolvane: " + path + ": '" + (out_dir() / "Nord").string() + "' is the image itself\n");
  EXPECT_TRUE(Read(path) == image.bytes);
}

#ifndef _WIN32
// A link under the output name is an existing entry like any other: it is not followed, and
// --force replaces the link, never the file it points to.
TEST_F(UnpackCommandTest, NeverWritesThroughALinkUnderTheOutputName) {
  const Image image(Layout{.data_size = 10});
  const std::string path = Put("Nord.gif.pdb", image);
  const fs::path elsewhere = dir_ / "elsewhere";
  test_files::Write(elsewhere, Bytes("keep"));
  const fs::path link = out_dir() / "Nord.gif";

  // The dangling target matters because a check that follows links would find nothing there, and a
  // plain create would then make the target file.
  for (const fs::path& target : {elsewhere, dir_ / "dangling"}) {
    SCOPED_TRACE(target.string());
    fs::create_symlink(target, link);
    const auto refused = Unpack({path});
    EXPECT_EQ(refused.status, kExitSomeFailed);
    EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(dir_ / "dangling"));
    // Removes the link itself, not its target, so that the next pass can create its own under the
    // same name.
    fs::remove(link);
  }

  fs::create_symlink(elsewhere, link);
  const auto forced = Unpack({"--force", path});
  EXPECT_EQ(forced.status, kExitOk) << forced.err;
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_TRUE(Read(link) == image.data);
  EXPECT_TRUE(Read(elsewhere) == Bytes("keep"));
}

// The file an image gives back is no more readable than the image, as far as the umask allows; a
// file it replaces keeps its own mode.
TEST_F(UnpackCommandTest, TheFileIsNoMoreReadableThanTheImage) {
  // Fixes the umask, since the expected modes depend on it. It belongs to the whole process, so
  // the earlier value is put back at the end.
  const mode_t previous = umask(022);
  const std::string path = Put("Nord.gif.pdb", Image(Layout{.data_size = 10}));
  const auto mode_of = [](const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0);
    // Keeps the permission bits and drops the file type that st_mode also holds.
    return st.st_mode & 07777;
  };
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(Unpack({path}).status, kExitOk);
  EXPECT_EQ(mode_of(out_dir() / "Nord.gif"), 0600u);

  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  // 0640 is neither the earlier 0600 nor the 0644 a new file would get from this image, so finding
  // it afterwards shows the replaced file's mode was kept.
  ASSERT_EQ(chmod((out_dir() / "Nord.gif").c_str(), 0640), 0);
  EXPECT_EQ(Unpack({"--force", path}).status, kExitOk);
  EXPECT_EQ(mode_of(out_dir() / "Nord.gif"), 0640u);
  // With no file to replace, the mode comes from the image again: 0666 less the umask's 022 gives
  // 0644.
  fs::remove(out_dir() / "Nord.gif");
  EXPECT_EQ(Unpack({path}).status, kExitOk);
  EXPECT_EQ(mode_of(out_dir() / "Nord.gif"), 0644u);
  umask(previous);
}
#endif

TEST_F(UnpackCommandTest, UsageErrors) {
  const std::string path = Put("a.pdb", Image());
  // Covers no image at all, unknown options before and after the image, -C without a folder or
  // with an empty one, options that contradict each other, and a value given to an option that
  // takes none. The lists go to RunCommand as they stand, since an added -C would change what
  // cases such as a lone "-C" test.
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                {"--force"},
                                                                {"--bogus", path},
                                                                {"-C"},
                                                                {path, "-x"},
                                                                {"-C", "", path},
                                                                {"--directory=", path},
                                                                {"-fn", path},
                                                                {"--force", "--no-clobber", path},
                                                                {"--force=yes", path}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto run = RunCommand(RunUnpackCommand, args);
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_NE(run.err, "");
  }
  EXPECT_EQ(Names(out_dir()), std::vector<std::string>{});
}

}  // namespace

}  // namespace tolvane::cli
