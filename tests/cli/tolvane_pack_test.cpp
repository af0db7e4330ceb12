// The tolvane program itself: exit statuses, messages and where the images go.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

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

TEST(TolvanePackTest, PacksEveryFileAndSaysNothingUnlessAsked) {
  TempDir dir;
  Write(dir / "Nord.gif", Pattern(5000));
  Write(dir / "Nord.inf", Pattern(30));
  const auto run = Tolvane(dir, {"pack", "Nord.gif", "Nord.inf"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(fs::file_size(dir / "Nord.gif.pdb"), 80u + 16 * 2 + 5000);
  EXPECT_EQ(fs::file_size(dir / "Nord.inf.pdb"), 80u + 16 * 1 + 30);
}

TEST(TolvanePackTest, WritesIntoTheChosenFolderAndNamesEachImage) {
  TempDir dir;
  Write(dir / "a.gif", Pattern(1));
  Write(dir / "-b.gif", Pattern(2));
  fs::create_directory(dir / "out");
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"pack", "-v", "-C", "out", "a.gif", "--", "-b.gif"},
                                             {"pack", "-Cout", "-v", "a.gif", "./-b.gif"}}) {
    const auto run = Tolvane(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("out/a.gif.pdb\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("out/-b.gif.pdb\n"), std::string::npos) << run.out;
    EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"-b.gif.pdb", "a.gif.pdb"}));
  }
}

