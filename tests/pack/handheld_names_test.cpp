// Which images of a folder an image would replace on the handheld: those with its handheld name
// under another file, and only those.

#include "pack/handheld_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "disk/path.h"
#include "tests/read/hand_made_image.h"
#include "tests/test_files.h"

namespace tolvane::pack {

namespace {

namespace fs = std::filesystem;
using test_files::TempDir;
using test_files::Write;

std::vector<std::uint8_t> ImageNamed(const std::string& name) {
  return hand_made::Image(hand_made::Layout{.name = name}).bytes;
}

TEST(ImagesInFolderTest, HandheldNamesAndImageNames) {
  EXPECT_EQ(HandheldNameFor("Nord.gif"), "Nord.gif");
  EXPECT_EQ(HandheldNameFor("bretagne_nord_finistere_tuile_001.gif"),
            "bretagne_nord_finistere_tuile_0");  // 31 bytes
  for (const char* name : {"a.pdb", "A.PDB", "x.Pdb", ".pdb"}) {
    EXPECT_TRUE(read::HasImageSuffix(name)) << name;
  }
  for (const char* name : {"a.pdb.gif", "apdb", "pdb", "", "a.pd"}) {
    EXPECT_FALSE(read::HasImageSuffix(name)) << name;
  }
}

TEST(ImagesInFolderTest, OtherImagesWithItsNameAreThoseTheHandheldWouldReplace) {
  TempDir dir;
  const auto disk = disk::MakeRealFileSystem();
  Write(dir / "Nord.gif.pdb", ImageNamed("Nord.gif"));  // the image just written
  Write(dir / "Ancienne.pdb", ImageNamed("Nord.gif"));
  Write(dir / "VIEILLE.PDB", ImageNamed("Nord.gif"));
  Write(dir / "Sud.gif.pdb", ImageNamed("Sud.gif"));
  Write(dir / "Nord.inf.pdb", ImageNamed("Nord.gif.longer"));  // a name that only starts alike
  Write(dir / "copie.bak", ImageNamed("Nord.gif"));            // no image by its name
  Write(dir / "court.pdb", {'N', 'o'});                        // too short for a Name field
  fs::create_directory(dir / "dossier.pdb");
  std::error_code no_link;
  fs::create_hard_link(dir / "Nord.gif.pdb", dir / "Lien.pdb", no_link);  // the image itself

  const std::string folder = dir.path().string();
  const auto in_folder = [&folder](const char* name) { return disk::JoinPath(folder, name); };
  EXPECT_EQ(OtherImagesWithItsName(*disk, in_folder("Nord.gif.pdb")),
            (std::vector<std::string>{in_folder("Ancienne.pdb"), in_folder("VIEILLE.PDB")}));
  EXPECT_EQ(OtherImagesWithItsName(*disk, in_folder("Sud.gif.pdb")), std::vector<std::string>{});
  EXPECT_EQ(OtherImagesWithItsName(*disk, in_folder("absent.pdb")), std::vector<std::string>{});
  {
    // An image named without a folder: the working directory, and names without a folder.
    test_files::WorkingDirectory here(dir.path());
    std::vector<std::string> others = {"Nord.gif.pdb", "VIEILLE.PDB"};
    if (!no_link) {
      others.insert(others.begin(), "Lien.pdb");  // another file than this one
    }
    EXPECT_EQ(OtherImagesWithItsName(*disk, "Ancienne.pdb"), others);
  }

  std::error_code error;
  auto listed = ImagesInFolder(*disk, folder, error);
  EXPECT_FALSE(error);
  std::sort(listed.begin(), listed.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  std::vector<std::string> seen;
  for (const auto& image : listed) {
    seen.push_back(fs::path(image.path).filename().string() + "=" + image.handheld_name);
  }
  std::vector<std::string> expected = {"Ancienne.pdb=Nord.gif", "Nord.gif.pdb=Nord.gif",
                                       "Nord.inf.pdb=Nord.gif.longer", "Sud.gif.pdb=Sud.gif",
                                       "VIEILLE.PDB=Nord.gif"};
  if (!no_link) {
    expected.insert(expected.begin() + 1, "Lien.pdb=Nord.gif");
  }
  EXPECT_EQ(seen, expected);
}

// The groups the command line and the dialog warn of: shared among the files, or with images
// already in the folder, never with a file's own image.
TEST(HandheldNameGroupsTest, SharedNamesAmongTheFilesAndWithTheFolder) {
  TempDir dir;
  const auto disk = disk::MakeRealFileSystem();
  const std::string folder = dir.path().string();
  Write(dir / "Ancienne.pdb", ImageNamed("Est.gif"));     // another file's database
  Write(dir / "Ouest.gif.pdb", ImageNamed("Ouest.gif"));  // what the run replaces
  HandheldNameGroups groups(*disk, folder);
  const auto image = [&folder](const std::string& name) { return disk::JoinPath(folder, name); };
  groups.Add(0, "Nord.gif", image("Nord.gif.pdb"));
  groups.Add(1, "Sud.gif", image("Sud.gif.pdb"));
  groups.Add(2, "Nord.gif", image("Nord.gif (2).pdb"));
  groups.Add(3, "Est.gif", image("Est.gif.pdb"));
  groups.Add(4, "Ouest.gif", image("Ouest.gif.pdb"));
  groups.Add(2, "Nord.gif", image("Nord.gif (2).pdb"));  // the same file again counts once
  const auto shared = groups.Shared();
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0].name, "Nord.gif");
  EXPECT_EQ(shared[0].files, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(shared[0].in_folder, std::vector<std::string>{});
  EXPECT_EQ(shared[1].name, "Est.gif");
  EXPECT_EQ(shared[1].files, std::vector<std::size_t>{3});
  EXPECT_EQ(shared[1].in_folder, std::vector<std::string>{image("Ancienne.pdb")});

  // Without a folder: among the files alone.
  HandheldNameGroups alone;
  alone.Add(0, "Nord.gif");
  alone.Add(1, "Nord.gif");
  alone.Add(0, "Nord.gif");
  ASSERT_EQ(alone.Shared().size(), 1u);
  EXPECT_EQ(alone.Shared()[0].files, (std::vector<std::size_t>{0, 1}));
}

// What a user may choose as a handheld name: 1 to 31 characters of Windows-1252, none a control
// character, told by the first that is refused.
TEST(CheckHandheldNameTest, TakesWhatANameFieldHoldsAndTheHandheldShows) {
  const struct {
    std::string name;
    HandheldNameProblem problem;
    char32_t character;
    std::size_t length;
  } cases[] = {
      {"Nord", HandheldNameProblem::None, 0, 4},
      {std::string(31, 'n'), HandheldNameProblem::None, 0, 31},
      // 31 characters of two UTF-8 bytes each are 31 bytes in Windows-1252.
      {[] {
         std::string s;
         for (int i = 0; i < 31; ++i)
           s += "\xC3\xA9";
         return s;
       }(),
       HandheldNameProblem::None, 0, 31},
      {"\xE2\x82\xAC uro", HandheldNameProblem::None, 0, 5},  // € is 0x80 in Windows-1252
      {std::string(32, 'n'), HandheldNameProblem::TooLong, 0, 32},
      {"", HandheldNameProblem::Empty, 0, 0},
      {"Nord\xFF", HandheldNameProblem::NotUtf8, 0, 4},
      {"Nord \xD0\x9A\xD0\xB0", HandheldNameProblem::NotInWindows1252, U'\u041A', 5},
      {"Nord\xC2\x81", HandheldNameProblem::NotInWindows1252, U'\u0081', 4},  // C1, undefined
      {"a\tb", HandheldNameProblem::ControlCharacter, U'\t', 1},
      {"a\x7F", HandheldNameProblem::ControlCharacter, 0x7F, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto check = CheckHandheldName(c.name);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.character, c.character);
    EXPECT_EQ(check.length, c.length);
  }
}

}  // namespace

}  // namespace tolvane::pack
