#include "web/src/page_words.h"

#include <gtest/gtest.h>

namespace {

using stream_db::web::FrenchNameGroupText;

TEST(PageWordsTest, AGroupNamesThreeFilesInFrenchAndCountsTheRest) {
  EXPECT_EQ(FrenchNameGroupText({"a.gif", "b.gif"}, "N", 3),
            "2 fichiers ont le même nom sur l'ordinateur de poche, « N » : « a.gif » et "
            "« b.gif ».");
  EXPECT_EQ(FrenchNameGroupText({"a.gif", "b.gif", "c.gif"}, "N", 3),
            "3 fichiers ont le même nom sur l'ordinateur de poche, « N » : « a.gif », « b.gif » et "
            "« c.gif ».");
  EXPECT_EQ(FrenchNameGroupText({"a.gif", "b.gif", "c.gif", "d.gif", "e.gif"}, "N", 3),
            "5 fichiers ont le même nom sur l'ordinateur de poche, « N » : « a.gif », « b.gif », "
            "« c.gif » et 2 autres.");
}

TEST(PageWordsTest, LostCharactersAreToldWithTheNameTheHandheldShows) {
  // "Москва.gif": six Cyrillic letters, none of them in Windows-1252.
  EXPECT_EQ(stream_db::web::FrenchLostCharactersText(
                "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.gif", "______.gif"),
            "« \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.gif » : les caractères sans forme "
            "en Windows-1252 sont devenus « _ » dans son nom sur l'ordinateur de poche, "
            "« ______.gif ».");
}

TEST(PageWordsTest, TheNameFieldIsShownFromWindows1252) {
  // 0xE9 is e acute, 0x80 the euro sign; a control byte is shown as U+FFFD.
  EXPECT_EQ(stream_db::web::ShownNameField("R\xE9gion \x80\x01"),
            "R\xC3\xA9gion \xE2\x82\xAC\xEF\xBF\xBD");
}

}  // namespace