TEST(TolvanePackTest, GoesOnPastAFailureAndSaysWhy) {
  TempDir dir;
  Write(dir / "b.gif", Pattern(3));
  Write(dir / "c.gif", Pattern(3));
  fs::create_directory(dir / "c.gif.pdb");
  fs::create_directory(dir / "d");
  const auto run = Tolvane(dir, {"pack", "a.gif", "b.gif", "c.gif", "d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tolvane: a.gif: cannot open the file: No such file or directory\n"
            "tolvane: c.gif: cannot create the image 'c.gif.pdb': a folder of that name is in the "
            "way\n"
            "tolvane: d: a folder, not a file\n");
  EXPECT_TRUE(fs::exists(dir / "b.gif.pdb"));
  EXPECT_FALSE(fs::exists(dir / "a.gif.pdb"));
  EXPECT_FALSE(fs::exists(dir / "d.pdb"));
}

TEST(TolvanePackTest, UsageErrorsExitWithTwoAndPackNothing) {
  TempDir dir;
  Write(dir / "a.gif", Pattern(1));
  const std::vector<std::vector<std::string>> cases = {
      {}, {"frobnicate"}, {"pack"}, {"pack", "-x", "a.gif"}, {"pack", "a.gif", "-C"}};
  for (const auto& args : cases) {
    const auto run = Tolvane(dir, args);
    EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(run.err.find("tolvane"), std::string::npos);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.gif"});
  }
}

TEST(TolvanePackTest, HelpAndVersion) {
  TempDir dir;
  const auto help = Tolvane(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(
      help.out.rfind("Usage: tolvane pack [-fnv] [--progress] [--dry-run] [-C DIR] FILE...\n", 0),
      0u)
      << help.out;
  const auto version = Tolvane(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tolvane (TolvaneDesktop) " TOLVANE_VERSION "\n");
}

// Every entry in `dir`: its kind, and a regular file's size, mode and link count.
std::map<std::string, std::string> Entries(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& name : Names(dir)) {
    struct stat st;
    lstat((dir / name).c_str(), &st);
    std::string& entry = entries[name];
    if (S_ISREG(st.st_mode)) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      entry = "file of " + std::to_string(st.st_size) + " bytes, mode " + mode + ", " +
              std::to_string(st.st_nlink) + " link(s)";
    } else if (S_ISLNK(st.st_mode)) {
      entry = "link to " + fs::read_symlink(dir / name).string();
    } else {
      entry = S_ISDIR(st.st_mode) ? "folder" : "other";
    }
  }
  return entries;
}

void MakeSocket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

// Whatever stands at the output name, pack and unpack replace that entry and never write to what
// it leads to; a folder is refused. Shown are both folders afterwards: the output folder and the
// one a link leads to.
TEST(TolvanePackTest, EachKindOfEntryAtTheOutputNameIsReplacedNeverWrittenThrough) {
  std::string cannot;  // set by a `make` that cannot make its entry here, with the reason
  std::string skipped;
  struct Kind {
    std::string what;
    // Makes the entry `at`, given the source (to link to) and a folder elsewhere.
    std::function<void(const fs::path& at, const fs::path& source, const fs::path& elsewhere)> make;
    bool replaced;
  };
  const Kind kinds[] = {
      {"a file", [](auto& at, auto&, auto&) { Write(at, Pattern(7)); }, true},
      {"a file of mode 0600",
       [](auto& at, auto&, auto&) { Write(at, Pattern(7)), fs::permissions(at, fs::perms(0600)); },
       true},
      {"a link to a file elsewhere",
       [](auto& at, auto&, auto& elsewhere) {
         Write(elsewhere / "victim", Pattern(11));
         fs::permissions(elsewhere / "victim", fs::perms(0600));
         fs::create_symlink(elsewhere / "victim", at);
       },
       true},
      {"a dangling link",
       [](auto& at, auto&, auto& elsewhere) { fs::create_symlink(elsewhere / "none", at); }, true},
      {"a named pipe", [](auto& at, auto&, auto&) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
       true},
      {"a socket", [](auto& at, auto&, auto&) { MakeSocket(at); }, true},
      {"a link to /dev/full", [](auto& at, auto&, auto&) { fs::create_symlink("/dev/full", at); },
       true},
      {"a device node",
       [&cannot](auto& at, auto&, auto&) {
         if (mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {  // like /dev/null
           cannot = "no device node without root";
         }
       },
       true},
      {"a folder", [](auto& at, auto&, auto&) { fs::create_directory(at); }, false},
      {"a hard link of the source",
       [](auto& at, auto& source, auto&) { fs::create_hard_link(source, at); }, true},
  };
  for (const bool unpack : {false, true}) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE((unpack ? "unpack: " : "pack: ") + kind.what);
      TempDir dir;
      Write(dir / "Nord.gif", Pattern(5000));
      if (unpack) {
        ASSERT_EQ(Tolvane(dir, {"pack", "Nord.gif"}).status, 0);
        fs::remove(dir / "Nord.gif");
      }
      const std::string source = unpack ? "Nord.gif.pdb" : "Nord.gif";
      const std::string output = unpack ? "Nord.gif" : "Nord.gif.pdb";
      const auto source_size = fs::file_size(dir / source);
      fs::create_directory(dir / "out");
      fs::create_directory(dir / "elsewhere");
      cannot.clear();
      kind.make(dir / "out" / output, dir / source, dir / "elsewhere");
      if (!cannot.empty()) {
        skipped +=
            std::string("\n  ") + (unpack ? "unpack: " : "pack: ") + kind.what + ": " + cannot;
        continue;
      }
      const auto elsewhere_before = Entries(dir / "elsewhere");
      auto out_expected = Entries(dir / "out");
      const std::vector<std::string> args =
          unpack ? std::vector<std::string>{"unpack", "--force", "-C", "out", source}
                 : std::vector<std::string>{"pack", "-C", "out", source};
      const auto run = Tolvane(dir, args);

      // unpack keeps its older, stricter rule: it never touches another name of the image.
      const bool image_itself = unpack && kind.what == "a hard link of the source";
      if (image_itself) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tolvane: Nord.gif.pdb: 'out/Nord.gif' is the image itself\n");
        out_expected[output] =
            "file of " + std::to_string(source_size) + " bytes, mode 0644, 2 link(s)";
      } else if (kind.replaced) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::string mode = kind.what == "a file of mode 0600" ? "0600" : "0644";
        out_expected[output] = "file of " + std::to_string(unpack ? 5000 : 80 + 16 * 2 + 5000) +
                               " bytes, mode " + mode + ", 1 link(s)";
      } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, unpack
                               ? "tolvane: Nord.gif.pdb: cannot write 'out/Nord.gif': a folder "
                                 "of that name is in the way\n"
                               : "tolvane: Nord.gif: cannot create the image 'out/Nord.gif.pdb': "
                                 "a folder of that name is in the way\n");
      }
      EXPECT_EQ(Entries(dir / "out"), out_expected);
      EXPECT_EQ(Entries(dir / "elsewhere"), elsewhere_before);
      EXPECT_EQ(Entries(dir.path()),
                (std::map<std::string, std::string>{
                    {source, "file of " + std::to_string(source_size) + " bytes, mode 0644, " +
                                 (image_itself ? "2" : "1") + " link(s)"},
                    {"elsewhere", "folder"},
                    {"out", "folder"}}));
      if (unpack && kind.replaced && !image_itself) {
        EXPECT_TRUE(test_files::Read(dir / "out" / output) == Pattern(5000));
      }
    }
  }
  // Every other kind has been tried; a skip tells ctest of those that were not.
  if (!skipped.empty() && !HasFailure()) {
    GTEST_SKIP() << "Not tried here:" << skipped;
  }
}

