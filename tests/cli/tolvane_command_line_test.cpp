// The tolvane program as GNU users expect it: every option form with its exit status and what it
// prints, standard output checked at exit, and the warnings about names that clash on the
// handheld.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/run_tolvane.h"
#include "tests/read/hand_made_image.h"
#include "tests/test_files.h"
#include "tolvane_version.h"

namespace tolvane::cli {

namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::Pattern;
using test_files::TempDir;
using test_files::Write;

// Adjacent literals are joined at compile time, so TOLVANE_VERSION has to be a macro that expands
// to a string literal. The line feed belongs to the value because the -V and --version cases
// compare the whole output.
const std::string kVersion = "tolvane (TolvaneDesktop) " TOLVANE_VERSION "\n";

// With an empty command the result reads "Try 'tolvane --help' for more information."; with "pack"
// it reads "Try 'tolvane pack --help' ...". The space comes with the command, so the general form
// has no double space.
std::string TryHelp(const std::string& command) {
  return "Try 'tolvane" + (command.empty() ? "" : " " + command) +
         " --help' for more information.\n";
}

// A folder with a.gif, -b.gif, an image of a.gif and an empty folder "out".
void Fill(const TempDir& dir) {
  // The size matters as well as the name: the language test expects info to report this file as 1
  // byte long.
  Write(dir / "a.gif", Pattern(1));
  // The leading dash makes this name look like options, so the tests can pass it as a file only
  // after "--".
  Write(dir / "-b.gif", Pattern(2));
  // Cases that pack a.gif into its own folder find this output already there, and expect status 0
  // without -f. Unpacking it must give the name a.gif.
  Write(dir / "a.gif.pdb", hand_made::Image(hand_made::Layout{.data_size = 10}).bytes);
  // It starts empty, so anything found in it after a run was written by that run.
  fs::create_directory(dir / "out");
}

// Runs each row through the shell in a folder of its own. Rows with fixed output are compared in
// full; rows whose output is long help or JSON text are checked by how it starts.
TEST(TolvaneCommandLineTest, EachOptionFormGivesItsStatusAndOutput) {
  // An aggregate, so a row that leaves out the last field gets `whole` as true and the strict
  // comparison.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // what standard output starts with; all of it when `whole`
    // Compared when `whole` is set or when the status is 0. The row without arguments has neither,
    // so for it only the pointer to --help is looked for.
    std::string err;
    bool whole = true;
  };
  // The rows pin down how arguments are split. In "-vCout" the v is a flag and C takes the rest,
  // "out", as its folder; "--he" is enough for --help. After "--" everything is a file: in the row
  // ending in "-v" that last word is a missing file, which gives status 1 although the two files
  // before it are packed and named.
  const std::vector<Case> cases = {
      // The program's own options.
      {{"-h"},
       0,
       "Usage: tolvane pack [-fnv] [--progress] [--dry-run] [-C DIR] FILE...\n",
       "",
       false},
      {{"--help"},
       0,
       "Usage: tolvane pack [-fnv] [--progress] [--dry-run] [-C DIR] FILE...\n",
       "",
       false},
      {{"--he"},
       0,
       "Usage: tolvane pack [-fnv] [--progress] [--dry-run] [-C DIR] FILE...\n",
       "",
       false},
      {{"-V"}, 0, kVersion, ""},
      {{"--version"}, 0, kVersion, ""},
      {{}, 2, "", "", false},
      {{"-x"}, 2, "", "tolvane: unknown option '-x'\n" + TryHelp("")},
      {{"--bogus"}, 2, "", "tolvane: unknown option '--bogus'\n" + TryHelp("")},
      {{"frobnicate"}, 2, "", "tolvane: unknown command 'frobnicate'\n" + TryHelp("")},
      // Each command's help, in both forms, wherever it stands.
      {{"pack", "-h"},
       0,
       "Usage: tolvane pack [-fnv] [--progress] [--dry-run] [-C DIR] FILE...\n",
       "",
       false},
      {{"pack", "a.gif", "--help"},
       0,
       "Usage: tolvane pack [-fnv] [--progress] [--dry-run] [-C DIR] FILE...\n",
       "",
       false},
      {{"info", "-h"}, 0, "Usage: tolvane info [-v] [--json] IMAGE...\n", "", false},
      {{"info", "--help"}, 0, "Usage: tolvane info [-v] [--json] IMAGE...\n", "", false},
      {{"unpack", "-h"},
       0,
       "Usage: tolvane unpack [-fnv] [--progress] [-C DIR] IMAGE...\n",
       "",
       false},
      {{"unpack", "--help"},
       0,
       "Usage: tolvane unpack [-fnv] [--progress] [-C DIR] IMAGE...\n",
       "",
       false},
      // -v, -C and their long forms, combined, glued, abbreviated, after the operands.
      {{"pack", "-v", "a.gif"}, 0, "a.gif.pdb\n", ""},
      {{"pack", "--verbose", "a.gif"}, 0, "a.gif.pdb\n", ""},
      {{"pack", "-vC", "out", "a.gif"}, 0, "out/a.gif.pdb\n", ""},
      {{"pack", "-vCout", "a.gif"}, 0, "out/a.gif.pdb\n", ""},
      {{"pack", "-C", "out", "-v", "a.gif"}, 0, "out/a.gif.pdb\n", ""},
      {{"pack", "--directory=out", "-v", "a.gif"}, 0, "out/a.gif.pdb\n", ""},
      {{"pack", "--directory", "out", "--verb", "a.gif"}, 0, "out/a.gif.pdb\n", ""},
      {{"pack", "a.gif", "-v", "-C", "out"}, 0, "out/a.gif.pdb\n", ""},
      {{"pack", "-v", "--", "-b.gif"}, 0, "-b.gif.pdb\n", ""},
      {{"pack", "-v", "a.gif", "--", "-b.gif", "-v"},
       1,
       "a.gif.pdb\n-b.gif.pdb\n",
       "tolvane: -v: cannot open the file: No such file or directory\n"},
      {{"unpack", "-vC", "out", "a.gif.pdb"}, 0, "out/a.gif\n", ""},
      {{"unpack", "--directory=out", "--verbose", "a.gif.pdb"}, 0, "out/a.gif\n", ""},
      {{"unpack", "a.gif.pdb", "-fv", "-Cout"}, 0, "out/a.gif\n", ""},
      {{"info", "--js", "a.gif.pdb"},
       0,
       "{\"file\":\"a.gif.pdb\",\"verdict\":\"valid\"",
       "",
       false},
      // Usage errors: status 2, a pointer to --help, nothing done.
      {{"pack"}, 2, "", "tolvane pack: no file given\n" + TryHelp("pack")},
      {{"pack", "-x", "a.gif"}, 2, "", "tolvane pack: unknown option '-x'\n" + TryHelp("pack")},
      {{"pack", "-vx", "a.gif"}, 2, "", "tolvane pack: unknown option '-x'\n" + TryHelp("pack")},
      {{"pack", "--json", "a.gif"},
       2,
       "",
       "tolvane pack: unknown option '--json'\n" + TryHelp("pack")},
      {{"unpack", "--progress=1", "a.gif.pdb"},
       2,
       "",
       "tolvane unpack: option '--progress' takes no argument\n" + TryHelp("unpack")},
      {{"pack", "--verbose=yes", "a.gif"},
       2,
       "",
       "tolvane pack: option '--verbose' takes no argument\n" + TryHelp("pack")},
      {{"pack", "a.gif", "-C"},
       2,
       "",
       "tolvane pack: option '-C' needs an argument\n" + TryHelp("pack")},
      {{"pack", "a.gif", "--directory"},
       2,
       "",
       "tolvane pack: option '--directory' needs an argument\n" + TryHelp("pack")},
      {{"pack", "-C", "", "a.gif"},
       2,
       "",
       "tolvane pack: the folder given with -C is empty\n" + TryHelp("pack")},
      {{"pack", "--directory=", "a.gif"},
       2,
       "",
       "tolvane pack: the folder given with -C is empty\n" + TryHelp("pack")},
      {{"info"}, 2, "", "tolvane info: no image given\n" + TryHelp("info")},
      {{"info", "-f", "a.gif.pdb"}, 2, "", "tolvane info: unknown option '-f'\n" + TryHelp("info")},
      {{"unpack", "-fn", "a.gif.pdb"},
       2,
       "",
       "tolvane unpack: --force and --no-clobber exclude each other\n" + TryHelp("unpack")},
      {{"unpack", "-C", "", "a.gif.pdb"},
       2,
       "",
       "tolvane unpack: the folder given with -C is empty\n" + TryHelp("unpack")},
  };
  for (const auto& c : cases) {
    // The loop shares its assertions among all rows, so a failure can be told apart only by the
    // arguments printed here.
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Made anew for each row, since a run leaves outputs behind that would change what a later row
    // finds. The folder is removed from use when the row ends, so no state passes from one row to
    // the next.
    TempDir dir;
    Fill(dir);
    const auto run = Tolvane(dir, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.whole) {
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(run.err, c.err);
    } else {
      // A reverse search that starts at position 0 can match only there, so this tests a prefix
      // without scanning the rest. An empty `out` matches anything, which is what the row without
      // arguments relies on.
      EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
      // Help and JSON rows are loose only about standard output: on success standard error must
      // still be exactly as given, here empty.
      if (c.status == 0) {
        EXPECT_EQ(run.err, c.err);
      }
    }
    if (c.status == 2) {
      // The pointer names a command only when the first argument is one of the three known ones.
      // {"pack", "-x"} must point to 'tolvane pack --help', while "frobnicate", "-x" and no
      // arguments point to 'tolvane --help'. The test for empty arguments comes first because
      // front() on an empty vector is undefined.
      EXPECT_NE(run.err.find(TryHelp(c.args.empty() ? ""
                                     : c.args.front() == "pack" || c.args.front() == "info" ||
                                             c.args.front() == "unpack"
                                         ? c.args.front()
                                         : "")),
                std::string::npos)
          << run.err;
      // Fill left this folder empty, so a name in it would mean that a command wrote there before
      // it refused its arguments.
      EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{});
    }
  }
}

