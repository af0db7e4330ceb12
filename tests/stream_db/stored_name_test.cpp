/*
 * Checks which directory entry is taken as the spelling of an opened file: the file's id decides
 * which entries qualify, and closeness to the given spelling decides among those.
 */
#include "stream_db/stored_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace stream_db {
namespace {

TEST(StoredNameTest, PicksTheDirectorysSpellingOfTheOpenedFile) {
  const FileId file{3, 42};
  const FileId other{3, 43};
  struct Case {
    const char* what;
    std::string given;
    std::vector<DirectoryEntry> entries;
    std::optional<std::string> stored;
  };
  // Where several links qualify, a less close one is listed first, so simply taking the first
  // entry with the right id would fail.
  const Case cases[] = {
      {"exact spelling", "Nord.gif", {{"a", other}, {"Nord.gif", file}}, "Nord.gif"},
      {"case-insensitive directory",
       "NORD.GIF",
       {{"nord.txt", other}, {"Nord.gif", file}},
       "Nord.gif"},
      {"exact spelling wins over another link to the same file",
       "plan",
       {{"copie", file}, {"PLAN", file}, {"plan", file}},
       "plan"},
      {"letter case wins over another link", "PLAN", {{"copie", file}, {"Plan", file}}, "Plan"},
      {"any other link when the spelling differs more",
       "carte-e.gif",
       {{"carte-é.gif", file}},
       "carte-é.gif"},
      {"same name, other file", "Nord.gif", {{"Nord.gif", other}}, std::nullopt},
      {"empty directory", "Nord.gif", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PickStoredName(c.given, file, c.entries), c.stored) << c.what;
  }
}

}  // namespace
}  // namespace stream_db