TEST(TolvanePackTest, ARunNeverReplacesAnImageItWroteItself) {
  TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "dup");
  Write(dir / "a" / "Nord.gif", Pattern(10));
  Write(dir / "b" / "Nord.gif", Pattern(20));
  Write(dir / "b" / "Sud.gif", Pattern(30));
  const auto run = Tolvane(dir, {"pack", "-C", "dup", "a/Nord.gif", "b/Nord.gif", "b/Sud.gif"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tolvane: b/Nord.gif: 'dup/Nord.gif.pdb' was already written by this run from "
            "a/Nord.gif\n");
  EXPECT_EQ(Names(dir / "dup"), (std::vector<std::string>{"Nord.gif.pdb", "Sud.gif.pdb"}));
  EXPECT_EQ(fs::file_size(dir / "dup" / "Nord.gif.pdb"), 80u + 16 + 10);
  // A second run replaces it, as any existing image.
  EXPECT_EQ(Tolvane(dir, {"pack", "-C", "dup", "b/Nord.gif"}).status, 0);
  EXPECT_EQ(fs::file_size(dir / "dup" / "Nord.gif.pdb"), 80u + 16 + 20);
}

// A batch over images already there, killed (SIGKILL, injected by strace) at its tenth rename:
// that image is left under its hidden name, every image is the old one or the new one, and the
// next run in the folder removes the hidden one.
TEST(TolvanePackTest, AKillAtARenameLeavesOneHiddenImageWhichTheNextRunRemoves) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed: no kill at a rename";
  }
  TempDir dir;
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "kk");
  std::vector<std::string> args = {"pack", "-C", "kk"};
  for (int i = 0; i < 50; ++i) {
    Write(dir / "src" / ("f" + std::to_string(i) + ".gif"), Pattern(3000));
    args.push_back("src/f" + std::to_string(i) + ".gif");
  }
  ASSERT_EQ(Tolvane(dir, args).status, 0);
  std::string command = "cd " + Quote(dir.path().string()) +
                        " && strace -o /dev/null -e inject=renameat:signal=KILL:when=10 " +
                        Quote(TOLVANE_EXE);
  for (const auto& arg : args) {
    command += " " + Quote(arg);
  }
  std::system((command + " 2>/dev/null").c_str());
  std::vector<std::string> hidden;
  for (const auto& name : Names(dir / "kk")) {
    if (name.starts_with(".tolvane-")) {
      hidden.push_back(name);
    } else {
      EXPECT_EQ(fs::file_size(dir / "kk" / name), 80u + 16 + 3000) << name;
    }
  }
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(fs::file_size(dir / "kk" / hidden[0]), 80u + 16 + 3000);
  EXPECT_EQ(Names(dir / "kk").size(), 51u);

  EXPECT_EQ(Tolvane(dir, {"pack", "-C", "kk", "src/f0.gif"}).status, 0);
  EXPECT_EQ(Names(dir / "kk").size(), 50u);
  EXPECT_FALSE(fs::exists(dir / "kk" / hidden[0]));
}