// The program's help names every option of every command, and so do the man page and the
// README.
TEST(TolvaneCommandLineTest, HelpManPageAndReadmeListTheSameOptions) {
  // Nothing is put in this folder: asking for help needs no files, only a place to run in.
  TempDir dir;
  const auto help = Tolvane(dir, {"--help"});
  // Slurp gives an empty string for a file it cannot open, so a missing README or man page shows
  // up as failed searches below, not as a crash.
  const std::string readme = Slurp(fs::path(TOLVANE_SOURCE_DIR) / "README.md");
  const std::string man_page = Slurp(fs::path(TOLVANE_SOURCE_DIR) / "doc" / "tolvane.1");
  // Roff source writes the dash of an option as \-, so "--no-clobber" has to be looked for as
  // "\-\-no\-clobber"; the plain spelling would not be found in the man page.
  const auto in_roff = [](const std::string& option) {
    std::string roff;
    for (char c : option) {
      roff += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return roff;
  };
  // An empty first half marks an option with no short form, for which the loop skips the
  // short-form search in the man page. A new option needs a row here to be covered.
  const std::vector<std::pair<std::string, std::string>> options = {
      {"-C", "--directory"}, {"-n", "--no-clobber"}, {"-v", "--verbose"}, {"", "--json"},
      {"-f", "--force"},     {"", "--progress"},     {"-h", "--help"},    {"-V", "--version"},
      {"", "--dry-run"},     {"", "--name"}};
  for (const auto& [short_form, long_form] : options) {
    SCOPED_TRACE(long_form);
    // The help must show both forms side by side, as in "-C, --directory", so finding each of them
    // somewhere apart is not enough.
    const std::string both = short_form.empty() ? long_form : short_form + ", " + long_form;
    EXPECT_NE(help.out.find(both), std::string::npos);
    // Only the opening backquote is required, so the README may write `-C` alone or with its
    // argument, as in `-C DIR`.
    EXPECT_NE(readme.find("`" + (short_form.empty() ? long_form : short_form)), std::string::npos);
    EXPECT_NE(readme.find(long_form), std::string::npos);
    EXPECT_NE(man_page.find(in_roff(long_form)), std::string::npos);
    if (!short_form.empty()) {
      // The short form must directly follow the .BR request, which sets its arguments in bold and
      // roman by turns. A mention in running text does not count.
      EXPECT_NE(man_page.find(".BR " + in_roff(short_form)), std::string::npos);
    }
  }
  // Options that both commands take. The four spaces before --progress fill the width of "-v, ",
  // so the long forms stand in one column and the option is shown to have no short form.
  for (const char* command : {"pack", "unpack"}) {
    const auto command_help = Tolvane(dir, {command, "--help"});
    for (const char* option : {"-v, --verbose", "-f, --force", "    --progress"}) {
      EXPECT_NE(command_help.out.find(option), std::string::npos) << command_help.out;
    }
  }
  // These two are looked for in pack's help alone; the usage line expected of unpack has neither.
  const auto pack_help = Tolvane(dir, {"pack", "--help"});
  for (const char* option : {"    --dry-run", "    --name=NAME"}) {
    EXPECT_NE(pack_help.out.find(option), std::string::npos) << pack_help.out;
  }
  EXPECT_NE(Tolvane(dir, {"info", "--help"}).out.find("-v, --verbose"), std::string::npos);
  // The tile workflow, told where a user looks: look, rename, pack.
  for (const std::string* text : {&readme, &man_page}) {
    EXPECT_EQ(text->find("TODO(tile workflow)"), std::string::npos);
  }
}

// Each French man page is the English one translated: the same options, named as often, and the
// same sections and paragraphs of options, so that neither can gain an option alone.
TEST(TolvaneCommandLineTest, FrenchManPagesCoverWhatTheEnglishOnesDo) {
  // Each option as roff writes it (\-\-dry\-run, \-C, \-fnv), and each request that
  // opens a section or an option's paragraph, with how often it occurs.
  const auto outline = [](const std::string& page) {
    // Keyed by the text found, so two pages are equal only when they have the same options and
    // requests and each occurs equally often.
    std::map<std::string, int> counts;
    // Takes one or more \-, a word, then any further \-word parts, so \-\-dry\-run counts once as
    // a whole and not as two options. A \- followed by a digit or a space is not counted.
    const std::regex option(R"((\\-)+[A-Za-z][A-Za-z_]*(\\-[A-Za-z]+)*)");
    // The iterator keeps references to the page and the regex. Both outlive the loop: the regex is
    // a named local, and the page, often a temporary, lives until the call to outline is over.
    for (auto it = std::sregex_iterator(page.begin(), page.end(), option);
         it != std::sregex_iterator(); ++it) {
      ++counts[it->str()];
    }
    // With multiline, ^ matches at the start of each line and not just of the page. The \b keeps a
    // longer request that begins with the same letters from being counted.
    const std::regex request(R"(^\.(SH|SS|TP)\b)", std::regex::multiline);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), request);
         it != std::sregex_iterator(); ++it) {
      ++counts[it->str()];
    }
    return counts;
  };
  for (const char* name : {"tolvane.1", "TolvaneDesktop.1"}) {
    SCOPED_TRACE(name);
    const fs::path doc = fs::path(TOLVANE_SOURCE_DIR) / "doc";
    const auto english = outline(Slurp(doc / name));
    const auto french = outline(Slurp(doc / "fr" / name));
    // Guards the comparison below: two pages that could not be read would both give empty maps and
    // compare equal.
    EXPECT_GT(english.count("\\-\\-help"), 0u);
    // Compares keys and counts together. An option mentioned three times in English and twice in
    // French fails, even though both pages know it.
    EXPECT_EQ(french, english);
  }
}

