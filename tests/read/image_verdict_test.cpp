// What each kind of file is called before any detail: the reader's corpus holds one of each.

#include "read/image_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/read/hand_made_image.h"
#include "tests/test_files.h"

namespace tolvane::read {

namespace {

// Feeds corpus files and hand-made bytes to the reader from memory and checks two judgements drawn
// from the resulting report: the verdict value and the sentence that describes it. Both tests are
// tables whose rows go through ReadBytes, then JudgeImage and DescribeVerdict. No sink is passed,
// because the verdict needs the report alone and not the unpacked data.
ImageReport ReadBytes(const std::vector<std::uint8_t>& bytes) {
  MemoryImageSource source(std::as_bytes(std::span(bytes)));
  return ReadImage(source);
}

TEST(ImageVerdictTest, NamesWhatTheFileIsFirst) {
  struct Case {
    const char* file;
    ImageVerdict verdict;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"valid-10.pdb", ImageVerdict::Valid, "a valid file-stream image"},
      {"valid-other-tool.pdb", ImageVerdict::Valid, "a valid file-stream image"},
      {"truncated-header.pdb", ImageVerdict::NotPalmDatabase, "not a Palm database"},
      {"not-a-stream.pdb", ImageVerdict::NotFileStream,
       "a Palm database, not a file stream (type DATA, creator Qbtz)"},
      {"resource-database.pdb", ImageVerdict::NotFileStream, ""},
      {"bad-signature.pdb", ImageVerdict::Damaged, "damaged: offset "},
      {"truncated-last-block.pdb", ImageVerdict::Damaged, "damaged: offset "},
      {"name-without-zero.pdb", ImageVerdict::Damaged,
       "damaged: offset 0: the Name field has no terminating zero byte"},
      {"record-count-too-large.pdb", ImageVerdict::Damaged, "damaged: offset 76: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto report =
        ReadBytes(test_files::Read(std::filesystem::path(TOLVANE_READER_CORPUS) / c.file));
    EXPECT_EQ(JudgeImage(report), c.verdict);
    // Searching backwards from position 0 can match only at the start, so text is a required
    // prefix. "damaged: offset " therefore leaves the offset and the reason open.
    EXPECT_EQ(DescribeVerdict(report).rfind(c.text, 0), 0u) << DescribeVerdict(report);
  }
}

TEST(ImageVerdictTest, FilesThatAreNoDatabaseAtAll) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // At 300 bytes the last two rows are longer than the 78-byte header, so length alone cannot rule
  // them out. Nor does a Name without a zero byte decide it: name-without-zero.pdb above is judged
  // Damaged.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"a GIF", hand_made::GifBytes()},
      {"a text with no zero byte", std::vector<std::uint8_t>(300, 'x')},
      {"zero bytes", std::vector<std::uint8_t>(300, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto report = ReadBytes(c.bytes);
    EXPECT_EQ(JudgeImage(report), ImageVerdict::NotPalmDatabase);
    EXPECT_EQ(DescribeVerdict(report), "not a Palm database");
  }
  EXPECT_EQ(VerdictCode(ImageVerdict::NotPalmDatabase), "not-a-palm-database");
}

}  // namespace

}  // namespace tolvane::read