// `tolvane pack *` in a folder of maps and their images: each valid image named *.pdb is left as
// it is, and said so, in its place among the other messages; what only looks like one is packed;
// --force packs them all.
TEST(TolvanePackTest, ImagesAreNotPackedAgainUnlessForced) {
  TempDir dir;
  const std::string polish =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA.gif";  // its handheld name gets '_': a warning that comes as it is reported
  Write(dir / polish, Pattern(10));
  Write(dir / "Nord.gif", Pattern(5000));
  ASSERT_EQ(Tolvane(dir, {"pack", "Nord.gif"}).status, 0);  // a valid Nord.gif.pdb
  Write(dir / "Sud.inf", Pattern(30));
  Write(dir / "SUD.INF.PDB", hand_made::Image(hand_made::Layout{.name = "SUD.INF"}).bytes);
  auto damaged = hand_made::Image(hand_made::Layout{.data_size = 5000, .name = "abime"}).bytes;
  damaged.resize(damaged.size() - 100);
  Write(dir / "abime.pdb", damaged);
  Write(dir / "faux.pdb", Pattern(100));                   // not a Palm database
  ASSERT_EQ(mkfifo((dir / "tube.pdb").c_str(), 0644), 0);  // opened without waiting, or it hangs

  const std::vector<std::string> all = {polish,    "Nord.gif",  "Nord.gif.pdb", "SUD.INF.PDB",
                                        "Sud.inf", "abime.pdb", "faux.pdb",     "tube.pdb"};
  std::vector<std::string> args = {"pack"};
  args.insert(args.end(), all.begin(), all.end());
  const auto run = Tolvane(dir, args);
  EXPECT_EQ(run.status, 1);  // for the pipe only
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tolvane: warning: '" + polish +
                         "': characters with no Windows-1252 form became '_' in its handheld "
                         "name '_\xC3\xB3"
                         "d_.gif'\n"
                         "tolvane: Nord.gif.pdb: already an image -- unchanged\n"
                         "tolvane: SUD.INF.PDB: already an image -- unchanged\n"
                         "tolvane: tube.pdb: cannot open the file: not a regular file\n");
  std::vector<std::string> expected = all;
  for (const auto& packed :
       {polish, std::string("Sud.inf"), std::string("abime.pdb"), std::string("faux.pdb")}) {
    expected.push_back(packed + ".pdb");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);  // no Nord.gif.pdb.pdb, no SUD.INF.PDB.pdb

  for (const char* force : {"-f", "--force"}) {
    SCOPED_TRACE(force);
    const auto forced = Tolvane(dir, {"pack", force, "-v", "Nord.gif.pdb", "SUD.INF.PDB"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.out, "Nord.gif.pdb.pdb\nSUD.INF.PDB.pdb\n");
    EXPECT_EQ(forced.err, "");
    // An image of the image: its bytes in two blocks, behind a header of its own.
    const auto nord_size = fs::file_size(dir / "Nord.gif.pdb");
    EXPECT_EQ(fs::file_size(dir / "Nord.gif.pdb.pdb"),
              80 + 16 * (nord_size / 4096 + 1) + nord_size);
  }
}

// Runs `shell_prefix` then tolvane with `args` in `dir`, through sh, with `environment` given to
// env(1) before tolvane alone: VAR=value words, or a command that runs tolvane (strace). The output
// is redirected outside, as sh needs a spare descriptor for a redirection of its own.
Run TolvaneAfter(const TempDir& dir, const std::string& shell_prefix, const std::string& args,
                 const std::string& environment = "") {
  const auto out = dir / ".out", err = dir / ".err";
  const std::string command = "cd " + Quote(dir.path().string()) + " && (" + shell_prefix +
                              " && exec timeout 120 env " + environment + " " + Quote(TOLVANE_EXE) +
                              " " + args + ") >" + Quote(out.string()) + " 2>" +
                              Quote(err.string());
  const int raw = std::system(command.c_str());
  Run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  fs::remove(out);
  fs::remove(err);
  return run;
}

// Under any limit of open files the program can run at all, every image is put in place and
// none that is in place is reported as failed.
TEST(TolvanePackTest, AnyLimitOfOpenFilesGivesEveryImageAndNoFalseFailure) {
  // The program starts as from a shell, with the three standard descriptors alone: ctest leaves
  // some of its own open, and under them a sanitizer's runtime, which needs a descriptor for its
  // own checks, would find none.
  std::vector<int> inherited;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    if (fd > 2) {
      inherited.push_back(fd);
    }
  }
  for (const int fd : inherited) {
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  TempDir dir;
  fs::create_directories(dir / "src");
  for (int i = 0; i < 3000; ++i) {
    Write(dir / "src" / ("f" + std::to_string(i) + ".gif"), Pattern(7));
  }
  std::string forty;
  for (int i = 0; i < 40; ++i) {
    forty += " src/f" + std::to_string(i) + ".gif";
  }
  struct Case {
    int limit;
    int files;
  };
  std::vector<Case> cases;
  for (int limit = 8; limit <= 30; ++limit) {
    cases.push_back({limit, 40});
  }
  for (const int limit : {256, 1024, 2048}) {
    cases.push_back({limit, 3000});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("ulimit -n " + std::to_string(c.limit) + ", " + std::to_string(c.files) +
                 " files");
    const std::string out = "out" + std::to_string(c.limit);
    fs::create_directories(dir / out);
    const auto run = TolvaneAfter(dir, "ulimit -n " + std::to_string(c.limit),
                                  "pack -C " + out + (c.files == 40 ? forty : " src/*.gif"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.substr(0, 500), "");
    const auto names = Names(dir / out);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(c.files));
    for (const auto& name : names) {
      EXPECT_EQ(fs::file_size(dir / out / name), 80u + 16 + 7) << name;
    }
    fs::remove_all(dir / out);
  }
}

