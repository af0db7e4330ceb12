// `tolvane unpack`: where the data goes and under which name, what it refuses, and that a
// refusal or failure leaves nothing behind and replaces nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reader/hand_made_image.h"
#include "tests/reader/run_command.h"
#include "tests/stream_db/test_files.h"

namespace {

namespace fs = std::filesystem;
using hand_made::Image;
using hand_made::Layout;
using test_files::Names;
using test_files::Read;
using test_files::TempDir;

// Runs the unpack command through RunCommand and checks its exit status, its messages, and the
// names and bytes left in the output folder. The fixture gives each test a temporary folder with
// an empty "out" folder inside: Put normally supplies the images in the outer one, and Unpack
// points the command at the inner one. A listing of "out" thus shows exactly what a run left
// there, including a stray partial file under another name. Many messages are compared whole, so
// rewording one in the command means changing it here too.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class UnpackCommandTest : public testing::Test {
 protected:
  // dir_ is declared further down but is already constructed when this body runs. The folder must
  // be made here, since the command fails on a -C folder that does not exist.
  UnpackCommandTest() { fs::create_directory(out_dir()); }

  // Returns the full path because the command's messages repeat the path as it was given, and the
  // tests build their expected text from it.
  std::string Put(const std::string& name, const Image& image) {
    test_files::Write(dir_ / name, image.bytes);
    return (dir_ / name).string();
  }
  fs::path out_dir() const { return dir_ / "out"; }
  CommandRun Unpack(std::vector<std::string> args) {
    // The folder option goes in front, so {"-v", path} becomes -C, out, -v, path. Tests that need
    // another folder or none call RunCommand directly.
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
  // A final ".pdb" in either case is dropped; otherwise ".data" is added. It is also added where
  // dropping would leave no usable name: ".pdb" would become empty and "..pdb" would become ".".
  const std::vector<Case> cases = {
      {"Nord.gif.pdb", "Nord.gif"},    {"CARTE.INF.PDB", "CARTE.INF"}, {"plan", "plan.data"},
      {"x.pdb.bak", "x.pdb.bak.data"}, {".pdb", ".pdb.data"},          {"..pdb", "..pdb.data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    // 4097 bytes make two blocks, of 4096 bytes and 1, so the output is right only if the data of
    // both is joined.
    const Image image(Layout{.data_size = 4097, .name = "../../evil"});
    const auto run = Unpack({"-v", Put(c.image, image)});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, (out_dir() / c.output).string() + "\n");
    EXPECT_EQ(Names(out_dir()), std::vector<std::string>{c.output});
    EXPECT_TRUE(Read(out_dir() / c.output) == image.data);
    // The next row expects its own output to be the only entry in the folder.
    fs::remove(out_dir() / c.output);
  }
  // Two levels up from "out" is the parent of dir_, which is where the Name would have led.
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "evil"));
}

TEST_F(UnpackCommandTest, WritesIntoTheWorkingDirectoryByDefault) {
  const Image image(Layout{.data_size = 10});
  const std::string path = Put("Nord.gif.pdb", image);
  test_files::WorkingDirectory cwd(out_dir());
  const auto run = RunCommand(RunUnpackCommand, {path});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Read(out_dir() / "Nord.gif") == image.data);
}

