/*
 * Checks that a final ".pdb" is dropped whatever its letter case, unless that would leave nothing
 * or only dots, and that ".data" is added otherwise, as for "Nord.pdb.gif", whose ".pdb" is not
 * last.
 */
#include "web/src/unpacked_name.h"

#include <gtest/gtest.h>

namespace {

TEST(UnpackedNameTest, IsTheImagesFileNameWithoutPdbOrWithData) {
  const struct {
    const char* image;
    const char* unpacked;
  } cases[] = {
      {"Nord.gif.pdb", "Nord.gif"},   {"Nord.gif.PDB", "Nord.gif"},
      {"carte.inf.Pdb", "carte.inf"}, {"Nord", "Nord.data"},
      {".pdb", ".pdb.data"},          {"..pdb", "..pdb.data"},
      {"...pdb", "...pdb.data"},      {"Nord.pdb.gif", "Nord.pdb.gif.data"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stream_db::web::UnpackedNameFor(c.image), c.unpacked) << c.image;
  }
}

}  // namespace
