// Packing against the real Windows disk, whose directories ignore letter case, and what becomes
// of each kind of entry at the image's name.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "pack/file_packer.h"
#include "tests/pack/expected_image.h"
#include "tests/test_files.h"

namespace tolvane::pack {
namespace {

using test_files::Names;
using test_files::Pattern;
using test_files::Read;
using test_files::TempDir;
using test_files::Write;

PackOptions Into(const TempDir& dir) {
  PackOptions options;
  options.output_directory = dir.path().string();
  options.clock = [] { return std::int64_t{1700000000}; };
  return options;
}

TEST(FilePackerWin32Test, NamesTheImageAsTheDirectoryStoresTheFile) {
  TempDir dir;
  Write(dir / "Nord.gif", Pattern(4097));
  const auto outcome = PackFile((dir / "NORD.GIF").string(), Into(dir));
  ASSERT_EQ(outcome.result, PackResult::Packed) << outcome.error.message();
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Nord.gif", "Nord.gif.pdb"}));
  EXPECT_TRUE(Read(dir / "Nord.gif.pdb") == expected::Image("Nord.gif", 0xE179A180, Pattern(4097)));
}

TEST(FilePackerWin32Test, RefusesWildcardsWhichWouldNameOtherFiles) {
  TempDir dir;
  Write(dir / "Nord.gif", Pattern(3));
  for (const char* pattern : {"*.gif", "Nord.gi?"}) {
    EXPECT_EQ(PackFile((dir / pattern).string(), Into(dir)).result, PackResult::SourceNotOpened);
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Nord.gif"});
}

// The entry at the image's name is replaced, never what it leads to; a folder or a read-only
// file is refused. Kinds Wine cannot make are skipped, and say so.
TEST(FilePackerWin32Test, EachKindOfEntryAtTheImagesNameIsReplacedOrRefused) {
  struct Kind {
    const char* what;
    std::function<bool(const TempDir& dir, const TempDir& elsewhere)> make;  // false: cannot
    PackResult result;
  };
  const auto at = [](const TempDir& dir) { return (dir / "Nord.gif.pdb").string(); };
  const Kind kinds[] = {
      {"a file",
       [&](auto& dir, auto&) {
         Write(dir / "Nord.gif.pdb", Pattern(7));
         return true;
       },
       PackResult::Packed},
      {"a read-only file",
       [&](auto& dir, auto&) {
         Write(dir / "Nord.gif.pdb", Pattern(7));
         return ::SetFileAttributesA(at(dir).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
       },
       PackResult::OutputNotCreated},
      {"a folder",
       [&](auto& dir, auto&) { return ::CreateDirectoryA(at(dir).c_str(), nullptr) != 0; },
       PackResult::OutputNotCreated},
      {"a hard link of the source",
       [&](auto& dir, auto&) {
         return ::CreateHardLinkA(at(dir).c_str(), (dir / "Nord.gif").string().c_str(), nullptr) !=
                0;
       },
       PackResult::Packed},
      {"a symbolic link to a file elsewhere",
       [&](auto& dir, auto& elsewhere) {
         Write(elsewhere / "victim", Pattern(11));
         return ::CreateSymbolicLinkA(at(dir).c_str(), (elsewhere / "victim").string().c_str(),
                                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
       },
       PackResult::Packed},
      {"a dangling symbolic link",
       [&](auto& dir, auto& elsewhere) {
         return ::CreateSymbolicLinkA(at(dir).c_str(), (elsewhere / "none").string().c_str(),
                                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
       },
       PackResult::Packed},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    TempDir dir, elsewhere;
    Write(dir / "Nord.gif", Pattern(5000));
    if (!kind.make(dir, elsewhere)) {
      std::printf("[  SKIPPED ] %s: this system cannot make one (error %lu)\n", kind.what,
                  ::GetLastError());
      continue;
    }
    const auto elsewhere_before = Names(elsewhere.path());
    const auto outcome = PackFile((dir / "Nord.gif").string(), Into(dir));
    EXPECT_EQ(outcome.result, kind.result) << outcome.error.message();
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Nord.gif", "Nord.gif.pdb"}));
    EXPECT_EQ(Read(dir / "Nord.gif"), Pattern(5000));
    EXPECT_EQ(Names(elsewhere.path()), elsewhere_before);
    if (!elsewhere_before.empty()) {
      EXPECT_EQ(Read(elsewhere / "victim"), Pattern(11));
    }
    const DWORD attributes = ::GetFileAttributesA(at(dir).c_str());
    if (kind.result == PackResult::Packed) {
      EXPECT_FALSE(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
      EXPECT_TRUE(Read(dir / "Nord.gif.pdb") ==
                  expected::Image("Nord.gif", 0xE179A180, Pattern(5000)));
    } else {
      ::SetFileAttributesA(at(dir).c_str(), FILE_ATTRIBUTE_NORMAL);  // so that it can be removed
    }
  }
}

// A name outside the code page reaches the packer as "??.gif", which no file may be named: the
// image is refused before anything is copied, and nothing is left.
TEST(FilePackerWin32Test, ANameTheFileSystemRefusesFailsBeforeTheCopy) {
  TempDir dir;
  const std::wstring wide_dir = dir.path().wstring();
  const std::wstring wide_path = wide_dir + L"\\\u5730\u56f3.gif";  // "map" in Japanese
  HANDLE file = ::CreateFileW(wide_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD wrote = 0;
  ASSERT_TRUE(::WriteFile(file, "GIF89a", 6, &wrote, nullptr));
  ::CloseHandle(file);
  // The dialog hands such a file over by its short name, which is plain ASCII.
  wchar_t short_path[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(wide_path.c_str(), short_path, MAX_PATH);
  const std::wstring short_wide(short_path, length);
  if (length == 0 || short_wide == wide_path ||
      std::any_of(short_wide.begin(), short_wide.end(), [](wchar_t c) { return c > 0x7F; })) {
    GTEST_SKIP() << "no ASCII short name for a file here";
  }
  std::string narrow;
  for (const wchar_t c : short_wide) {
    narrow += static_cast<char>(c);
  }
  const auto outcome = PackFile(narrow, Into(dir));
  EXPECT_EQ(outcome.result, PackResult::OutputNotCreated);
  EXPECT_EQ(outcome.error, std::error_code(ERROR_INVALID_NAME, std::system_category()))
      << outcome.error.message();
  EXPECT_EQ(outcome.output_path, (dir / "??.gif.pdb").string());
  EXPECT_EQ(Names(dir.path()).size(), 1u);  // the source alone
}

}  // namespace
}  // namespace tolvane::pack
