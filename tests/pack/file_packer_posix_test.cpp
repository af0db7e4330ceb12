// Packing against the real POSIX disk: names in UTF-8, links, devices, modes, limits.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "pack/file_packer.h"
#include "tests/pack/expected_image.h"
#include "tests/test_files.h"

namespace tolvane::pack {
namespace {

namespace fs = std::filesystem;
using test_files::Names;
using test_files::Pattern;
using test_files::Read;
using test_files::TempDir;
using test_files::Write;

constexpr std::uint32_t kPalmTime = 0xE179A180;

PackOptions Into(const fs::path& dir) {
  PackOptions options;
  options.output_directory = dir.string();
  options.clock = [] { return std::int64_t{1700000000}; };
  return options;
}

TEST(FilePackerPosixTest, Utf8NamesBecomeWindows1252InTheNameFieldOnly) {
  struct Case {
    std::string file_name;
    std::string name_field;
  };
  std::string twenty_e_acute;
  for (int i = 0; i < 20; ++i) {
    twenty_e_acute += "\xC3\xA9";
  }
  const Case cases[] = {
      {"Carte \xC3\xA9t\xC3\xA9.gif", "Carte \xE9t\xE9.gif"},
      // 44 bytes of UTF-8, 24 of Windows-1252: the whole name fits.
      {twenty_e_acute + ".gif", std::string(20, '\xE9') + ".gif"},
      // Cut after conversion, never inside a character.
      {std::string(30, 'a') + "\xC3\xA9\xC3\xA9.inf", std::string(30, 'a') + "\xE9"},
      {"\xE5\x9C\xB0\xE5\x9B\xB3.gif", "__.gif"},
      {"carte\xFF.gif", "carte\xFF.gif"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    Write(dir / c.file_name, Pattern(4097));
    ASSERT_EQ(PackFile((dir / c.file_name).string(), Into(dir.path())).result, PackResult::Packed);
    EXPECT_TRUE(Read(dir / (c.file_name + ".pdb")) ==
                expected::Image(c.name_field, kPalmTime, Pattern(4097)))
        << c.file_name;
  }
}

// A really full disk: a small tmpfs of the test's own, where root may mount one.
TEST(FilePackerPosixTest, AFullDiskFailsAndLeavesNothing) {
  TempDir dir;
  fs::create_directory(dir / "small");
  if (geteuid() != 0 ||
      std::system(("mount -t tmpfs -o size=64k tmpfs " + (dir / "small").string() + " 2>/dev/null")
                      .c_str()) != 0) {
    GTEST_SKIP() << "mounting a small tmpfs is not permitted here: no full-disk case";
  }
  Write(dir / "carte.gif", Pattern(300000));
  Write(dir / "small" / "carte.gif.pdb", Pattern(10));
  const auto outcome = PackFile((dir / "carte.gif").string(), Into(dir / "small"));
  EXPECT_EQ(outcome.result, PackResult::OutputWriteFailed);
  EXPECT_EQ(outcome.error, std::error_code(ENOSPC, std::system_category()));
  EXPECT_EQ(Names(dir / "small"), std::vector<std::string>{"carte.gif.pdb"});
  EXPECT_EQ(Read(dir / "small" / "carte.gif.pdb"), Pattern(10));
  std::system(("umount " + (dir / "small").string()).c_str());
}

TEST(FilePackerPosixTest, AFileSizeLimitFailsAndLeavesNothing) {
  TempDir dir;
  Write(dir / "carte.gif", Pattern(300000));
  // The limit holds for the whole process: set it in a child.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const auto outcome = PackFile((dir / "carte.gif").string(), Into(dir.path()));
    const bool as_expected =
        outcome.result == PackResult::OutputWriteFailed && outcome.error.value() == EFBIG;
    _exit(as_expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"carte.gif"});
}

// The entry at the image's name is replaced; what it leads to is never written.
TEST(FilePackerPosixTest, ReplacesTheEntryNeverWhatItLeadsTo) {
  TempDir dir, elsewhere;
  Write(dir / "carte.gif", Pattern(5));
  Write(elsewhere / "old.pdb", Pattern(100));
  const auto image = expected::Image("carte.gif", kPalmTime, Pattern(5));
  const std::function<void()> arrangements[] = {
      [&] { fs::create_symlink(elsewhere / "old.pdb", dir / "carte.gif.pdb"); },
      [&] { fs::create_symlink("carte.gif", dir / "carte.gif.pdb"); },
      [&] { fs::create_hard_link(dir / "carte.gif", dir / "carte.gif.pdb"); },
      [&] { fs::create_hard_link(elsewhere / "old.pdb", dir / "carte.gif.pdb"); },
  };
  for (const auto& arrange : arrangements) {
    arrange();
    ASSERT_EQ(PackFile((dir / "carte.gif").string(), Into(dir.path())).result, PackResult::Packed);
    EXPECT_FALSE(fs::is_symlink(dir / "carte.gif.pdb"));
    EXPECT_EQ(fs::hard_link_count(dir / "carte.gif.pdb"), 1u);
    EXPECT_TRUE(Read(dir / "carte.gif.pdb") == image);
    EXPECT_EQ(Read(dir / "carte.gif"), Pattern(5));
    EXPECT_EQ(Read(elsewhere / "old.pdb"), Pattern(100));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"carte.gif", "carte.gif.pdb"}));
    EXPECT_EQ(Names(elsewhere.path()), std::vector<std::string>{"old.pdb"});
    fs::remove(dir / "carte.gif.pdb");
  }
}