// Three runs at once over one folder of 3000 images, twice: each replaces images the others
// wrote, which frees their inode numbers for the images written next. No run may take another's
// image for one of its own ("already written by this run").
TEST(TolvanePackTest, ConcurrentRunsNeverTakeAnotherRunsImageForTheirOwn) {
  TempDir dir;
  fs::create_directories(dir / "src");
  fs::create_directories(dir / "out");
  for (int i = 0; i < 3000; ++i) {
    Write(dir / "src" / ("f" + std::to_string(i) + ".gif"), Pattern(7));
  }
  const std::string pack = "timeout 120 " + Quote(TOLVANE_EXE) + " pack -C out src/*.gif";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    const std::string command = "cd " + Quote(dir.path().string()) + " && for r in 1 2 3; do (" +
                                pack + " 2>err$r; echo $? >status$r) & done; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const std::string r : {"1", "2", "3"}) {
      EXPECT_EQ(Slurp(dir / ("status" + r)), "0\n") << "run " << r;
      EXPECT_EQ(Slurp(dir / ("err" + r)).substr(0, 300), "") << "run " << r;
    }
  }
  EXPECT_EQ(Names(dir / "out").size(), 3000u);
}

// -n where the disk can neither rename without replacing nor link (FAT and exFAT through FUSE):
// the name is looked at, then the image renamed onto it.
TEST(TolvanePackTest, NoClobberWorksWhereTheDiskCanNeitherRenameWithoutReplacingNorLink) {
  TempDir dir;
  fs::create_directories(dir / "card");
  Write(dir / "Sud.gif", Pattern(10));
  Write(dir / "Nord.gif", Pattern(20));
  Write(dir / "card" / "Nord.gif.pdb", Pattern(3));
  const std::string shim =
      "TOLVANE_NO_TMPFILE=1 TOLVANE_NO_LINKS=1 LD_PRELOAD=" + Quote(TOLVANE_FAULT_SHIM);
  auto run = TolvaneAfter(dir, "true", "pack -nv -C card Sud.gif Nord.gif", shim);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "card/Sud.gif.pdb\ncard/Nord.gif.pdb (exists, left alone)\n");
  EXPECT_EQ(fs::file_size(dir / "card" / "Sud.gif.pdb"), 80u + 16 + 10);
  EXPECT_EQ(fs::file_size(dir / "card" / "Nord.gif.pdb"), 3u);
  run = TolvaneAfter(dir, "cd card", "unpack -n Sud.gif.pdb", shim);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(test_files::Read(dir / "card" / "Sud.gif"), Pattern(10));
  EXPECT_EQ(Names(dir / "card"),
            (std::vector<std::string>{"Nord.gif.pdb", "Sud.gif", "Sud.gif.pdb"}));
}

