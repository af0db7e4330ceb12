#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/path.h"

namespace tolvane::disk {
namespace {

TEST(PathPosixTest, SplitsAtTheLastSlashOnly) {
  struct Case {
    std::string path;
    std::string last_component;
    std::string directory;
  };
  const std::vector<Case> cases = {
      {"Nord.gif", "Nord.gif", "."},
      {"cartes/Nord.gif", "Nord.gif", "cartes"},
      {"/home/marie/cartes/Nord.gif", "Nord.gif", "/home/marie/cartes"},
      {"/Nord.gif", "Nord.gif", "/"},  // the root keeps its slash
      {"cartes/", "", "cartes"},       // a folder, with no name after it
      {"a\\b.gif", "a\\b.gif", "."},   // a backslash is part of a name here
      {"C:x.gif", "C:x.gif", "."},     // so is a colon
      {"./-carte.gif", "-carte.gif", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastPathComponent(c.path), c.last_component) << c.path;
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
  }
}

TEST(PathPosixTest, JoinsWithOneSlash) {
  EXPECT_EQ(JoinPath("", "Nord.gif.pdb"), "Nord.gif.pdb");
  EXPECT_EQ(JoinPath("out", "Nord.gif.pdb"), "out/Nord.gif.pdb");
  EXPECT_EQ(JoinPath("out/", "Nord.gif.pdb"), "out/Nord.gif.pdb");
  EXPECT_EQ(JoinPath("/", "Nord.gif.pdb"), "/Nord.gif.pdb");
}

}  // namespace
}  // namespace tolvane::disk
