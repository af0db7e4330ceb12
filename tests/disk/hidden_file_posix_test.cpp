// What the first output of a run in a folder does with the hidden files it finds there: those
// whose writer is gone go, every other file stays, and the folder is looked at once a run.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "disk/file_system.h"
#include "disk/hidden_name.h"
#include "tests/test_files.h"

namespace tolvane::disk {
namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::Pattern;
using test_files::TempDir;
using test_files::Write;

// The id of a process that has ended: no process has it, for as long as the test needs.
std::uint64_t GonePid() {
  const pid_t child = fork();
  if (child == 0) {
    _exit(0);
  }
  waitpid(child, nullptr, 0);
  return static_cast<std::uint64_t>(child);
}

void SetModified(const fs::path& path, std::int64_t seconds_since_1970) {
  const timespec times[2] = {{seconds_since_1970, 0}, {seconds_since_1970, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void StartOutput(FileSystem& file_system, const fs::path& dir) {
  std::error_code error;
  EXPECT_TRUE(file_system.CreateOutput((dir / "Nord.gif.pdb").string(), ExistingEntry::Replace,
                                       kReadWriteAll, error))
      << error.message();
}

TEST(HiddenFilePosixTest, TheFirstOutputInAFolderRemovesWhatGoneWritersLeft) {
  const HiddenNameOrigin here = ThisProcessOrigin();
  if (!here.known) {
    GTEST_SKIP() << "this system tells neither its machine nor its boot: nothing is ever swept";
  }
  const std::uint64_t gone = GonePid();
  const auto me = static_cast<std::uint64_t>(getpid());
  const std::uint32_t other_boot = here.boot ^ 1;
  const std::uint32_t other_host = here.host ^ 1;
  struct Planted {
    const char* what;
    std::string name;
    bool old = false;  // last written in 1990, before any boot of today's machines
    bool folder = false;
    bool stays;
  };
  const Planted planted[] = {
      {"this boot, its writer gone", HiddenNameText({here.host, here.boot, gone, 3}), false, false,
       false},
      {"this boot, its writer running", HiddenNameText({here.host, here.boot, me, 4}), false, false,
       true},
      {"an earlier boot", HiddenNameText({here.host, other_boot, me, 5}), true, false, false},
      {"another boot or PID space, written since this boot began",
       HiddenNameText({here.host, other_boot, gone, 6}), false, false, true},
      {"another machine's, however old", HiddenNameText({other_host, here.boot, gone, 7}), true,
       false, true},
      {"a folder of such a name", HiddenNameText({here.host, here.boot, gone, 8}), false, true,
       true},
      {"an older program's name", ".tolvane-" + std::to_string(gone) + "-9.tmp", true, false, true},
  };
  TempDir dir;
  std::vector<std::string> staying = {"Nord.gif"};
  Write(dir / "Nord.gif", Pattern(10));
  for (const auto& p : planted) {
    if (p.folder) {
      fs::create_directory(dir / p.name);
    } else {
      Write(dir / p.name, Pattern(10));
    }
    if (p.old) {
      SetModified(dir / p.name, 631152000);
    }
    if (p.stays) {
      staying.push_back(p.name);
    }
  }
  std::sort(staying.begin(), staying.end());

  const auto file_system = MakeRealFileSystem();
  StartOutput(*file_system, dir.path());
  EXPECT_EQ(Names(dir.path()), staying);

  // Once a run: what appears after the first look stays until the next run.
  const std::string later = HiddenNameText({here.host, here.boot, gone, 10});
  Write(dir / later, Pattern(10));
  StartOutput(*file_system, dir.path());
  EXPECT_TRUE(fs::exists(dir / later));
  StartOutput(*MakeRealFileSystem(), dir.path());
  EXPECT_FALSE(fs::exists(dir / later));
}

}  // namespace
}  // namespace tolvane::disk