// Output that does not reach its file is a failure: a message and status 1, or 2 where it was 2.
TEST(TolvaneCommandLineTest, StandardOutputIsCheckedAtExit) {
  // Standard error is compared in full here, so a row also shows that no further message is
  // printed.
  struct Case {
    std::vector<std::string> args;
    // Put unquoted after ">" in the shell command: "&-" becomes ">&-", which starts the program
    // with standard output closed.
    std::string stdout_to;
    int status;
    std::string err;
  };
  // On Linux each write to /dev/full fails with ENOSPC, and this is the text for that error.
  const std::string full = "tolvane: write error: No space left on device\n";
  // The output outgrows the buffer, so a write fails while the command is still running and not
  // just at the end. One message is still expected, not one for each failed write.
  std::vector<std::string> many_images = {"info", "--json"};
  many_images.insert(many_images.end(), 100, "a.gif.pdb");  // far more than a stream buffer
  // The write error comes last, after messages about single files, as the row with missing.pdb
  // shows. The last two rows print nothing to standard output, so a full device changes nothing:
  // success stays 0 and a usage error stays 2.
  const std::vector<Case> cases = {
      {{"--help"}, "/dev/full", 1, full},
      {{"-V"}, "/dev/full", 1, full},
      {{"pack", "--help"}, "/dev/full", 1, full},
      {{"info", "a.gif.pdb"}, "/dev/full", 1, full},
      {{"info", "--json", "a.gif.pdb"}, "/dev/full", 1, full},
      {many_images, "/dev/full", 1, full},
      {{"info", "missing.pdb", "a.gif.pdb"},
       "/dev/full",
       1,
       "tolvane: missing.pdb: No such file or directory\n" + full},
      {{"pack", "-v", "a.gif"}, "/dev/full", 1, full},
      {{"unpack", "-v", "-C", "out", "a.gif.pdb"}, "/dev/full", 1, full},
      {{"--help"}, "&-", 1, "tolvane: write error: Bad file descriptor\n"},
      // Nothing to write: nothing fails.
      {{"pack", "a.gif"}, "/dev/full", 0, ""},
      {{"pack", "-x"}, "/dev/full", 2, "tolvane pack: unknown option '-x'\n" + TryHelp("pack")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " >" + c.stdout_to);
    TempDir dir;
    Fill(dir);
    // With a redirection given, ".out" is never created and `run.out` is empty, so only the status
    // and standard error can be checked.
    const auto run = Tolvane(dir, c.args, c.stdout_to);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

// -n leaves an existing output alone, which is no failure, and -v names it.
TEST(TolvaneCommandLineTest, NoClobberLeavesExistingOutputsAlone) {
  for (const char* option : {"-n", "--no-clobber"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    Fill(dir);
    // These bytes are not what packing a.gif would give, so the comparison after the run can tell
    // an untouched file from a replaced one.
    Write(dir / "out" / "a.gif.pdb", Pattern(7));
    // The option takes effect for each file separately: a.gif has an output already and -b.gif has
    // none. The "--" keeps -b.gif from being read as options.
    const auto pack = Tolvane(dir, {"pack", option, "-v", "-C", "out", "a.gif", "--", "-b.gif"});
    EXPECT_EQ(pack.status, 0) << pack.err;
    // Both files are named, in the order given: the one left alone with a note, the new one
    // without. Leaving the first alone does not stop the second.
    EXPECT_EQ(pack.out, "out/a.gif.pdb (exists, left alone)\nout/-b.gif.pdb\n");
    EXPECT_EQ(pack.err, "");
    // Written as a condition and not as EXPECT_EQ, so a failure does not print the bytes of both
    // files.
    EXPECT_TRUE(test_files::Read(dir / "out" / "a.gif.pdb") == Pattern(7));
    // Without -v a file left alone is not mentioned at all.
    EXPECT_EQ(Tolvane(dir, {"pack", option, "-C", "out", "a.gif"}).out, "");

    // Written after the pack runs so that unpack has an existing output to meet. Its length
    // differs from the a.gif made by Fill and from the 10 bytes in the image, so a replacement
    // would show.
    Write(dir / "out" / "a.gif", Pattern(3));
    // Here the image read is the one Fill made beside a.gif, not the seven bytes in "out".
    const auto unpack = Tolvane(dir, {"unpack", option, "-vC", "out", "a.gif.pdb"});
    EXPECT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(unpack.out, "out/a.gif (exists, left alone)\n");
    EXPECT_TRUE(test_files::Read(dir / "out" / "a.gif") == Pattern(3));
  }
}

// Names that reach a message are escaped: a C1 control (U+009B, which starts an escape sequence)
// as UTF-8 or as a raw byte never reaches the terminal.
TEST(TolvaneCommandLineTest, NamesWithControlCharactersAreEscapedInMessages) {
  TempDir dir;
  // The literal is split because a hex escape takes every hex digit that follows: "\x9B1" would be
  // read as one number too large for a char.
  Write(dir /
            "\xC2\x9B"
            "1mcarte.gif",
        Pattern(5));
  // The two names reach messages by different ways. The first exists and is named by -v and by a
  // warning; the second, a lone 0x9B that is not valid UTF-8, does not exist and is named by an
  // error.
  const auto packed = Tolvane(dir, {"pack", "-v",
                                    "\xC2\x9B"
                                    "1mcarte.gif",
                                    "\x9B"
                                    "2J.gif"});
  // The missing second file alone makes the status 1; the first is packed all the same.
  EXPECT_EQ(packed.status, 1);
  // Each control byte is shown as a backslash, x and two capital hex digits, while the file on
  // disk keeps the raw bytes, as the info call below relies on.
  EXPECT_EQ(packed.out, "\\xC2\\x9B1mcarte.gif.pdb\n");
  // The two bytes C2 9B are one character, so they become a single '_' in the handheld name
  // although the message shows them as two escapes.
  EXPECT_EQ(packed.err,
            "tolvane: warning: '\\xC2\\x9B1mcarte.gif': characters with no Windows-1252 form "
            "became '_' in its handheld name '_1mcarte.gif'\n"
            "tolvane: \\x9B2J.gif: cannot open the file: No such file or directory\n");
  const auto info = Tolvane(dir, {"info",
                                  "\xC2\x9B"
                                  "1mcarte.gif.pdb"});
  EXPECT_EQ(info.out.rfind("\\xC2\\x9B1mcarte.gif.pdb: a valid file-stream image\n", 0), 0u)
      << info.out;
}

// Palm OS keeps one database per name: each way images come to share one is told, once per name
// with what to do, and the images are written all the same.
TEST(TolvaneCommandLineTest, WarnsOfNamesThatClashOnTheHandheld) {
  const std::string tile = "bretagne_nord_finistere_tuile_00";  // 32 bytes: the 31 kept clash
  // The first 31 bytes of `tile`. The digit added to each file name stands at byte 33, past what
  // is kept, so the three files end up with this one name.
  const std::string shared = "bretagne_nord_finistere_tuile_0";
  // Expected once at the end of the output, however many warnings of clashes come before it.
  const std::string advice =
      "tolvane: the handheld keeps one database per name: rename the files so that the first 31 "
      "bytes of their names differ\n";
  {
    SCOPED_TRACE("three tiles of one run");
    TempDir dir;
    for (const char* n : {"1", "2", "3"}) {
      Write(dir / (tile + n + ".gif"), Pattern(10));
    }
    const auto run = Tolvane(dir, {"pack", tile + "1.gif", tile + "2.gif", tile + "3.gif"});
    EXPECT_EQ(run.status, 0);
    // Up to three files are all named, joined by commas and a final "and", with no count of
    // others.
    EXPECT_EQ(run.err, "tolvane: warning: 3 files get the same handheld name '" + shared + "': '" +
                           tile + "1.gif', '" + tile + "2.gif' and '" + tile + "3.gif'\n" + advice);
    // Three tiles and three images. Tolvane removes its own .out and .err files before it returns,
    // so they are not counted.
    EXPECT_EQ(Names(dir.path()).size(), 6u);
  }
  {
    SCOPED_TRACE("a map and its calibration file");
    TempDir dir;
    const std::string stem30(30, 'm');  // "mmm….gif" and "mmm….inf" both keep only "mmm…."
    const std::string stem29(29, 'n');  // "nnn….g" and "nnn….i" differ
    for (const auto& stem : {stem30, stem29}) {
      Write(dir / (stem + ".gif"), Pattern(10));
      Write(dir / (stem + ".inf"), Pattern(10));
    }
    // The second pair is the counterexample: 29 letters, a dot and one more letter make 31 bytes,
    // so "g" and "i" are kept and the names differ. The exact comparison below fails if that pair
    // is warned about.
    const auto run =
        Tolvane(dir, {"pack", stem30 + ".gif", stem30 + ".inf", stem29 + ".gif", stem29 + ".inf"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "tolvane: warning: 2 files get the same handheld name '" + stem30 + ".': '" +
                           stem30 + ".gif' and '" + stem30 + ".inf'\n" + advice);
  }
  {
    SCOPED_TRACE("an image already in the output folder");
    TempDir dir;
    Write(dir / "Nord.gif", Pattern(10));
    fs::create_directory(dir / "out");
    // The file name has nothing to do with the name stored inside, so the clash can be found only
    // by reading the images in the folder.
    Write(dir / "out" / "Ancienne.pdb",
          hand_made::Image(hand_made::Layout{.name = "Nord.gif"}).bytes);
    // An image with another stored name, which must not appear in the warning.
    Write(dir / "out" / "Autre.pdb", hand_made::Image(hand_made::Layout{.name = "Sud.gif"}).bytes);
    Write(dir / "out" / "court.pdb", {'N', 'o'});  // too short to have a name: left out
    const auto run = Tolvane(dir, {"pack", "-C", "out", "Nord.gif"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "tolvane: warning: 'Nord.gif' gets the handheld name 'Nord.gif' of 1 image already "
              "in the folder: 'out/Ancienne.pdb'\n" +
                  advice);
    // The warning does not hold back the output.
    EXPECT_TRUE(fs::exists(dir / "out" / "Nord.gif.pdb"));
    // Packed again, it replaces its own image under the same file name: no new clash.
    fs::remove(dir / "out" / "Ancienne.pdb");
    // The only image left with this stored name is the one the run is about to replace, so nothing
    // else on the handheld would clash with it.
    const auto again = Tolvane(dir, {"pack", "-C", "out", "Nord.gif"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
  }
  {
    // The issue's folder of tiles: a thousand files give one warning, not half a million, mixed
    // with names that clash with images already in the folder.
    SCOPED_TRACE("a thousand tiles of one name, and clashes with the folder");
    TempDir dir;
    // 35 bytes long, so the cut after 31 falls inside "tile" and leaves
    // "Carte_IGN_Massif_Central_Nord_t". The numbers are lost and all the tiles share that name.
    const std::string stem = "Carte_IGN_Massif_Central_Nord_tile_";
    std::vector<std::string> args = {"pack", "-C", "out"};
    for (int i = 0; i < 1000; ++i) {
      // Adding 1000 and dropping the first digit pads to three digits: 7 becomes "1007", then
      // "007", and 999 becomes "1999", then "999".
      const std::string number = std::to_string(1000 + i).substr(1);
      Write(dir / (stem + number + ".gif"), Pattern(10));
      args.push_back(stem + number + ".gif");
    }
    const std::string stem30(30, 'm');
    // Adds two more kinds of clash to the same run: one file against the folder, and two files
    // that clash with each other and with the folder.
    for (const auto& name : {std::string("Nord.gif"), stem30 + ".gif", stem30 + ".inf"}) {
      Write(dir / name, Pattern(10));
      args.push_back(name);
    }
    fs::create_directory(dir / "out");
    Write(dir / "out" / "Ancienne.pdb",
          hand_made::Image(hand_made::Layout{.name = "Nord.gif"}).bytes);
    Write(dir / "out" / "Nord.gif.pdb",  // Nord.gif's own, which it replaces
          hand_made::Image(hand_made::Layout{.name = "Nord.gif"}).bytes);
    // Made in reverse order, while the warning is expected to name a.pdb first, so the result must
    // not follow the order of creation.
    for (const char* old : {"b.pdb", "a.pdb"}) {
      Write(dir / "out" / old, hand_made::Image(hand_made::Layout{.name = stem30 + "."}).bytes);
    }
    const auto run = Tolvane(dir, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // One line for each shared name, in the order in which the names first occur among the
    // arguments, then the advice once. Of the thousand files three are named, which leaves 997.
    // Nord.gif counts one image in the folder and not two, because Nord.gif.pdb is its own output.
    EXPECT_EQ(run.err,
              "tolvane: warning: 1000 files get the same handheld name "
              "'Carte_IGN_Massif_Central_Nord_t': '" +
                  stem + "000.gif', '" + stem + "001.gif', '" + stem +
                  "002.gif' and 997 more\n"
                  "tolvane: warning: 'Nord.gif' gets the handheld name 'Nord.gif' of 1 image "
                  "already in the folder: 'out/Ancienne.pdb'\n"
                  "tolvane: warning: 2 files get the handheld name '" +
                  stem30 + ".' of 2 images already in the folder: '" + stem30 + ".gif' and '" +
                  stem30 + ".inf'; in the folder: 'out/a.pdb' and 'out/b.pdb'\n" + advice);
    // The run writes 1003 images, one of them over the Nord.gif.pdb already there. Ancienne.pdb,
    // a.pdb and b.pdb are the three others.
    EXPECT_EQ(Names(dir / "out").size(), 1003u + 3u);

    // -v names every file of a group; the rest stays as it was.
    args.insert(args.begin() + 1, "-v");
    // "out" now holds the images of the first run. Each is replaced by its own file again, so the
    // groups must come out the same and not count them as new clashes.
    const auto verbose = Tolvane(dir, args);
    EXPECT_EQ(verbose.status, 0);
    // A warning stays on one line even when it names a thousand files, so the text up to the first
    // line feed is the whole of it.
    const std::string first_line = verbose.err.substr(0, verbose.err.find('\n'));
    EXPECT_EQ(first_line.rfind("tolvane: warning: 1000 files get the same handheld name", 0), 0u);
    EXPECT_NE(first_line.find("', '" + stem + "998.gif' and '" + stem + "999.gif'"),
              std::string::npos);
    EXPECT_EQ(first_line.find("more"), std::string::npos);
    // Three warnings and the one line of advice.
    EXPECT_EQ(std::count(verbose.err.begin(), verbose.err.end(), '\n'), 4);
    // One line for each file packed: the thousand tiles and the three other files.
    EXPECT_EQ(std::count(verbose.out.begin(), verbose.out.end(), '\n'), 1003);
  }
  {
    SCOPED_TRACE("characters replaced by '_'");
    TempDir dir;
    // Mixes a letter that Windows-1252 has (C3 B3, "ó") with seven that it lacks: two Latin ones
    // and five Cyrillic ones. The literal is split before "d" because that is a hex digit too.
    const std::string name =
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA_\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.gif";
    Write(dir / name, Pattern(10));
    const auto run = Tolvane(dir, {"pack", name});
    EXPECT_EQ(run.status, 0);
    // The seven underscores after "d" are the replaced letter, the underscore already in the name
    // and the five Cyrillic letters. No name is shared, so the advice about renaming must not
    // follow.
    EXPECT_EQ(run.err, "tolvane: warning: '" + name +
                           "': characters with no Windows-1252 form became '_' in its handheld "
                           "name '_\xC3\xB3"
                           "d_______.gif'\n");
    const auto image = test_files::Read(dir / (name + ".pdb"));
    // Stops the test when the file is too short, since the iterators below would otherwise run
    // past its end.
    ASSERT_GE(image.size(), 32u);
    // In the image "ó" is the single byte F3, not its two UTF-8 bytes. The name takes 14 bytes and
    // the fifteenth is the zero that ends it; the length is given because a string made from the
    // literal alone would stop before that zero.
    EXPECT_EQ(std::string(image.begin(), image.begin() + 15), std::string("_\xF3"
                                                                          "d_______.gif\0",
                                                                          15));
  }
  {
    SCOPED_TRACE("info over images that share a name");
    TempDir dir;
    for (const char* n : {"a.pdb", "b.pdb", "c.pdb"}) {
      Write(dir / n, hand_made::Image(hand_made::Layout{.name = "Nord.gif"}).bytes);
    }
    Write(dir / "d.pdb", hand_made::Image(hand_made::Layout{.name = "Sud.gif"}).bytes);
    // The image with the other name stands between those that share one, so the group must be
    // gathered over all the arguments and not just from neighbours.
    const auto run = Tolvane(dir, {"info", "a.pdb", "d.pdb", "b.pdb", "c.pdb"});
    EXPECT_EQ(run.status, 0);
    // Info tells of the clash in a line of its own, without pack's advice to rename files, and
    // still exits with 0.
    EXPECT_EQ(run.err,
              "tolvane: warning: 'a.pdb', 'b.pdb' and 'c.pdb' share the handheld name "
              "'Nord.gif': the handheld keeps one database per name\n");
    // Past three, as pack says it: three names and how many more; every one with -v.
    for (const char* n : {"e.pdb", "f.pdb"}) {
      Write(dir / n, hand_made::Image(hand_made::Layout{.name = "Nord.gif"}).bytes);
    }
    const std::vector<std::string> images = {"a.pdb", "b.pdb", "c.pdb", "d.pdb", "e.pdb", "f.pdb"};
    std::vector<std::string> args = {"info"};
    args.insert(args.end(), images.begin(), images.end());
    const auto grouped = Tolvane(dir, args);
    // Five of the six images share the name, as d.pdb does not. Three are named and 5 - 3 = 2 are
    // counted; the number of images now comes first.
    EXPECT_EQ(grouped.err,
              "tolvane: warning: 5 images share the handheld name 'Nord.gif': 'a.pdb', 'b.pdb', "
              "'c.pdb' and 2 more: the handheld keeps one database per name\n");
    args.insert(args.begin() + 1, "-v");
    const auto every = Tolvane(dir, args);
    // With all names listed the count is dropped, so the sentence takes the same form as for three
    // images.
    EXPECT_EQ(every.err,
              "tolvane: warning: 'a.pdb', 'b.pdb', 'c.pdb', 'e.pdb' and 'f.pdb' share the "
              "handheld name 'Nord.gif': the handheld keeps one database per name\n");
  }
}

// The messages in French with the catalogue of the build tree, beside the program's folder, and
// in English without it. LANGUAGE is honoured with any locale but C: C.UTF-8 is built into glibc,
// so no French locale need be generated. The system's own reasons (strerror) are glibc's, in
// French only where its translations are installed, so they are left out of the comparison.
TEST(TolvaneCommandLineTest, MessagesFollowTheUsersLanguage) {
  // French sets a no-break space inside its quotation marks and before a colon. It looks like a
  // plain space in an editor, so the expected texts add it by name.
  const std::string nbsp = "\u00A0";
  // Tolvane puts these assignments before the command, so they hold for that one run and replace
  // what the caller's environment says.
  const std::string french = "LANGUAGE=fr LC_ALL=C.UTF-8";
  const std::string english = "LANGUAGE= LC_ALL=C.UTF-8";
  // Both texts are only beginnings, so a row can stop before a part that varies, such as the
  // system's reason after "impossible d'ouvrir le fichier".
  struct Case {
    std::vector<std::string> args;
    std::string environment;
    int status;
    std::string out_start;  // what standard output starts with
    std::string err_start;  // what standard error starts with
  };
  // "--jsn" is unknown because it is not the start of any option, unlike "--js" above. The size of
  // a.gif shows the French singular, "1 octet". In the row for --name, the bytes D0 9A are the
  // UTF-8 form of the U+041A that the message names.
  const Case cases[] = {
      {{"pack"},
       french,
       2,
       "",
       "tolvane pack: aucun fichier donné\nEssayez «" + nbsp + "tolvane pack --help" + nbsp +
           "» pour plus d'informations.\n"},
      {{"pack"}, english, 2, "", "tolvane pack: no file given\n" + TryHelp("pack")},
      {{"unpack", "-f", "-n", "a.gif.pdb"},
       french,
       2,
       "",
       "tolvane unpack: --force et --no-clobber s'excluent l'un l'autre\n"},
      {{"info", "--jsn"},
       french,
       2,
       "",
       "tolvane info: option inconnue «" + nbsp + "--jsn" + nbsp + "»\n"},
      {{"frob"}, french, 2, "", "tolvane: commande inconnue «" + nbsp + "frob" + nbsp + "»\n"},
      {{"pack", "missing.gif"},
       french,
       1,
       "",
       "tolvane: missing.gif" + nbsp + ": impossible d'ouvrir le fichier" + nbsp + ": "},
      {{"pack", "a.gif.pdb"},
       french,
       0,
       "",
       "tolvane: a.gif.pdb" + nbsp + ": déjà une image -- laissée telle quelle\n"},
      {{"info", "a.gif"},
       french,
       1,
       "a.gif" + nbsp + ": ce n'est pas une base de données Palm\n  taille" + nbsp +
           ":          1" + nbsp + "octet\n",
       ""},
      {{"info", "a.gif.pdb"},
       french,
       0,
       "a.gif.pdb" + nbsp + ": une image valide en flux de fichier\n  nom" + nbsp + ":",
       ""},
      {{"info", "a.gif"}, english, 1, "a.gif: not a Palm database\n  size:         1 bytes\n", ""},
      {{"--help"}, french, 0, "Utilisation" + nbsp + ": tolvane pack", ""},
      {{"pack", "--help"},
       french,
       0,
       "Utilisation" + nbsp +
           ": tolvane pack [-fnv] [--progress] [--dry-run] [-C DOSSIER] FICHIER...\n"
           "              tolvane pack [-fnv] [--dry-run] [-C DOSSIER] --name NOM FICHIER\nÉcrit",
       ""},
      {{"pack", "--dry-run", "a.gif"},
       french,
       0,
       "a.gif" + nbsp + ": écrirait «" + nbsp + "a.gif.pdb" + nbsp +
           "», nom sur l'ordinateur de poche «" + nbsp + "a.gif" + nbsp + "»\n",
       ""},
      {{"pack", "--name", "\xD0\x9A", "a.gif"},
       french,
       2,
       "",
       "tolvane pack: le nom sur l'ordinateur de poche donné avec --name contient «" + nbsp +
           "\xD0\x9A" + nbsp +
           "» (U+041A), que l'ordinateur de poche ne sait pas afficher (il affiche les caractères "
           "de Windows-1252)\nEssayez"},
      {{"pack", "--name", "Nord", "a.gif", "a.gif.pdb"},
       french,
       2,
       "",
       "tolvane pack: --name nomme l'image d'un seul fichier, et 2 fichiers sont donnés\n"},
      {{"pack", "out"}, french, 1, "", "tolvane: out" + nbsp + ": un dossier, pas un fichier\n"},
      {{"unpack", "out"}, french, 1, "", "tolvane: out" + nbsp + ": un dossier, pas un fichier\n"},
  };
  for (const auto& c : cases) {
    // Every row has at least one argument, so args[0] exists; the second is added only where there
    // is one.
    SCOPED_TRACE(c.environment + " tolvane " + c.args[0] +
                 (c.args.size() > 1 ? " " + c.args[1] : ""));
    const TempDir dir;
    Fill(dir);
    // The empty third argument keeps standard output captured; it is there only to reach the
    // environment.
    const auto run = Tolvane(dir, c.args, "", c.environment);
    EXPECT_EQ(run.status, c.status);
    // Cutting the output to the expected length makes a failure show just the part that differs.
    // An empty expectation compares equal to anything, so that stream is then left unchecked, and
    // output shorter than expected fails without an exception.
    EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start);
    EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start);
  }
  {
    SCOPED_TRACE("info's warning past three images of a shared name");
    const TempDir dir;
    // Four images are one more than are named without -v, which gives the smallest possible rest.
    for (const char* n : {"a.pdb", "b.pdb", "c.pdb", "d.pdb"}) {
      Write(dir / n, hand_made::Image(hand_made::Layout{.name = "Nord.gif"}).bytes);
    }
    const auto quoted = [&](const std::string& name) { return "«" + nbsp + name + nbsp + "»"; };
    const auto run = Tolvane(dir, {"info", "a.pdb", "b.pdb", "c.pdb", "d.pdb"}, "", french);
    EXPECT_EQ(run.status, 0);
    // The rest is 4 - 3 = 1, so the singular "1 autre" is expected. This message is compared in
    // full, as it holds no text from the system.
    EXPECT_EQ(run.err, "tolvane: avertissement" + nbsp +
                           ": 4 images ont le même nom sur l'ordinateur de poche, " +
                           quoted("Nord.gif") + nbsp + ": " + quoted("a.pdb") + ", " +
                           quoted("b.pdb") + ", " + quoted("c.pdb") + " et 1" + nbsp + "autre" +
                           nbsp + ": l'ordinateur de poche ne garde qu'une base par nom\n");
  }
}

}  // namespace

}  // namespace tolvane::cli
