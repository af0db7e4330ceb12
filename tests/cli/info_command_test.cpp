// `tolvane info`: what it shows of each image, in text and JSON, and its exit statuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/run_command.h"
#include "tests/read/hand_made_image.h"
#include "tests/test_files.h"

namespace tolvane::cli {

namespace {

using hand_made::Image;
using hand_made::Layout;
using test_files::TempDir;

// A path as a JSON string holds it: Windows paths have backslashes to escape.
std::string JsonPath(const std::string& path) {
  // Only backslashes are doubled, so C:\a becomes C:\\a. A path with a quote or a control
  // character in it would need more than this to match the command's JSON.
  std::string json;
  for (char c : path) {
    json += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  return json;
}

// GoogleTest builds a fresh fixture for each test, so images written by one test are never seen by
// another. A test puts its images in the directory, runs the command on the returned paths, then
// checks status, out and err.
class InfoCommandTest : public testing::Test {
 protected:
  // Returns the path in the same string form that is passed to the command, since the expected
  // output repeats it character for character. Names reused within a test refer to the same file.
  std::string Put(const std::string& name, const Image& image) {
    test_files::Write(dir_ / name, image.bytes);
    return (dir_ / name).string();
  }
  CommandRun Info(const std::vector<std::string>& args) { return RunCommand(RunInfoCommand, args); }

  TempDir dir_;
};

TEST_F(InfoCommandTest, DescribesAValidImage) {
  // 5000 bytes fill one block of 4096 and leave 904 for a second, hence the two records expected
  // below.
  const std::string path = Put("Nord.gif.pdb", Image(Layout{.data_size = 5000}));
  const auto run = Info({path});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  // The whole output is compared, so field order, labels and column spacing are all fixed here. A
  // new field in the text output has to be added to this string too.
  EXPECT_EQ(run.out, path +
                         ": a valid file-stream image\n"
                         "  name:         Nord.gif\n"
                         "  type:         DATA\n"
                         "  creator:      Qbtz\n"
                         "  attributes:   0x0088 (backup, file stream)\n"
                         "  version:      1\n"
                         "  created:      2023-11-14 22:13:20 UTC\n"
                         "  modified:     2023-11-14 22:13:20 UTC\n"
                         "  backed up:    2023-11-14 22:13:20 UTC\n"
                         "  records:      2\n"
                         "  data size:    5000 bytes\n");
}

TEST_F(InfoCommandTest, ShowsPalmDatesAsCalendarDatesInUtc) {
  struct Case {
    std::uint32_t palm_time;
    const char* shown;
  };
  // Palm times are unsigned seconds from the start of 1904, and 2082844800 of them lead up to
  // 1970. The largest 32-bit value gives 4294967295 - 2082844800 = 2212122495 in Unix time, which
  // no longer fits a signed 32-bit integer.
  const std::vector<Case> cases = {
      {0, "1904-01-01 00:00:00 UTC"},
      {2082844800u, "1970-01-01 00:00:00 UTC"},
      {1709208000u + 2082844800u, "2024-02-29 12:00:00 UTC"},
      {0xFFFFFFFFu, "2040-02-06 06:28:15 UTC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Image image;
    image.Set32(36, c.palm_time);
    image.Set32(40, c.palm_time);
    // With the first case this shows that zero is read differently by field: a creation time of 0
    // is a real date in 1904, while a backup time of 0 means there was no backup.
    image.Set32(44, 0);  // never backed up
    const auto run = Info({Put("d.pdb", image)});
    EXPECT_NE(run.out.find(std::string("  created:      ") + c.shown + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(std::string("  modified:     ") + c.shown + "\n"), std::string::npos);
    EXPECT_NE(run.out.find("  backed up:    never\n"), std::string::npos) << run.out;
  }
}

TEST_F(InfoCommandTest, ListsEachProblemWithItsOffsetAndCountsTheRest) {
  // The size is an exact multiple of 4096, so the 39 full blocks are followed by an empty one: 39
  // * 4096 / 4096 + 1 = 40.
  Image image(Layout{.data_size = 39 * 4096});  // 40 blocks, each given a bad signature
  for (std::size_t r = 0; r < image.record_count; ++r) {
    image.SetChars(image.BlockOffset(r), "XXXX");
  }
  const auto run = Info({Put("bad.pdb", image)});
  EXPECT_EQ(run.status, kExitSomeFailed);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // output begins with the verdict and that the verdict quotes the first problem.
  EXPECT_EQ(run.out.rfind((dir_ / "bad.pdb").string() + ": damaged: offset " +
                              std::to_string(image.BlockOffset(0)) + ": record 0's block",
                          0),
            0u)
      << run.out;
  // The count covers all 40 problems, although the list below it is cut short.
  EXPECT_NE(run.out.find("  problems:     40\n"
                         "    offset " +
                         std::to_string(image.BlockOffset(0)) +
                         ": record 0's block signature is \"XXXX\", not \"DBLK\"\n"),
            std::string::npos)
      << run.out;
  // 40 problems less the 8 left out means that 32 are listed.
  EXPECT_NE(run.out.find("    (and 8 more)\n"), std::string::npos) << run.out;

  const std::string short_path = Put("short.pdb", Image());
  // Ten bytes cannot hold even the 78-byte database header, so only the size is left to show.
  std::filesystem::resize_file(short_path, 10);
  EXPECT_EQ(Info({short_path}).out, short_path +
                                        ": not a Palm database\n"
                                        "  size:         10 bytes\n");
}

TEST_F(InfoCommandTest, ExitsZeroOnlyWhenEveryImageIsAValidFileStream) {
  const std::string valid = Put("valid.pdb", Image(Layout{.data_size = 10}));
  Image bad_image(Layout{.data_size = 10});
  // The block starts at 88, after 78 bytes of header, 8 of record list and 2 of gap. Its length
  // follows the four signature bytes, at 92, and now claims 4096 bytes where 10 are present.
  bad_image.Set32(92, 4096);  // the only block's length
  const std::string invalid = Put("invalid.pdb", bad_image);
  Image record_image(Layout{.data_size = 10});
  // The attributes lose bit 0x0080, which marks a file stream, and keep 0x0008 for backup. The
  // file is still a Palm database, but info must not report success for it.
  record_image.Set16(32, 0x0008);
  const std::string not_a_stream = Put("records.pdb", record_image);
  const std::string missing = (dir_ / "missing.pdb").string();

  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // One bad image is enough to change the status, wherever it stands among the arguments. Options
  // may follow a file name, and having no file at all is a usage error even when an option is
  // given.
  const std::vector<Case> cases = {
      {{valid}, kExitOk},
      {{valid, "--json", valid}, kExitOk},
      {{valid, invalid}, kExitSomeFailed},
      {{not_a_stream}, kExitSomeFailed},
      {{missing, valid}, kExitSomeFailed},
      {{}, kExitUsage},
      {{"--json"}, kExitUsage},
      {{"--bogus", valid}, kExitUsage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(Info(c.args).status, c.status);
  }
  // A file that cannot be opened must not stop the run: its message goes to standard error and the
  // image after it is still described.
  const auto run = Info({missing, valid});
  EXPECT_EQ(run.err, "tolvane: " + missing + ": No such file or directory\n");
  EXPECT_NE(run.out.find(valid + ": a valid file-stream image\n"), std::string::npos) << run.out;
}

// Names are 8-bit Windows-1252: shown as UTF-8, with control characters escaped so that an image
// cannot write to the terminal, and in JSON with every character that needs it escaped.
TEST_F(InfoCommandTest, ConvertsAndEscapesTheName) {
  Image image(Layout{.data_size = 10});
  // a " \ U+0001 é € (0x81 has no character) newline
  const std::string name = "a\"\\\x01\xE9\x80\x81\n";
  // The new name is eight bytes long, just like the "Nord.gif" it replaces. A shorter one without
  // a terminating zero would leave the tail of the old name behind it.
  image.SetChars(0, name);
  const std::string path = Put("n.pdb", image);

  const auto text = Info({path});
  // The backslash is doubled so that it cannot be confused with the start of an escape such as
  // \x01. The quote stays bare, since it needs no escaping in text.
  EXPECT_NE(text.out.find("  name:         a\"\\\\\\x01\xC3\xA9\xE2\x82\xAC\\x81\\x0A\n"),
            std::string::npos)
      << text.out;

  const auto json = Info({"--json", path});
  EXPECT_EQ(json.status, kExitOk);
  // The size is 78 bytes of header, 8 of record list, 2 of gap, 8 of block header and 10 of data,
  // 106 in all. Attributes are a plain number here: 136 is 0x0088.
  EXPECT_EQ(json.out, "{\"file\":\"" + JsonPath(path) +
                          "\",\"verdict\":\"valid\",\"verdict_text\":\"a valid file-stream "
                          "image\",\"size\":106,"
                          "\"name\":\"a\\\"\\\\\\u0001\xC3\xA9\xE2\x82\xAC\\u0081\\n\","
                          "\"type\":\"DATA\",\"creator\":\"Qbtz\",\"attributes\":136,"
                          "\"version\":1,\"created\":\"2023-11-14T22:13:20Z\","
                          "\"modified\":\"2023-11-14T22:13:20Z\","
                          "\"backed_up\":\"2023-11-14T22:13:20Z\",\"modification_number\":0,"
                          "\"unique_id_seed\":671088640,\"next_record_list\":0,\"records\":1,"
                          "\"data_size\":10,\"app_info\":null,\"sort_info\":null,\"valid\":true,"
                          "\"problem_count\":0,\"problems\":[],\"read_error\":null}\n");
}

TEST_F(InfoCommandTest, PrintsOneJsonObjectPerImage) {
  // Two records make the list 16 bytes long, so the application info begins at 78 + 16 + 2 = 96,
  // the offset expected below.
  Image bad(Layout{.data_size = 5000, .app_info_size = 4});
  // Only the second block is damaged, so exactly one problem must be reported, and for record 1.
  bad.SetChars(bad.BlockOffset(1), "DBLQ");
  const std::string bad_path = Put("bad.pdb", bad);
  const std::string missing = (dir_ / "missing.pdb").string();
  const auto run = Info({"--json", bad_path, missing});
  EXPECT_EQ(run.status, kExitSomeFailed);
  const auto newline = run.out.find('\n');
  ASSERT_NE(newline, std::string::npos);
  // The first object keeps its newline and the rest must equal the second object exactly, so any
  // extra line fails the test.
  const std::string first = run.out.substr(0, newline + 1);
  const std::string second = run.out.substr(newline + 1);
  EXPECT_NE(first.find("\"app_info\":{\"offset\":96,\"size\":4}"), std::string::npos) << first;
  EXPECT_NE(first.find("\"valid\":false,\"problem_count\":1,\"problems\":[{\"offset\":" +
                       std::to_string(bad.BlockOffset(1)) +
                       ",\"description\":\"record 1's block signature is \\\"DBLQ\\\", not "
                       "\\\"DBLK\\\"\"}]"),
            std::string::npos)
      << first;
  EXPECT_EQ(second,
            "{\"file\":\"" + JsonPath(missing) + "\",\"error\":\"No such file or directory\"}\n");
}

// What each file is comes first, in text and in JSON alike; a file that is no Palm database
// shows no header fields made of its bytes.
TEST_F(InfoCommandTest, SaysFirstWhatEachFileIs) {
  Image records(Layout{.data_size = 10});
  records.Set16(32, 0x0008);
  records.SetChars(60, "Mapp");
  Image damaged(Layout{.data_size = 10});
  // The problem is reported at the offset of the length field, 92, not at the start of the block
  // or at the end of the file.
  damaged.Set32(92, 11);  // the only block's length, one past the data
  Image empty_with_data;
  empty_with_data.Set16(76, 0);
  // With no records, the header and gap end at 80, so exactly 1000 bytes are left over. The fill
  // value only reaches bytes added by the resize; the verdict depends on their number alone.
  empty_with_data.bytes.resize(80 + 1000, 0x47);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string verdict;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"valid.pdb", Image(Layout{.data_size = 10}).bytes, "a valid file-stream image", "valid"},
      {"Nord.gif", hand_made::GifBytes(), "not a Palm database", "not-a-palm-database"},
      {"records.pdb", records.bytes, "a Palm database, not a file stream (type Mapp, creator Qbtz)",
       "not-a-file-stream"},
      {"damaged.pdb", damaged.bytes,
       "damaged: offset 92: block 0's 11 data bytes run past the end of the file, which has room "
       "for 10",
       "damaged"},
      {"empty.pdb", empty_with_data.bytes,
       "damaged: offset 80: the image has no records, yet 1000 bytes follow its record list and "
       "gap",
       "damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_files::Write(dir_ / c.name, c.bytes);
    const std::string path = (dir_ / c.name).string();
    const auto text = Info({path});
    EXPECT_EQ(text.status, c.code == "valid" ? kExitOk : kExitSomeFailed);
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), path + ": " + c.verdict);
    // The name must start right after the first newline, so nothing comes between the verdict and
    // the header fields. For a file that is no Palm database it must be missing altogether.
    EXPECT_EQ(text.out.find("  name:"),
              c.code == "not-a-palm-database" ? std::string::npos : text.out.find('\n') + 1)
        << text.out;
    const auto json = Info({"--json", path});
    EXPECT_NE(
        json.out.find("\"verdict\":\"" + c.code + "\",\"verdict_text\":\"" + c.verdict + "\""),
        std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(c.code == "valid" ? "\"valid\":true" : "\"valid\":false"),
              std::string::npos);
  }
  // A GIF is its size, nothing more.
  EXPECT_EQ(Info({(dir_ / "Nord.gif").string()}).out,
            (dir_ / "Nord.gif").string() + ": not a Palm database\n  size:         " +
                std::to_string(hand_made::GifBytes().size()) + " bytes\n");
}

#ifndef _WIN32
// Valid JSON whatever the name; one that is not UTF-8 keeps its bytes too, so that two such names
// never print alike.
TEST_F(InfoCommandTest, AFileNameThatIsNotUtf8StaysValidJsonAndDistinct) {
  // Holds the directory and "map" in hexadecimal, the part both names share. The cast to unsigned
  // char keeps a byte of 0x80 or more from giving a negative index.
  std::string hex;
  for (char c : (dir_ / "map").string()) {
    static const char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    hex += {digits[byte >> 4], digits[byte & 15]};
  }
  const std::string ff = Put("map\xFF.pdb", Image());
  const std::string fe = Put("map\xFE.pdb", Image());
  const auto run = Info({"--json", ff, fe, (dir_ / "missing\xFF.pdb").string()});
  // The invalid byte turns into U+FFFD, the bytes EF BF BD, so both names read the same in "file".
  // Only "file_bytes" tells them apart, by FF or FE before 2E706462, which is ".pdb".
  const std::string lossy = "{\"file\":\"" + (dir_ / "map").string() + "\xEF\xBF\xBD.pdb\"";
  EXPECT_EQ(run.out.find(lossy + ",\"file_bytes\":\"" + hex + "FF2E706462\",\"verdict\""), 0u)
      << run.out;
  EXPECT_NE(run.out.find("\n" + lossy + ",\"file_bytes\":\"" + hex + "FE2E706462\",\"verdict\""),
            std::string::npos)
      << run.out;
  // The name's bytes are also kept for a file that cannot be opened; the hexadecimal here is
  // "missing", the bad byte and ".pdb".
  EXPECT_NE(run.out.find("6D697373696E67FF2E706462\",\"error\":"), std::string::npos) << run.out;
  // A name in UTF-8 needs no more than its "file".
  const auto utf8 = Info({"--json", Put("carte\xC3\xA9.pdb", Image())});
  EXPECT_EQ(utf8.out.find("file_bytes"), std::string::npos) << utf8.out;
}
#endif

// One wording for an empty name, in each command.
TEST_F(InfoCommandTest, AnEmptyNameIsSaidToBeEmpty) {
  // An empty argument still counts as a file: it gets its own JSON object as well as the message
  // on standard error.
  const auto run = Info({"--json", ""});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tolvane: '': empty file name\n");
  EXPECT_EQ(run.out, "{\"file\":\"\",\"error\":\"empty file name\"}\n");
}

}  // namespace

}  // namespace tolvane::cli