// A group of images synced together (more than are synced on their own), half over older ones: a
// step that fails before the names leaves every older image and reports each failure; once the
// names are given, each image is in place, named by -v, and said to be.
TEST(TolvanePackTest, AFailureAfterTheNamesReportsEachImageInPlace) {
  struct Case {
    const char* step;
    bool in_place;
  };
  for (const Case& c : {Case{"data-sync", false}, Case{"name", false}, Case{"folder-sync", true}}) {
    SCOPED_TRACE(c.step);
    TempDir dir;
    fs::create_directories(dir / "out");
    std::string files, out, err;
    for (int i = 0; i < 20; ++i) {
      const std::string name = "t" + std::to_string(i) + ".gif";
      Write(dir / name, Pattern(100));
      if (i % 2 == 0) {
        Write(dir / "out" / (name + ".pdb"), Pattern(3));
      }
      files += " " + name;
      out += "out/" + name + ".pdb\n";
      err += "tolvane: " + name + ": " +
             (c.in_place ? "the image is in place, but its folder could not be synced"
                         : "cannot write the image 'out/" + name + ".pdb'") +
             ": Input/output error\n";
    }
    const std::string shim = "TOLVANE_FAULT=eio TOLVANE_FAULT_AT=" + std::string(c.step) +
                             " LD_PRELOAD=" + Quote(TOLVANE_FAULT_SHIM);
    const auto run = TolvaneAfter(dir, "true", "pack -v -C out" + files, shim);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.out, c.in_place ? out : "");
    for (int i = 0; i < 20; ++i) {
      const fs::path image = dir / "out" / ("t" + std::to_string(i) + ".gif.pdb");
      if (c.in_place) {
        EXPECT_EQ(fs::file_size(image), 80u + 16 + 100) << image;
      } else if (i % 2 == 0) {
        EXPECT_EQ(fs::file_size(image), 3u) << image << ": the older image is left";
      } else {
        EXPECT_FALSE(fs::exists(image)) << image;
      }
    }
  }
}

// The -C folder renamed away mid-run and a link to another folder put at its path: every image
// goes into the folder the run opened, every look at an entry is made there (with -n, an entry
// of the same name in the other folder keeps no image from being written), nothing is written
// through the link, and the run says so truly. The run is held at its first read of b's source
// while the folders are swapped; c's entry is looked at after.
TEST(TolvanePackTest, AnOutputFolderSwappedForALinkMidRunKeepsEveryImageInTheFolderOpened) {
  struct Case {
    const char* what;
    const char* command;  // pack or unpack
    const char* options;
    const char* environment;
  };
  for (const Case& c : {
           Case{"pack", "pack", "-v", ""},
           Case{"pack -n, hidden names", "pack", "-nv", "TOLVANE_NO_TMPFILE=1"},
           Case{"pack -n where the disk can neither rename without replacing nor link", "pack",
                "-nv", "TOLVANE_NO_TMPFILE=1 TOLVANE_NO_LINKS=1"},
           Case{"unpack -n", "unpack", "-nv", ""},
       }) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "other");
    const bool pack = std::string(c.command) == "pack";
    std::string files, out;
    std::map<std::string, std::vector<std::uint8_t>> expected;  // by name in the folder opened
    for (const auto& [name, size] :
         std::vector<std::pair<std::string, std::size_t>>{{"a", 5000}, {"b", 70000}, {"c", 10}}) {
      const std::vector<std::uint8_t> data = Pattern(size);
      const std::string written = name + ".gif" + (pack ? ".pdb" : "");
      if (pack) {
        Write(dir / (name + ".gif"), data);
        files += " " + name + ".gif";
      } else {
        Write(dir / (name + ".gif.pdb"),
              hand_made::Image(hand_made::Layout{.data_size = size, .name = name + ".gif"}).bytes);
        files += " " + name + ".gif.pdb";
      }
      expected[written] = data;
      Write(dir / "other" / written, Pattern(3));  // planted where the link leads
      out += "out/" + written + "\n";
    }
    const std::string held_back = pack ? "b.gif" : "b.gif.pdb";
    const std::string environment = std::string(c.environment) +
                                    " TOLVANE_FAULT=pause TOLVANE_FAULT_READ=1 " +
                                    "TOLVANE_FAULT_PATH=" + Quote((dir / held_back).string()) +
                                    " TOLVANE_FAULT_RESUME=" + Quote((dir / "go").string()) +
                                    " LD_PRELOAD=" + Quote(TOLVANE_FAULT_SHIM);
    const std::string command =
        "cd " + Quote(dir.path().string()) + " && (timeout 120 env " + environment + " " +
        Quote(TOLVANE_EXE) + " " + c.command + " " + c.options + " -C out" + files +
        " >.out 2>.err; echo $? >.status) & cd " + Quote(dir.path().string()) +
        " && n=0; until grep -q 'tolvane-fault: paused' .err 2>/dev/null || [ $n -ge 3000 ]; do "
        "n=$((n + 1)); sleep 0.02; done; mv out held && ln -s other out && touch go; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string err = Slurp(dir / ".err");
    EXPECT_EQ(Slurp(dir / ".status"), "0\n") << err;
    EXPECT_EQ(err, "tolvane-fault: paused\n");
    // The paths as given: documented as leading to the images while nothing is put at the
    // folder's path (a folder moved has no path of its own to print).
    EXPECT_EQ(Slurp(dir / ".out"), out);
    EXPECT_TRUE(fs::is_symlink(dir / "out"));
    for (const auto& [name, data] : expected) {
      const std::vector<std::uint8_t> image = test_files::Read(dir / "held" / name);
      if (pack) {
        // The header, one 16-byte entry and block header per 4096 bytes, then the data.
        const std::size_t blocks = data.size() / 4096 + 1;
        ASSERT_EQ(image.size(), 80 + 16 * blocks + data.size()) << name;
        EXPECT_TRUE(std::equal(data.end() - 10, data.end(), image.end() - 10)) << name;
      } else {
        EXPECT_EQ(image, data) << name;
      }
      EXPECT_EQ(test_files::Read(dir / "other" / name), Pattern(3)) << name << ": written through";
    }
    EXPECT_EQ(Names(dir / "held").size(), 3u);
    EXPECT_EQ(Names(dir / "other").size(), 3u);
  }
}

