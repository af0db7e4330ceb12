// What the first output of a run in a folder does with the hidden files it finds there, on
// Windows: those whose writer is gone (no such process, or one that started after the file was
// made) go, every other file stays.

#include <windows.h>

#include <gtest/gtest.h>

#include "disk/file_system.h"
#include "disk/hidden_name.h"
#include "tests/test_files.h"

namespace tolvane::disk {
namespace {

using test_files::Names;
using test_files::Pattern;
using test_files::TempDir;
using test_files::Write;

// The id of a process that has ended.
std::uint64_t GonePid() {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  char command[] = "cmd.exe /c exit";
  if (!::CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
    return 0;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return process.dwProcessId;
}

// A process started now and held suspended, ended with the object.
class LaterProcess {
 public:
  LaterProcess() {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    char command[] = "cmd.exe /c exit";
    started_ = ::CreateProcessA(nullptr, command, nullptr, nullptr, FALSE,
                                CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                                &process_);
  }
  ~LaterProcess() {
    if (started_) {
      ::TerminateProcess(process_.hProcess, 0);
      ::CloseHandle(process_.hThread);
      ::CloseHandle(process_.hProcess);
    }
  }
  std::uint64_t pid() const { return started_ ? process_.dwProcessId : 0; }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

TEST(HiddenFileWin32Test, TheFirstOutputInAFolderRemovesWhatGoneWritersLeft) {
  const HiddenNameOrigin here = ThisProcessOrigin();
  ASSERT_TRUE(here.known);
  EXPECT_EQ(here.boot, 0u);
  const std::uint64_t gone = GonePid();
  ASSERT_NE(gone, 0u);
  const std::uint64_t me = ::GetCurrentProcessId();
  TempDir dir;
  // Made before a process that now has the id in its name started: the id was another's.
  Write(dir / "made-first", Pattern(10));
  ::Sleep(50);
  const LaterProcess later;
  ASSERT_NE(later.pid(), 0u);
  ::MoveFileA((dir / "made-first").string().c_str(),
              (dir / HiddenNameText({here.host, 0, later.pid(), 5})).string().c_str());
  struct Planted {
    const char* what;
    std::string name;
    bool stays;
  };
  const Planted planted[] = {
      {"no such process", HiddenNameText({here.host, 0, gone, 3}), false},
      {"its writer running", HiddenNameText({here.host, 0, me, 4}), true},
      {"another machine's", HiddenNameText({here.host ^ 1, 0, gone, 6}), true},
  };
  std::vector<std::string> staying;
  for (const auto& p : planted) {
    Write(dir / p.name, Pattern(10));
    if (p.stays) {
      staying.push_back(p.name);
    }
  }
  std::sort(staying.begin(), staying.end());
  ASSERT_EQ(Names(dir.path()).size(), 4u);
  std::error_code error;
  EXPECT_TRUE(MakeRealFileSystem()->CreateOutput((dir / "Nord.gif.pdb").string(),
                                                 ExistingEntry::Replace, kReadWriteAll, error))
      << error.message();
  EXPECT_EQ(Names(dir.path()), staying);
}

}  // namespace
}  // namespace tolvane::disk
