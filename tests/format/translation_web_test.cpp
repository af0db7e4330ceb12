// The browser's texts: po/fr.po compiled into the library, chosen by the page for each text.
// The French expected here is the catalogue's, copied from po/fr.po.

#include "format/translation_web.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cli/help_texts.h"
#include "format/translation.h"

namespace tolvane::format {

namespace {

// Each test leaves the library in English, as the page expects it between its texts.
class TranslationWebTest : public ::testing::Test {
 protected:
  void TearDown() override { UseLanguage("en"); }
};

TEST_F(TranslationWebTest, ATextComesOutInFrenchFromTheCatalogueAndBackInEnglish) {
  UseLanguage("fr");
  EXPECT_STREQ(Tr("the handheld keeps one database per name"),
               "l'ordinateur de poche ne garde qu'une base par nom");
  // Folded on several lines in the catalogue, with no-break spaces.
  EXPECT_STREQ(Tr("characters with no Windows-1252 form became '_' in its handheld name {0}"),
               "des caract\xC3\xA8res sans forme en Windows-1252 sont devenus \xC2\xAB\xC2\xA0_"
               "\xC2\xA0\xC2\xBB dans son nom sur l'ordinateur de poche, {0}");
  // Escaped quotes.
  EXPECT_STREQ(Tr("record {0}'s block signature is {1}, not \"DBLK\""),
               "la signature de bloc de l'enregistrement {0} est {1}, pas \"DBLK\"");
  UseLanguage("en");
  EXPECT_STREQ(Tr("the handheld keeps one database per name"),
               "the handheld keeps one database per name");
}

TEST_F(TranslationWebTest, LinesOfAMultiLineTextKeepTheirBreaks) {
  UseLanguage("fr");
  const std::string usage = Tr(cli::kProgramUsage);
  EXPECT_EQ(usage.substr(0, usage.find('\n') + 1),
            "Utilisation\xC2\xA0: tolvane pack [-fnv] [--progress] [--dry-run] [-C DOSSIER] "
            "FICHIER...\n");
  EXPECT_EQ(usage.substr(usage.rfind('\n', usage.size() - 2)),
            "\n              tolvane -h | --help | -V | --version\n");
}

TEST_F(TranslationWebTest, PluralFormsFollowEachLanguagesRule) {
  struct Case {
    const char* language;
    std::uint64_t count;
    const char* form;
  };
  // French takes the singular for 0 and 1, English for 1 alone; past what fits in 32 bits too.
  const Case cases[] = {
      {"fr", 0,
       "{0}\xC2\xA0"
       "fichier re\xC3\xA7oit"},
      {"fr", 1,
       "{0}\xC2\xA0"
       "fichier re\xC3\xA7oit"},
      {"fr", 2,
       "{0}\xC2\xA0"
       "fichiers re\xC3\xA7oivent"},
      {"fr", 4294967297,
       "{0}\xC2\xA0"
       "fichiers re\xC3\xA7oivent"},
      {"en", 0, "{0} files get"},
      {"en", 1, "{0} file gets"},
      {"en", 2, "{0} files get"},
  };
  for (const Case& c : cases) {
    UseLanguage(c.language);
    EXPECT_STREQ(TrPlural("{0} file gets", "{0} files get", c.count), c.form)
        << c.language << " " << c.count;
  }
}

TEST_F(TranslationWebTest, TextsWithoutATranslationStayInEnglish) {
  // A text the catalogue lacks, a plural text asked for as a plain one (its singular is no
  // translation of a text without forms), and a language with no catalogue.
  UseLanguage("fr");
  EXPECT_STREQ(Tr("no such text in the catalogue"), "no such text in the catalogue");
  EXPECT_STREQ(Tr("{0} file gets"), "{0} file gets");
  EXPECT_STREQ(TrPlural("no such text", "no such texts", 2), "no such texts");
  // The English plural differs from the catalogue's: not the text translated.
  EXPECT_STREQ(TrPlural("{0} file gets", "{0} other files get", 2), "{0} other files get");
  UseLanguage("de");
  EXPECT_STREQ(Tr("the handheld keeps one database per name"),
               "the handheld keeps one database per name");
  UseLanguage("");
  EXPECT_STREQ(TrPlural("{0} file gets", "{0} files get", 0), "{0} files get");
}

}  // namespace

}  // namespace tolvane::format
