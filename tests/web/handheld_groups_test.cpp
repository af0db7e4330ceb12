/*
 * Feeds file names with their Name fields to HandheldGroups and compares the warnings it gives in
 * English and French. Files accumulate through Add, Current can be asked between additions, and
 * Clear forgets them all.
 */
#include "web/src/handheld_groups.h"

#include <gtest/gtest.h>

namespace {

using stream_db::web::HandheldGroups;

// 40 bytes; the Name field keeps the first 31.
constexpr const char* kLong1 = "Carte de la vallee du Rhone, nord (1).gif";
// Differs from the other long name only at its 36th byte, "2" against "1", which lies beyond the
// 31 that are kept, so both files get the same field.
constexpr const char* kLong2 = "Carte de la vallee du Rhone, nord (2).gif";
constexpr const char* kField = "Carte de la vallee du Rhone, no";

TEST(HandheldGroupsTest, OneWarningPerSharedNameThenWhatToDo) {
  HandheldGroups groups;
  groups.Add(kLong1, kField, false);
  // Added between the two that clash, to show that a group need not be adjacent and that a file
  // with its own name is left out of it.
  groups.Add("Sud.gif", "Sud.gif", false);
  groups.Add(kLong2, kField, false);
  const auto warnings = groups.Current();
  ASSERT_EQ(warnings.english.size(), 2u);
  EXPECT_EQ(warnings.english[0], std::string("2 files get the same handheld name '") + kField +
                                     "': '" + kLong1 + "' and '" + kLong2 + "'");
  EXPECT_EQ(warnings.english[1],
            "the handheld keeps one database per name: rename the files so that the first 31 "
            "bytes of their names differ");
  ASSERT_EQ(warnings.french.size(), 2u);
  EXPECT_EQ(warnings.french[0], std::string("2 fichiers ont le même nom sur l'ordinateur de "
                                            "poche, « ") +
                                    kField + " » : « " + kLong1 + " » et « " + kLong2 + " ».");
}

TEST(HandheldGroupsTest, ALargeGroupNamesThreeAndCountsTheRest) {
  HandheldGroups groups;
  for (const char* file : {"a.gif", "b.gif", "c.gif", "d.gif", "e.gif"}) {
    groups.Add(file, "same", false);
  }
  const auto warnings = groups.Current();
  // An assertion that ends the test, because the next line would index an empty vector.
  ASSERT_FALSE(warnings.english.empty());
  // Three of the five names are spelled out, leaving 5 - 3 = 2 to count.
  EXPECT_EQ(warnings.english[0],
            "5 files get the same handheld name 'same': 'a.gif', 'b.gif', 'c.gif' and 2 more");
}

TEST(HandheldGroupsTest, DistinctNamesGiveNoWarningButLostCharactersDo) {
  HandheldGroups groups;
  groups.Add("Nord.gif", "Nord.gif", false);
  EXPECT_TRUE(groups.Current().english.empty());
  // "Москва.gif": six Cyrillic letters, none of them in Windows-1252.
  groups.Add("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.gif", "______.gif", true);
  const auto warnings = groups.Current();
  // One warning and no advice to rename, since no two files share a name here.
  ASSERT_EQ(warnings.english.size(), 1u);
  EXPECT_EQ(warnings.english[0],
            "'\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.gif': characters with no "
            "Windows-1252 form became '_' in its handheld name '______.gif'");
  // Clearing drops the lost-character warning along with the file.
  groups.Clear();
  EXPECT_TRUE(groups.Current().english.empty());
}

TEST(HandheldGroupsTest, TheNameFieldIsShownFromWindows1252) {
  // 0xE9 is e acute, 0x80 the euro sign; a control byte is shown as U+FFFD.
  EXPECT_EQ(stream_db::web::ShownNameField("R\xE9gion \x80\x01"),
            "R\xC3\xA9gion \xE2\x82\xAC\xEF\xBF\xBD");
}

}  // namespace