// Each small file costs few system calls: the output folder is opened once a run, a file one read
// covers is neither re-flagged nor advised, and nothing is asked twice. Counted by strace, as the
// difference between runs of 100 and 300 files, so that what a run spends once cancels out.
TEST(TolvanePackTest, ASmallFileCostsAtMostTwelveSystemCalls) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed: no count of system calls";
  }
  TempDir dir;
  fs::create_directories(dir / "src");
  for (int i = 0; i < 300; ++i) {
    Write(dir / "src" / ("Tuile_" + std::to_string(i) + ".gif"), Pattern(3000));
  }
  auto calls = [&](int files) {
    const std::string out = "out" + std::to_string(files);
    fs::create_directories(dir / out);
    std::string args = "pack -C " + out;
    for (int i = 0; i < files; ++i) {
      args += " src/Tuile_" + std::to_string(i) + ".gif";
    }
    // (LeakSanitizer, in a sanitizer build, cannot run under ptrace.)
    const auto run = TolvaneAfter(dir, "export ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"",
                                  args, "strace -c -f -o " + out + ".calls");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Names(dir / out).size(), static_cast<std::size_t>(files));
    // The summary's last line: "100.00 SECONDS USECS/CALL CALLS [ERRORS] total".
    std::istringstream summary(Slurp(dir / (out + ".calls")));
    std::string line, last;
    while (std::getline(summary, line)) {
      if (line.find(" total") != std::string::npos) {
        last = line;
      }
    }
    std::istringstream fields(last);
    double percent = 0, seconds = 0;
    long per_call = 0, count = -1;
    fields >> percent >> seconds >> per_call >> count;
    return count;
  };
  const long hundred = calls(100), three_hundred = calls(300);
  ASSERT_GT(hundred, 0);
  EXPECT_LE(static_cast<double>(three_hundred - hundred) / 200, 12.0)
      << hundred << " calls for 100 files, " << three_hundred << " for 300";
}