// A replaced image of this user's own passes on its group, and its mode as far as the new image's
// own bits (the source's, less the umask) allow: it narrows them, never widens them.
TEST(FilePackerPosixTest, AReplacedImageOfOursNarrowsTheModeAndKeepsItsGroup) {
  struct Case {
    mode_t old_image, source, image;
  };
  const Case cases[] = {
      {0640, 0644, 0640},  // kept private
      {0666, 0600, 0600},  // a private map stays private, however open the old image was
      {0664, 0644, 0644},  // the umask's 022 takes the group's write bit
      {0755, 0755, 0644},  // never an execute bit
  };
  const mode_t previous_mask = umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::oct << "old " << c.old_image << ", source " << c.source);
    TempDir dir;
    Write(dir / "carte.gif", Pattern(5));
    ASSERT_EQ(chmod((dir / "carte.gif").c_str(), c.source), 0);
    Write(dir / "carte.gif.pdb", Pattern(100));
    ASSERT_EQ(chmod((dir / "carte.gif.pdb").c_str(), c.old_image), 0);
    const bool root = geteuid() == 0;
    if (root) {  // root may give its own file any group
      ASSERT_EQ(chown((dir / "carte.gif.pdb").c_str(), 0, 65534), 0);
    }
    ASSERT_EQ(PackFile((dir / "carte.gif").string(), Into(dir.path())).result, PackResult::Packed);
    struct stat st;
    ASSERT_EQ(stat((dir / "carte.gif.pdb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.image);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_gid, root ? 65534u : getegid());
    EXPECT_TRUE(Read(dir / "carte.gif.pdb") == expected::Image("carte.gif", kPalmTime, Pattern(5)));
  }
  umask(previous_mask);
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The umask for as long as the object lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(umask(mask)) {}
  ~Umask() { umask(previous_); }

 private:
  mode_t previous_;
};

// cp's rule: the image has its source's read and write bits, as far as the umask allows.
TEST(FilePackerPosixTest, ANewImageIsNoMoreReadableThanItsSource) {
  struct Case {
    mode_t source, mask, image;
  };
  const Case cases[] = {
      {0600, 022, 0600}, {0644, 022, 0644}, {0666, 022, 0644}, {0666, 002, 0664},
      {0640, 077, 0600}, {0400, 022, 0400}, {0755, 022, 0644},  // never an execute bit
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "source " << c.source << ", umask " << c.mask);
    const Umask mask(c.mask);
    Write(dir / "carte.gif", Pattern(5));
    ASSERT_EQ(chmod((dir / "carte.gif").c_str(), c.source), 0);
    ASSERT_EQ(PackFile((dir / "carte.gif").string(), Into(dir.path())).result, PackResult::Packed);
    EXPECT_EQ(ModeOf(dir / "carte.gif.pdb"), c.image);
    fs::remove(dir / "carte.gif");
    fs::remove(dir / "carte.gif.pdb");
  }
}

