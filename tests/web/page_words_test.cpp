// What the page says, in each of its languages: the command line's own texts, the French from
// po/fr.po compiled into the library. The French expected here is the catalogue's.

#include "web/src/page_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/handheld_names.h"
#include "cli/pack_refusal.h"
#include "format/translation_web.h"
#include "pack/file_packer.h"
#include "web/src/browser_error.h"

namespace tolvane::web {

namespace {

using format::UseLanguage;

class PageWordsTest : public ::testing::Test {
 protected:
  // The language outlasts a test, so it is put back here, which also happens when an assertion has
  // ended the test early. Otherwise the next test could start in French.
  void TearDown() override { UseLanguage("en"); }
};

TEST_F(PageWordsTest, AGroupNamesThreeFilesInFrenchAndCountsTheRest) {
  UseLanguage("fr");
  // The text after the count, shared by the three sizes of group below. The no-break spaces are
  // written as escapes because they would look like ordinary spaces.
  const std::string prefix =
      "\u00A0fichiers re\u00E7oivent le m\u00EAme nom sur l'ordinateur de poche, "
      "\u00AB\u00A0N\u00A0\u00BB\u00A0: ";
  // The last argument, 3, is how many files may be named. Groups of two and three are listed in
  // full with "et" before the last name; in a group of five, "et" comes before the count of the 5
  // - 3 = 2 others.
  EXPECT_EQ(cli::NameGroupText({"a.gif", "b.gif"}, "N", {}, 3),
            "2" + prefix + "\u00AB\u00A0a.gif\u00A0\u00BB et \u00AB\u00A0b.gif\u00A0\u00BB");
  EXPECT_EQ(cli::NameGroupText({"a.gif", "b.gif", "c.gif"}, "N", {}, 3),
            "3" + prefix +
                "\u00AB\u00A0a.gif\u00A0\u00BB, \u00AB\u00A0b.gif\u00A0\u00BB et "
                "\u00AB\u00A0c.gif\u00A0\u00BB");
  EXPECT_EQ(cli::NameGroupText({"a.gif", "b.gif", "c.gif", "d.gif", "e.gif"}, "N", {}, 3),
            "5" + prefix +
                "\u00AB\u00A0a.gif\u00A0\u00BB, \u00AB\u00A0b.gif\u00A0\u00BB, "
                "\u00AB\u00A0c.gif\u00A0\u00BB et 2\u00A0autres");
  EXPECT_EQ(cli::RenameTheFilesText(),
            "l'ordinateur de poche ne garde qu'une base par nom\u00A0: renommez les fichiers pour "
            "que les 31\u00A0premiers octets de leurs noms diff\u00E8rent");
  // And in English again, from the same code.
  UseLanguage("en");
  // The text follows the language in force at the call, so nothing may be kept from the French
  // calls above.
  EXPECT_EQ(cli::NameGroupText({"a.gif", "b.gif"}, "N", {}, 3),
            "2 files get the same handheld name 'N': 'a.gif' and 'b.gif'");
}

// The file keeps its own UTF-8 spelling in the message, while the handheld's name has six
// underscores, one for each lost letter and not one for each of its twelve bytes.
TEST_F(PageWordsTest, LostCharactersAreToldWithTheNameTheHandheldShows) {
  UseLanguage("fr");
  // "Москва.gif": six Cyrillic letters, none of them in Windows-1252.
  EXPECT_EQ(
      cli::LostCharactersText("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.gif", "______.gif"),
      "\u00AB\u00A0\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.gif\u00A0\u00BB\u00A0: "
      "des caract\u00E8res sans forme en Windows-1252 sont devenus \u00AB\u00A0_\u00A0\u00BB "
      "dans son nom sur l'ordinateur de poche, \u00AB\u00A0______.gif\u00A0\u00BB");
}

TEST_F(PageWordsTest, TheBrowsersOwnReasonsAreToldInEachLanguage) {
  using pack::PackResult;
  struct Case {
    PackResult result;
    BrowserError error;
    const char* english;
    const char* french;
  };
  // Each message joins two parts with a colon: what failed, from the result, and why, from the
  // browser's error. The two entries differ in both parts, so neither can be a fixed text.
  const Case cases[] = {
      {PackResult::SourceReadFailed, BrowserError::NotReadable,
       "cannot read the file: the browser cannot read the file",
       "impossible de lire le fichier\u00A0: le navigateur ne peut pas lire le fichier"},
      {PackResult::SourceNotOpened, BrowserError::Gone,
       "cannot open the file: the file is no longer where it was picked",
       "impossible d'ouvrir le fichier\u00A0: le fichier n'est plus l\u00E0 o\u00F9 il a "
       "\u00E9t\u00E9 choisi"},
  };
  for (const Case& c : cases) {
    pack::PackOutcome outcome;
    outcome.result = c.result;
    // The browser's reason travels in the same error field as a disk's would, which lets the
    // command line's own function put it into words.
    outcome.error = c.error;
    // One outcome is worded in both languages, French first, so wording fixed when the outcome was
    // made would fail one of the checks.
    UseLanguage("fr");
    EXPECT_EQ(cli::PackRefusalText(outcome, ""), c.french);
    UseLanguage("en");
    EXPECT_EQ(cli::PackRefusalText(outcome, ""), c.english);
  }
}

TEST_F(PageWordsTest, TheNameFieldIsShownFromWindows1252) {
  // 0xE9 is e acute, 0x80 the euro sign; a control byte is shown as U+FFFD.
  EXPECT_EQ(ShownNameField("R\xE9gion \x80\x01"), "R\xC3\xA9gion \xE2\x82\xAC\xEF\xBF\xBD");
}

}  // namespace

}  // namespace tolvane::web
