// How the GTK chooser's request and answer are mapped for the dialog on Linux.

#include <gtest/gtest.h>

#include <string>

#include "app/dialog_texts.h"
#include "app/wx/file_chooser_rules.h"

namespace tolvane::app {

namespace {

// Checks the string rules around a file dialog: a filter of text and pattern pairs becomes a
// wildcard, a typed path may gain an extension, and a chosen path is split at its name. The tests
// compare returned values only and open no dialog, so the paths need not exist.
TEST(FileChooserRules, WildcardKeepsTheTextsAndMakesThePatternsCaseBlind) {
  EXPECT_EQ(WildcardFromFilter(kChooserFilter),
            "Image de carte (*.gif)|*.[gG][iI][fF]|Fichier d'etalonnage (*.inf)|*.[iI][nN][fF]");
  EXPECT_EQ(WildcardFromFilter("Tout (*.*)|*.*"), "Tout (*.*)|*.*");
  // A semicolon separates patterns within one field. The digit 2 has no case, so it stays bare,
  // and the closing double bar adds no empty pair.
  EXPECT_EQ(WildcardFromFilter("Cartes|*.gif;*.GIF2|Toutes|*||"),
            "Cartes|*.[gG][iI][fF];*.[gG][iI][fF]2|Toutes|*");
}

TEST(FileChooserRules, DefaultExtensionOnlyForANameWithout) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  // Extensions are given without the dot; an empty one leaves the path unchanged, with no trailing
  // dot.
  const Case cases[] = {
      {"/cartes/Nord", "gif", "/cartes/Nord.gif"},
      {"/cartes/Nord.inf", "gif", "/cartes/Nord.inf"},
      {"/cartes.2026/Nord", "gif", "/cartes.2026/Nord.gif"},  // a dot in the folder is no extension
      {"/cartes/archive.tar.gz", "gif", "/cartes/archive.tar.gz"},
      {"/cartes/", "gif", "/cartes/"},  // no name to complete
      {"/cartes/Nord", "", "/cartes/Nord"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithDefaultExtension(c.path, c.extension), c.expected) << c.path;
  }
}

TEST(FileChooserRules, ChoiceSplitsFolderAndName) {
  struct Case {
    const char* path;
    std::size_t file_offset;
    const char* file_title;
  };
  // The offset counts from zero: "/tmp/cartes/" fills indexes 0 to 11, so the name starts at 12. A
  // long name must come back uncut.
  const Case cases[] = {
      {"/tmp/cartes/Nord.gif", 12, "Nord.gif"},
      {"/Nord.gif", 1, "Nord.gif"},
      {"/tmp/cartes/Carte topographique du massif nord, feuille 12, edition de printemps.gif", 12,
       "Carte topographique du massif nord, feuille 12, edition de printemps.gif"},
  };
  for (const Case& c : cases) {
    const FileChooserChoice choice = ChoiceFromPath(c.path);
    EXPECT_EQ(choice.full_path, c.path);
    EXPECT_EQ(choice.file_offset, c.file_offset) << c.path;
    EXPECT_EQ(choice.file_title, c.file_title);
  }
}

}  // namespace

}  // namespace tolvane::app
