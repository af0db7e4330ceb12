// Which images of a folder an image would replace on the handheld: those with its handheld name
// under another file, and only those.

#include "pack/images_in_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "disk/path.h"
#include "tests/read/hand_made_image.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;
using test_files::TempDir;
using test_files::Write;

std::vector<std::uint8_t> ImageNamed(const std::string& name) {
  return hand_made::Image(hand_made::Layout{.name = name}).bytes;
}

TEST(ImagesInFolderTest, HandheldNamesAndImageNames) {
  EXPECT_EQ(stream_db::HandheldNameFor("Nord.gif"), "Nord.gif");
  EXPECT_EQ(stream_db::HandheldNameFor("bretagne_nord_finistere_tuile_001.gif"),
            "bretagne_nord_finistere_tuile_0");  // 31 bytes
  for (const char* name : {"a.pdb", "A.PDB", "x.Pdb", ".pdb"}) {
    EXPECT_TRUE(stream_db::HasImageSuffix(name)) << name;
  }
  for (const char* name : {"a.pdb.gif", "apdb", "pdb", "", "a.pd"}) {
    EXPECT_FALSE(stream_db::HasImageSuffix(name)) << name;
  }
}

TEST(ImagesInFolderTest, OtherImagesWithItsNameAreThoseTheHandheldWouldReplace) {
  TempDir dir;
  const auto disk = stream_db::MakeRealFileSystem();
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
  const auto in_folder = [&folder](const char* name) { return stream_db::JoinPath(folder, name); };
  EXPECT_EQ(stream_db::OtherImagesWithItsName(*disk, in_folder("Nord.gif.pdb")),
            (std::vector<std::string>{in_folder("Ancienne.pdb"), in_folder("VIEILLE.PDB")}));
  EXPECT_EQ(stream_db::OtherImagesWithItsName(*disk, in_folder("Sud.gif.pdb")),
            std::vector<std::string>{});
  EXPECT_EQ(stream_db::OtherImagesWithItsName(*disk, in_folder("absent.pdb")),
            std::vector<std::string>{});
  {
    // An image named without a folder: the working directory, and names without a folder.
    test_files::WorkingDirectory here(dir.path());
    std::vector<std::string> others = {"Nord.gif.pdb", "VIEILLE.PDB"};
    if (!no_link) {
      others.insert(others.begin(), "Lien.pdb");  // another file than this one
    }
    EXPECT_EQ(stream_db::OtherImagesWithItsName(*disk, "Ancienne.pdb"), others);
  }

  auto listed = stream_db::ImagesInFolder(*disk, folder);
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

}  // namespace