// The tile workflow: look at the names first, then pack. A dry run names each image and its
// handheld name, and every file of a shared name, with the images already in the folder; it
// writes nothing, and opens nothing for writing.
TEST(TolvanePackTest, DryRunShowsEachImageAndHandheldNameAndEveryClashAndWritesNothing) {
  TempDir dir;
  const std::string tile = "Carte_IGN_Massif_Central_Nord_tile_";  // 35 bytes
  for (const char* n : {"012_034", "012_035", "012_036", "012_037"}) {
    Write(dir / (tile + n + ".gif"), Pattern(10));
  }
  Write(dir / "Nord.gif", Pattern(10));
  fs::create_directory(dir / "out");
  Write(dir / "out" / "ancienne.pdb",
        hand_made::Image(hand_made::Layout{.name = tile.substr(0, 31)}).bytes);
  const auto before = Names(dir / "out");
  std::vector<std::string> args = {"pack", "--dry-run", "-C", "out"};
  for (const char* n : {"012_034", "012_035", "012_036", "012_037"}) {
    args.push_back(tile + n + ".gif");
  }
  args.push_back("Nord.gif");
  args.push_back("absent.gif");
  const auto run = Tolvane(dir, args);
  EXPECT_EQ(run.status, 1);  // as packing would: one file is missing
  std::string out;
  for (const char* n : {"012_034", "012_035", "012_036", "012_037"}) {
    out += tile + n + ".gif: would write 'out/" + tile + n + ".gif.pdb', handheld name '" +
           tile.substr(0, 31) + "'\n";
  }
  out += "Nord.gif: would write 'out/Nord.gif.pdb', handheld name 'Nord.gif'\n";
  EXPECT_EQ(run.out, out);
  const std::string q = "'" + tile;
  EXPECT_EQ(run.err,
            "tolvane: absent.gif: cannot open the file: No such file or directory\n"
            "tolvane: warning: 4 files get the handheld name '" +
                tile.substr(0, 31) + "' of 1 image already in the folder: " + q + "012_034.gif', " +
                q + "012_035.gif', " + q + "012_036.gif' and " + q +
                "012_037.gif'; in the folder: 'out/ancienne.pdb'\n"
                "tolvane: the handheld keeps one database per name: rename the files so that "
                "the first 31 bytes of their names differ\n");
  EXPECT_EQ(Names(dir / "out"), before);
  EXPECT_FALSE(fs::exists(dir / "Nord.gif.pdb"));

  if (std::system("command -v strace >/dev/null 2>&1") == 0) {
    const auto traced = TolvaneAfter(
        dir, "export ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\"",
        "pack --dry-run -C out Nord.gif", "strace -f -e trace=open,openat,creat -o ../calls");
    EXPECT_EQ(traced.status, 0);
    const std::string calls = Slurp(dir.path().parent_path() / "calls");
    fs::remove(dir.path().parent_path() / "calls");
    for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TMPFILE", "creat("}) {
      EXPECT_EQ(calls.find(flag), std::string::npos) << flag << " in:\n" << calls;
    }
  }
}

TEST(TolvanePackTest, NameGivesOneFilesImageItsHandheldNameAndIsChecked) {
  TempDir dir;
  Write(dir / "Carte_IGN_Massif_Central_Nord_tile_012_034.gif", Pattern(10));
  Write(dir / "Sud.gif", Pattern(10));
  const auto run = Tolvane(dir, {"pack", "--name", "Massif Nord 12-34 \xC3\xA9t\xC3\xA9",
                                 "Carte_IGN_Massif_Central_Nord_tile_012_034.gif"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The Name field: the name in Windows-1252 (é is 0xE9), zero-padded to 32 bytes.
  const auto image = test_files::Read(dir / "Carte_IGN_Massif_Central_Nord_tile_012_034.gif.pdb");
  ASSERT_GE(image.size(), 32u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 32),
            std::string("Massif Nord 12-34 \xE9t\xE9") + std::string(11, '\0'));

  const auto dry = Tolvane(dir, {"pack", "--dry-run", "--name=Nord", "Sud.gif"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out, "Sud.gif: would write 'Sud.gif.pdb', handheld name 'Nord'\n");

  const struct {
    std::vector<std::string> args;
    std::string complaint;
  } refused[] = {
      {{"--name", "Nord", "Sud.gif", "Nord.gif"},
       "--name names the image of one file, and 2 files are given"},
      {{"--name", std::string(32, 'n'), "Sud.gif"},
       "the handheld name given with --name is 32 characters long; the handheld keeps 31"},
      {{"--name=", "Sud.gif"}, "the handheld name given with --name is empty"},
      {{"--name", "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0", "Sud.gif"},
       "the handheld name given with --name holds '\xD0\x9A' (U+041A), which the handheld "
       "cannot show (it shows the characters of Windows-1252)"},
      {{"--name", "Nord\tSud", "Sud.gif"},
       "the handheld name given with --name holds the control character U+0009"},
      {{"--name", "Nord\xFF", "Sud.gif"}, "the handheld name given with --name is not valid UTF-8"},
  };
  for (const auto& r : refused) {
    std::vector<std::string> args = {"pack"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const auto no = Tolvane(dir, args);
    EXPECT_EQ(no.status, 2) << r.complaint;
    EXPECT_EQ(no.err, "tolvane pack: " + r.complaint +
                          "\nTry 'tolvane pack --help' for more information.\n");
  }
  EXPECT_FALSE(fs::exists(dir / "Sud.gif.pdb"));
}

}  // namespace

}  // namespace tolvane::cli
