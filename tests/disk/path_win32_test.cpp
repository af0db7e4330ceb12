#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/path.h"

namespace tolvane::disk {
namespace {

TEST(PathWin32Test, SplitsAtTheLastSeparatorOfAnyKind) {
  struct Case {
    std::string path;
    std::string last_component;
    std::string directory;
  };
  const std::vector<Case> cases = {
      {"Nord.gif", "Nord.gif", "."},
      {"cartes\\Nord.gif", "Nord.gif", "cartes"},
      {"cartes/Nord.gif", "Nord.gif", "cartes"},  // forward slashes separate too
      {"C:\\cartes\\Nord.gif", "Nord.gif", "C:\\cartes"},
      // A drive's root keeps its separator: "C:" alone is that drive's working folder.
      {"C:\\Nord.gif", "Nord.gif", "C:\\"},
      {"C:/Nord.gif", "Nord.gif", "C:/"},
      {"C:Nord.gif", "Nord.gif", "C:"},  // relative to the drive's working folder
      {"\\Nord.gif", "Nord.gif", "\\"},  // the root of the working drive
      {"\\\\serveur\\cartes\\Nord.gif", "Nord.gif", "\\\\serveur\\cartes"},  // UNC
      {"Z:\\home\\marie\\a b\\Nord.gif", "Nord.gif", "Z:\\home\\marie\\a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastPathComponent(c.path), c.last_component) << c.path;
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
  }
}

TEST(PathWin32Test, JoinsWithOneSeparator) {
  EXPECT_EQ(JoinPath("", "Nord.gif.pdb"), "Nord.gif.pdb");
  EXPECT_EQ(JoinPath("out", "Nord.gif.pdb"), "out\\Nord.gif.pdb");
  EXPECT_EQ(JoinPath("out\\", "Nord.gif.pdb"), "out\\Nord.gif.pdb");
  EXPECT_EQ(JoinPath("out/", "Nord.gif.pdb"), "out/Nord.gif.pdb");
  // The folder's own kind of separator, where it has one kind.
  EXPECT_EQ(JoinPath("C:/cartes/out", "Nord.gif.pdb"), "C:/cartes/out/Nord.gif.pdb");
  EXPECT_EQ(JoinPath("C:\\cartes\\out", "Nord.gif.pdb"), "C:\\cartes\\out\\Nord.gif.pdb");
  EXPECT_EQ(JoinPath("C:\\cartes/out", "Nord.gif.pdb"), "C:\\cartes/out\\Nord.gif.pdb");
  EXPECT_EQ(JoinPath("C:", "Nord.gif.pdb"), "C:Nord.gif.pdb");  // not the root: C:'s folder
  EXPECT_EQ(JoinPath("C:\\", "Nord.gif.pdb"), "C:\\Nord.gif.pdb");
}

}  // namespace
}  // namespace tolvane::disk