// A user of this machine made for a test, and removed after it.
class TemporaryUser {
 public:
  TemporaryUser() : name_("tolvane-t" + std::to_string(getpid())) {
    const std::string add = "useradd -M -N -s /usr/sbin/nologin " + name_ + " 2>/dev/null";
    if (geteuid() == 0 && std::system(add.c_str()) == 0) {
      if (const passwd* user = getpwnam(name_.c_str())) {
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
      }
    }
  }
  ~TemporaryUser() {
    if (uid_) {
      std::system(("userdel " + name_ + " 2>/dev/null").c_str());
    }
  }
  bool made() const { return uid_.has_value(); }
  uid_t uid() const { return *uid_; }
  gid_t gid() const { return gid_; }

  // Runs `act` in a child process as this user, with no umask.
  bool Do(const std::function<bool()>& act) const {
    const pid_t child = fork();
    if (child == 0) {
      const bool done = setgroups(0, nullptr) == 0 && setresgid(gid_, gid_, gid_) == 0 &&
                        setresuid(*uid_, *uid_, *uid_) == 0 && (umask(0), act());
      _exit(done ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  std::string name_;
  std::optional<uid_t> uid_;
  gid_t gid_ = 0;
};

// In a folder where others may make entries (a shared group folder, /tmp, a plain one open to
// all), whoever made the one at the image's name must get neither the image nor a say in who may
// read it: an entry not this user's own passes on nothing.
TEST(FilePackerPosixTest, AnEntryPlantedByAnotherUserGetsNothingOfTheImage) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to make a user and plant entries as that user";
  }
  const TemporaryUser other;
  if (!other.made()) {
    GTEST_SKIP() << "useradd could not make a user here";
  }
  const auto plant_file = [](const fs::path& at) {
    const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    return fd >= 0 && write(fd, "planted", 7) == 7 && close(fd) == 0;
  };
  struct Case {
    const char* what;
    mode_t folder;
    std::function<bool(const fs::path& dir)> plant;  // as the other user
  };
  const Case cases[] = {
      {"a file, in a sticky folder", 01777,
       [&](const fs::path& dir) { return plant_file(dir / "carte.gif.pdb"); }},
      {"a file, in a setgid folder of the other user's group", 02777,
       [&](const fs::path& dir) { return plant_file(dir / "carte.gif.pdb"); }},
      {"a file, in a folder that is neither", 0777,
       [&](const fs::path& dir) { return plant_file(dir / "carte.gif.pdb"); }},
      {"a hard link to a file of that user's", 01777,
       [&](const fs::path& dir) {
         return plant_file(dir / "theirs") &&
                link((dir / "theirs").c_str(), (dir / "carte.gif.pdb").c_str()) == 0;
       }},
      {"a hard link, in a folder that is not sticky", 0777,
       [&](const fs::path& dir) {
         return plant_file(dir / "theirs") &&
                link((dir / "theirs").c_str(), (dir / "carte.gif.pdb").c_str()) == 0;
       }},
  };
  const Umask mask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    const fs::path dir = top / "shared";
    fs::create_directory(dir);
    const bool setgid = c.folder & S_ISGID;
    if (setgid) {
      ASSERT_EQ(chown(dir.c_str(), 0, other.gid()), 0);
    }
    ASSERT_EQ(chmod(dir.c_str(), c.folder), 0);
    Write(top / "carte.gif", Pattern(5));
    ASSERT_EQ(chmod((top / "carte.gif").c_str(), 0600), 0);
    ASSERT_TRUE(other.Do([&] { return c.plant(dir); }));

    ASSERT_EQ(PackFile((top / "carte.gif").string(), Into(dir)).result, PackResult::Packed);
    struct stat st {};
    ASSERT_EQ(lstat((dir / "carte.gif.pdb").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_uid, geteuid());
    // The folder's group, where the folder gives its own, as for any new file.
    EXPECT_EQ(st.st_gid, setgid ? other.gid() : getegid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);  // the source's, as for a new image
    EXPECT_TRUE(Read(dir / "carte.gif.pdb") == expected::Image("carte.gif", kPalmTime, Pattern(5)));
    if (fs::exists(dir / "theirs")) {
      EXPECT_EQ(fs::hard_link_count(dir / "theirs"), 1u);
      EXPECT_EQ(Read(dir / "theirs"),
                std::vector<std::uint8_t>({'p', 'l', 'a', 'n', 't', 'e', 'd'}));
    }
  }
}

TEST(FilePackerPosixTest, SizeLimitOfTheRecordCount) {
  TempDir dir;
  // Sparse files: the largest source an image holds, and one byte more.
  std::ofstream(dir / "max.gif").put('\0');
  std::ofstream(dir / "over.gif").put('\0');
  fs::resize_file(dir / "max.gif", 268431359);
  fs::resize_file(dir / "over.gif", 268431360);

  const auto refused = PackFile((dir / "over.gif").string(), Into(dir.path()));
  EXPECT_EQ(refused.result, PackResult::SourceTooLarge);
  EXPECT_FALSE(fs::exists(dir / "over.gif.pdb"));

  ASSERT_EQ(PackFile((dir / "max.gif").string(), Into(dir.path())).result, PackResult::Packed);
  const auto image_path = dir / "max.gif.pdb";
  EXPECT_EQ(fs::file_size(image_path), 80u + 16u * 65535u + 268431359u);
  std::ifstream image(image_path, std::ios::binary);
  auto bytes_at = [&](std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    image.seekg(static_cast<std::streamoff>(offset));
    image.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    return bytes;
  };
  EXPECT_EQ(bytes_at(76, 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));
  // Last entry: block 65534 at 80 + 8 * 65535 + 4104 * 65534 = 0x100FE038, ID 41 + 65534.
  EXPECT_EQ(bytes_at(78 + 8 * 65534, 8),
            (std::vector<std::uint8_t>{0x10, 0x0F, 0xE0, 0x38, 0x40, 0x01, 0x00, 0x27}));
  EXPECT_EQ(bytes_at(0x100FE038, 8),
            (std::vector<std::uint8_t>{'D', 'B', 'L', 'K', 0x00, 0x00, 0x0F, 0xFF}));
}

TEST(FilePackerPosixTest, RefusesWhatIsNotAFileWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.gif").c_str(), 0600), 0);
  EXPECT_EQ(PackFile((dir / "pipe.gif").string(), Into(dir.path())).result,
            PackResult::SourceNotOpened);
  EXPECT_EQ(PackFile("/dev/null", Into(dir.path())).result, PackResult::SourceNotOpened);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"pipe.gif"});
}

