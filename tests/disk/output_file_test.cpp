// The output component alone, on the real disk: nothing is visible before the file is put in
// place, refusals come before any byte is written, and no temporary file is ever left behind.

#include "disk/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "disk/disk_error.h"
#include "disk/file_system.h"
#include "disk/path.h"
#include "tests/test_files.h"

namespace tolvane::disk {
namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::Pattern;
using test_files::Read;
using test_files::TempDir;
using test_files::Write;

std::unique_ptr<OutputFile> CreateRealOutput(const std::string& path, ExistingEntry existing,
                                             std::error_code& error) {
  return MakeRealFileSystem()->CreateOutput(path, existing, kReadWriteAll, error);
}

std::vector<std::byte> Bytes(std::size_t size) {
  const auto pattern = Pattern(size);
  std::vector<std::byte> bytes(size);
  std::transform(pattern.begin(), pattern.end(), bytes.begin(),
                 [](std::uint8_t b) { return std::byte{b}; });
  return bytes;
}

TEST(OutputFileTest, NothingIsVisibleUntilTheFileIsPutInPlace) {
  TempDir dir;
  const std::string path = (dir / "Nord.gif").string();
  std::error_code error;
  {
    auto output = CreateRealOutput(path, ExistingEntry::Replace, error);
    ASSERT_TRUE(output) << error.message();
    EXPECT_FALSE(output->Write(Bytes(70000)));
#ifndef _WIN32
    // No name at all while it is written (O_TMPFILE); Windows shows a hidden temporary name.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
#endif
  }  // dropped: nothing is left
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});

  auto output = CreateRealOutput(path, ExistingEntry::Replace, error);
  ASSERT_TRUE(output) << error.message();
  EXPECT_FALSE(output->Write(Bytes(70000)));
  EXPECT_FALSE(output->Commit());
  output.reset();
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Nord.gif"});
  EXPECT_EQ(Read(dir / "Nord.gif"), Pattern(70000));
}

TEST(OutputFileTest, KeepingAnExistingEntryRefusesInOneStepWithTheRename) {
  TempDir dir;
  const std::string path = (dir / "Nord.gif").string();
  std::error_code error;
  auto output = CreateRealOutput(path, ExistingEntry::Keep, error);
  ASSERT_TRUE(output) << error.message();
  EXPECT_FALSE(output->Write(Bytes(5000)));
  Write(dir / "Nord.gif", Pattern(3));  // someone else takes the name meanwhile
  EXPECT_EQ(output->Commit(), std::errc::file_exists);
  output.reset();
  EXPECT_EQ(Read(dir / "Nord.gif"), Pattern(3));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Nord.gif"});

  // Found at once when it is there from the start.
  EXPECT_FALSE(CreateRealOutput(path, ExistingEntry::Keep, error));
  EXPECT_EQ(error, std::errc::file_exists);
}

TEST(OutputFileTest, RefusesBeforeAnyByteIsWritten) {
  TempDir dir;
  fs::create_directory(dir / "folder.pdb");
  Write(dir / "read-only.pdb", Pattern(3));
  fs::permissions(dir / "read-only.pdb", fs::perms::owner_read);
  struct Case {
    std::string name;
    std::error_code error;
  };
#ifdef _WIN32
  const std::string refused_name = "carte?.gif.pdb";           // a name Windows does not take
  const std::error_code refused{123, std::system_category()};  // ERROR_INVALID_NAME
#else
  const std::string refused_name(300, 'n');  // longer than a name may be
  const std::error_code refused{ENAMETOOLONG, std::system_category()};
#endif
  // Root may write any file, but not one that has no write bit at all.
  const std::vector<Case> cases = {{"folder.pdb", make_error_code(DiskError::OutputIsFolder)},
                                   {refused_name, refused},
                                   {"read-only.pdb", make_error_code(DiskError::ReadOnlyFile)}};
  for (const auto& c : cases) {
    std::error_code error;
    EXPECT_FALSE(
        CreateRealOutput(JoinPath(dir.path().string(), c.name), ExistingEntry::Replace, error))
        << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // What the system would have said of opening it for writing, too.
  std::error_code error;
  CreateRealOutput(JoinPath(dir.path().string(), "read-only.pdb"), ExistingEntry::Replace, error);
  EXPECT_EQ(error, std::errc::permission_denied);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"folder.pdb", "read-only.pdb"}));
  EXPECT_TRUE(fs::is_empty(dir / "folder.pdb"));
  fs::permissions(dir / "read-only.pdb", fs::perms::owner_all);
}

}  // namespace
}  // namespace tolvane::disk