// The last block is the broken one, so data was already on its way out when the fault showed.
TEST_F(UnpackCommandTest, RefusesAnInvalidImageAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::function<void(Image&)> change;
    std::string reason;
  };
  // The three blocks start after 78 bytes of header, 3 * 8 of entries and a gap of 2, at 104. Each
  // full one takes 8 + 4096 bytes, so block 2 is at 104 + 2 * 4104 = 8312 and its size field at
  // 8316. With several faults only the first is quoted and the rest are counted.
  const std::vector<Case> cases = {
      {"bad signature", [](Image& i) { i.SetChars(i.BlockOffset(2), "DBLQ"); },
       "offset 8312: record 2's block signature is \"DBLQ\", not \"DBLK\""},
      {"cut short", [](Image& i) { i.bytes.resize(i.bytes.size() - 1); },
       "offset 8316: block 2's 10 data bytes run past the end of the file, which has room for 9"},
      {"not a file stream", [](Image& i) { i.Set16(32, 0x0008); },
       "offset 32: the attributes 0x0008 lack the file-stream bit 0x0080"},
      {"three faults", [](Image& i) { i.Set16(32, 0), i.Set32(72, 1), i.bytes.push_back(0); },
       "offset 32: the attributes 0x0000 lack the file-stream bit 0x0080 (2 more: see 'tolvane "
       "info')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image image(Layout{.data_size = 2 * 4096 + 10});
    c.change(image);
    const std::string path = Put("Nord.gif.pdb", image);
    const auto run = Unpack({path});
    EXPECT_EQ(run.status, kExitSomeFailed);
    EXPECT_EQ(run.err, "tolvane: " + path + ": not a valid file-stream image: " + c.reason + "\n");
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
  // The good image comes last, so its output shows that neither earlier failure ended the run. One
  // failure is enough for the status to be kExitSomeFailed.
  const auto run = Unpack({missing, bad_path, good_path});
  EXPECT_EQ(run.status, kExitSomeFailed);
  EXPECT_EQ(run.err, "tolvane: " + missing +
                         ": cannot open the image: No such file or directory\n"
                         "tolvane: " +
                         bad_path +
                         ": not a valid file-stream image: offset 0: the file is 50 bytes, "
                         "shorter than the 78-byte header\n");
  EXPECT_EQ(Names(out_dir()), std::vector<std::string>{"good.gif"});
  EXPECT_TRUE(Read(out_dir() / "good.gif") == good.data);

  const auto no_dir = RunCommand(RunUnpackCommand, {"-C", (dir_ / "nowhere").string(), good_path});
  EXPECT_EQ(no_dir.status, kExitSomeFailed);
  const std::string prefix =
      "tolvane: " + good_path + ": cannot create a file in '" + (dir_ / "nowhere").string() + "': ";
  // The system's own wording after the prefix is compared only outside Windows.
  EXPECT_EQ(no_dir.err.substr(0, prefix.size()), prefix);
#ifndef _WIN32
  EXPECT_EQ(no_dir.err.substr(prefix.size()), "No such file or directory\n");
#endif
}

TEST_F(UnpackCommandTest, ReplacesAnExistingFileOnlyWithForce) {
  const Image image(Layout{.data_size = 5000});
  const std::string path = Put("Nord.gif.pdb", image);
  const fs::path existing = out_dir() / "Nord.gif";
  test_files::Write(existing, Bytes("old"));

  const auto refused = Unpack({path});
  EXPECT_EQ(refused.status, kExitSomeFailed);
  EXPECT_EQ(refused.err, "tolvane: " + path + ": '" + existing.string() +
                             "' already exists (--force replaces it)\n");
  EXPECT_TRUE(Read(existing) == Bytes("old"));
  EXPECT_EQ(Names(out_dir()), std::vector<std::string>{"Nord.gif"});

  const auto forced = Unpack({"--force", path});
  EXPECT_EQ(forced.status, kExitOk) << forced.err;
  EXPECT_TRUE(Read(existing) == image.data);
  // A forced replacement must not leave a temporary or backup file beside the new one.
  EXPECT_EQ(Names(out_dir()), std::vector<std::string>{"Nord.gif"});
}

TEST_F(UnpackCommandTest, NeverReplacesTheImageItself) {
  const Image image(Layout{.data_size = 10});
  const std::string path = (out_dir() / "Nord.pdb").string();
  test_files::Write(path, image.bytes);
  // Nord.pdb unpacks to "Nord", here a second name for the same file. The two paths differ as
  // text, so only the identity of the file shows that the output is the image.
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

  // The dangling target matters because a check that follows links would find nothing there, and
  // writing through the link would then create the target.
  for (const fs::path& target : {elsewhere, dir_ / "dangling"}) {
    SCOPED_TRACE(target.string());
    fs::create_symlink(target, link);
    const auto refused = Unpack({path});
    EXPECT_EQ(refused.status, kExitSomeFailed);
    EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(dir_ / "dangling"));
    // This removes the link and not its target, freeing the name for the next link.
    fs::remove(link);
  }

  fs::create_symlink(elsewhere, link);
  const auto forced = Unpack({"--force", path});
  EXPECT_EQ(forced.status, kExitOk) << forced.err;
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_TRUE(Read(link) == image.data);
  EXPECT_TRUE(Read(elsewhere) == Bytes("keep"));
}
#endif

TEST_F(UnpackCommandTest, UsageErrors) {
  const std::string path = Put("a.pdb", Image());
  // In order: no arguments, an option but no image, an unknown option, -C without its folder, and
  // an unknown option after a good image.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--force"}, {"--bogus", path}, {"-C"}, {path, "-x"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto run = RunCommand(RunUnpackCommand, args);
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_NE(run.err, "");
  }
  EXPECT_EQ(Names(out_dir()), std::vector<std::string>{});
}

}  // namespace