TEST(FilePackerPosixTest, RefusesAnImageNameOver255Bytes) {
  TempDir dir;
  const std::string name(252, 'n');  // a valid name; with ".pdb" it is 256 bytes
  Write(dir / name, Pattern(3));
  const auto refused = PackFile((dir / name).string(), Into(dir.path()));
  EXPECT_EQ(refused.result, PackResult::OutputNameTooLong);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
}

// A map deep in folders, packed as the dialog packs it: its absolute path, into the working
// directory, which is the map's folder. Only the path's own limit, PATH_MAX, stands in the way.
TEST(FilePackerPosixTest, PacksAFileWhosePathIsLongerThanAName) {
  TempDir dir;
  fs::path deep = dir.path();
  while (deep.string().size() < 300) {
    deep /= std::string(60, 'd');
  }
  fs::create_directories(deep);
  Write(deep / "Nord.gif", Pattern(5000));
  ASSERT_GT((deep / "Nord.gif").string().size(), 300u);
  test_files::WorkingDirectory cd(deep);
  EXPECT_EQ(PackFile((deep / "Nord.gif").string()), PackResult::Packed);
  EXPECT_EQ(fs::file_size(deep / "Nord.gif.pdb"), 80u + 16 * 2 + 5000);
}

}  // namespace
}  // namespace tolvane::pack
