// Runs the real tolvane against each fault a user's disk or files can throw at it, checks the exit
// status, the message and that nothing was left behind or damaged, and keeps the table of these
// cases in docs/reliability.md true.

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "pack/file_packer.h"
#include "tests/pack/expected_image.h"
#include "tests/test_files.h"

namespace tolvane::pack {

namespace {

namespace fs = std::filesystem;
using test_files::Pattern;
using test_files::TempDir;
using test_files::Write;

const std::string kLong255 = std::string(251, 'n') + ".gif";  // its image name has 259
const std::string kLong251 = std::string(247, 'n') + ".gif";  // its image name has 255

struct FaultCase {
  std::string fault = {};              // what goes wrong, for the table
  std::vector<std::string> args = {};  // after "tolvane"
  std::function<void(const fs::path&)> arrange = [](const fs::path&) {};
  std::map<std::string, std::string> env = {};
  std::optional<rlim_t> file_size_limit = {};
  bool unprivileged = false;  // as an ordinary user, so that permissions hold even for root
  int status = 0;
  std::string message = {};                 // all of standard error
  std::vector<std::string> new_files = {};  // what may appear or change, relative to the folder
  std::vector<std::string> changed_by_fault = {};  // what the fault itself changes
  std::string small_disk = {};  // a folder to mount a 64 KiB tmpfs on, before `arrange`
  // Killed: the run may leave one hidden file, which the next run of the same command, with no
  // fault, removes; `new_files` are that run's.
  bool rerun = false;
};

constexpr std::size_t kLarge = 4 << 20;  // copied in several reads, so a signal comes mid-copy

// A case in which the program gets `signal_number` part way through writing the image.
FaultCase SignalCase(const std::string& command, int signal_number, const char* signal_name,
                     bool tmpfile) {
  FaultCase c{
      .fault = std::string(signal_name) +
               (command == "pack" ? " while the image is written" : " while the file is written") +
               (tmpfile ? "" : " (no O_TMPFILE: a hidden name)"),
      .args = {command, command == "pack" ? "Nord.gif" : "Nord.gif.pdb"},
      .env = {{"TOLVANE_FAULT", "signal"},
              {"TOLVANE_FAULT_SIGNAL", std::to_string(signal_number)},
              {"TOLVANE_FAULT_PATH", command == "pack" ? "Nord.gif" : "Nord.gif.pdb"}},
      .status = 128 + signal_number};
  // An interrupt lets the run stop and say what it kept; any other signal ends it at once.
  if (signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP) {
    c.message = command == "pack"
                    ? "tolvane: interrupted: 0 images in place; 1 file not packed: 'Nord.gif'\n"
                    : "tolvane: interrupted: 0 files in place; 1 image not unpacked: "
                      "'Nord.gif.pdb'\n";
  }
  if (!tmpfile) {
    c.env["TOLVANE_NO_TMPFILE"] = "1";
  }
  return c;
}

void Source(const fs::path& dir, const std::string& name = "Nord.gif", std::size_t size = 9000) {
  Write(dir / name, Pattern(size));
}

// Bytes of `size` unlike Pattern's, for a file that takes another's place.
std::vector<std::uint8_t> Other(std::size_t size) {
  auto bytes = Pattern(size);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(~byte);
  }
  return bytes;
}

// The image of a file holding `bytes` (Pattern(size) when none are given).
void Image(const fs::path& dir, const std::string& image_name = "Nord.gif.pdb",
           std::size_t size = 9000, std::vector<std::uint8_t> bytes = {});

std::vector<FaultCase> PackCases() {
  std::vector<FaultCase> cases = {
      {.fault = "nothing (an ordinary map)",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d); },
       .status = 0,
       .new_files = {"Nord.gif.pdb"}},
      {.fault = "an existing image is replaced",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d), Write(d / "Nord.gif.pdb", Pattern(3)); },
       .status = 0,
       .new_files = {"Nord.gif.pdb"}},
      {.fault = "no such file",
       .args = {"pack", "Sud.gif"},
       .status = 1,
       .message = "tolvane: Sud.gif: cannot open the file: No such file or directory\n"},
      {.fault = "an empty name",
       .args = {"pack", ""},
       .arrange = [](auto& d) { Source(d); },
       .status = 1,
       .message = "tolvane: '': empty file name\n"},
      {.fault = "a folder instead of a file",
       .args = {"pack", "cartes"},
       .arrange = [](auto& d) { fs::create_directory(d / "cartes"); },
       .status = 1,
       .message = "tolvane: cartes: a folder, not a file\n"},
      // Another user's folder: root's, of mode 0700, entered as nobody; one's own of mode 0
      // where the test is no root.
      {.fault = "the file is in a folder the user may not enter",
       .args = {"pack", "priv/Nord.gif"},
       .arrange =
           [](auto& d) {
             fs::create_directory(d / "priv");
             Source(d / "priv");
             fs::permissions(d / "priv", fs::perms(geteuid() == 0 ? 0700 : 0));
           },
       .unprivileged = true,
       .status = 1,
       .message = "tolvane: priv/Nord.gif: cannot open the file: Permission denied\n"},
      {.fault = "a symbolic link loop at the file's path",
       .args = {"pack", "boucle.gif"},
       .arrange = [](auto& d) { fs::create_symlink("boucle.gif", d / "boucle.gif"); },
       .status = 1,
       .message = "tolvane: boucle.gif: cannot open the file: Too many levels of symbolic links\n"},
      {.fault = "a symbolic link loop for the file's folder",
       .args = {"pack", "boucle/Nord.gif"},
       .arrange = [](auto& d) { fs::create_symlink("boucle", d / "boucle"); },
       .status = 1,
       .message =
           "tolvane: boucle/Nord.gif: cannot open the file: Too many levels of symbolic links\n"},
      {.fault = "the image's name is a link to /dev/full (the link is replaced)",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d), fs::create_symlink("/dev/full", d / "Nord.gif.pdb"); },
       .status = 0,
       .new_files = {"Nord.gif.pdb"}},
      {.fault = "the image's name is a named pipe (it is replaced)",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d), mkfifo((d / "Nord.gif.pdb").c_str(), 0644); },
       .status = 0,
       .new_files = {"Nord.gif.pdb"}},
      {.fault = "a folder has the image's name",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d), fs::create_directory(d / "Nord.gif.pdb"); },
       .status = 1,
       .message = "tolvane: Nord.gif: cannot create the image 'Nord.gif.pdb': a folder of that "
                  "name is in the "
                  "way\n"},
      {.fault = "the existing image is read-only",
       .args = {"pack", "Nord.gif"},
       .arrange =
           [](auto& d) {
             Source(d), Write(d / "Nord.gif.pdb", Pattern(7));
             fs::permissions(d / "Nord.gif.pdb", fs::perms(0444));
           },
       .unprivileged = true,
       .status = 1,
       .message = "tolvane: Nord.gif: cannot create the image 'Nord.gif.pdb': Permission denied\n"},
      // Root may write any file, but a file with no write bit at all is kept from it too.
      {.fault = "the existing image has no write bit (0444), for root too",
       .args = {"pack", "Nord.gif"},
       .arrange =
           [](auto& d) {
             Source(d), Write(d / "Nord.gif.pdb", Pattern(7));
             fs::permissions(d / "Nord.gif.pdb", fs::perms(0444));
           },
       .status = 1,
       .message = "tolvane: Nord.gif: cannot create the image 'Nord.gif.pdb': Permission denied\n"},
      {.fault = "disk full (a 64 KiB file system)",
       .args = {"pack", "-C", "plein", "Nord.gif"},
       .arrange =
           [](auto& d) {
             Source(d, "Nord.gif", 300000), Write(d / "plein/Nord.gif.pdb", Pattern(7));
           },
       .status = 1,
       .message = "tolvane: Nord.gif: cannot write the image 'plein/Nord.gif.pdb': No space left "
                  "on device\n",
       .new_files = {},
       .small_disk = "plein"},
      {.fault = "file-size limit (ulimit -f 64)",
       .args = {"pack", "Nord.gif"},
       .arrange =
           [](auto& d) { Source(d, "Nord.gif", 300000), Write(d / "Nord.gif.pdb", Pattern(7)); },
       .file_size_limit = 65536,
       .status = 1,
       .message = "tolvane: Nord.gif: cannot write the image 'Nord.gif.pdb': File too large\n"},
      {.fault = "the source shrinks while it is read",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d), Write(d / "Nord.gif.pdb", Pattern(7)); },
       .env = {{"TOLVANE_FAULT", "shrink"}, {"TOLVANE_FAULT_PATH", "Nord.gif"}},
       .status = 1,
       .message =
           "tolvane: Nord.gif: the file changed while it was packed: the file shrank while it was "
           "being read\n",
       .new_files = {},
       .changed_by_fault = {"Nord.gif"}},
      {.fault = "the source grows while it is read",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d); },
       .env = {{"TOLVANE_FAULT", "grow"}, {"TOLVANE_FAULT_PATH", "Nord.gif"}},
       .status = 1,
       .message =
           "tolvane: Nord.gif: the file changed while it was packed: the file grew while it was "
           "being read\n",
       .new_files = {},
       .changed_by_fault = {"Nord.gif"}},
      // Read to its end at the size it had, its image would mix the old bytes with the new.
      {.fault = "the source is rewritten at its own size while it is read (as `cp B.bin "
                "Nord.gif` does)",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d, "Nord.gif", kLarge), Write(d / "B.bin", Other(kLarge)); },
       .env = {{"TOLVANE_FAULT", "rewrite-truncate"},
               {"TOLVANE_FAULT_PATH", "Nord.gif"},
               {"TOLVANE_FAULT_WITH", "B.bin"}},
       .status = 1,
       .message = "tolvane: Nord.gif: the file changed while it was packed: the file was written "
                  "to while it was being read\n",
       .new_files = {},
       .changed_by_fault = {"Nord.gif"}},
      {.fault = "the source is written over while it is read (as `dd conv=notrunc` does)",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d, "Nord.gif", kLarge), Write(d / "B.bin", Other(kLarge)); },
       .env = {{"TOLVANE_FAULT", "rewrite-in-place"},
               {"TOLVANE_FAULT_PATH", "Nord.gif"},
               {"TOLVANE_FAULT_WITH", "B.bin"}},
       .status = 1,
       .message = "tolvane: Nord.gif: the file changed while it was packed: the file was written "
                  "to while it was being read\n",
       .new_files = {},
       .changed_by_fault = {"Nord.gif"}},
      // Its bytes are whole, but nothing tells a removal from a writer that put the times back.
      {.fault = "the source is deleted once opened",
       .args = {"pack", "Nord.gif"},
       .arrange = [](auto& d) { Source(d); },
       .env = {{"TOLVANE_FAULT", "delete"}, {"TOLVANE_FAULT_PATH", "Nord.gif"}},
       .status = 1,
       .message = "tolvane: Nord.gif: the file changed while it was packed: the file was moved, "
                  "removed, or had its permissions or times set while it was being read\n",
       .new_files = {},
       .changed_by_fault = {"Nord.gif"}},
      {.fault = "the source's folder cannot be listed",
       .args = {"pack", "-C", "out", "cartes/Nord.gif"},
       .arrange =
           [](auto& d) {
             fs::create_directories(d / "cartes");
             fs::create_directories(d / "out");
             Source(d / "cartes");
             fs::permissions(d / "cartes", fs::perms(0311));
             fs::permissions(d / "out", fs::perms(0777));
           },
       .unprivileged = true,
       .status = 0,
       .new_files = {"out/Nord.gif.pdb"}},
      // Images are written there, but those already there cannot be seen: the run says so.
      {.fault = "a read error while the output folder is listed",
       .args = {"pack", "-C", "out", "Nord.gif"},
       .arrange = [](auto& d) { fs::create_directories(d / "out"), Source(d); },
       .env = {{"TOLVANE_FAULT", "list-eio"}, {"TOLVANE_FAULT_PATH", "out"}},
       .status = 0,
       .message = "tolvane: warning: 'out': cannot list the folder, so the images already in it "
                  "were not checked for shared handheld names: Input/output error\n",
       .new_files = {"out/Nord.gif.pdb"}},
      {.fault = "the output folder is read-only",
       .args = {"pack", "-C", "lecture", "Nord.gif"},
       .arrange =
           [](auto& d) {
             Source(d);
             fs::create_directories(d / "lecture");
             fs::permissions(d / "lecture", fs::perms(0555));
           },
       .unprivileged = true,
       .status = 1,
       .message = "tolvane: lecture: cannot write images into this folder: Permission denied\n"},
      {.fault = "the output folder does not exist",
       .args = {"pack", "-C", "nowhere", "Nord.gif", "Sud.gif"},
       .arrange = [](auto& d) { Source(d); },
       .status = 1,
       .message =
           "tolvane: nowhere: cannot write images into this folder: No such file or directory\n"},
      {.fault = "a name with spaces and quotes",
       .args = {"pack", "l'ile \"du nord\".gif"},
       .arrange = [](auto& d) { Source(d, "l'ile \"du nord\".gif"); },
       .status = 0,
       .new_files = {"l'ile \"du nord\".gif.pdb"}},
      {.fault = "a name with a leading dash",
       .args = {"pack", "--", "-carte.gif"},
       .arrange = [](auto& d) { Source(d, "-carte.gif"); },
       .status = 0,
       .new_files = {"-carte.gif.pdb"}},
      {.fault = "a name with a newline",
       .args = {"pack", "nord\nsud.gif", "absent\n.gif"},
       .arrange = [](auto& d) { Source(d, "nord\nsud.gif"); },
       .status = 1,
       .message = "tolvane: absent\\n.gif: cannot open the file: No such file or directory\n",
       .new_files = {"nord\nsud.gif.pdb"}},
      {.fault = "a name with wildcard characters",
       .args = {"pack", "*.gif", "?.gif"},
       .arrange = [](auto& d) { Source(d, "*.gif"), Source(d, "a.gif"); },
       .status = 1,
       .message = "tolvane: ?.gif: cannot open the file: No such file or directory\n",
       .new_files = {"*.gif.pdb"}},
      {.fault = "a name of 251 characters",
       .args = {"pack", kLong251},
       .arrange = [](auto& d) { Source(d, kLong251); },
       .status = 0,
       .new_files = {kLong251 + ".pdb"}},
      {.fault = "a name of 255 characters",
       .args = {"pack", kLong255},
       .arrange = [](auto& d) { Source(d, kLong255); },
       .status = 1,
       .message =
           "tolvane: " + kLong255 +
           ": name too long for an image: the image's name would be longer than 255 characters\n"},
      // Repeated slashes make a long path to a file at hand: ./Nord.gif.
      {.fault = "a path of 4095 characters (PATH_MAX less its zero)",
       .args = {"pack", "." + std::string(4086, '/') + "Nord.gif"},
       .arrange = [](auto& d) { Source(d); },
       .status = 0,
       .new_files = {"Nord.gif.pdb"}},
      {.fault = "a path of 4096 characters",
       .args = {"pack", "." + std::string(4087, '/') + "Nord.gif"},
       .arrange = [](auto& d) { Source(d); },
       .status = 1,
       .message = "tolvane: ." + std::string(4087, '/') +
                  "Nord.gif: path too long: the path is longer than 4095 characters\n"},
      {.fault = "a name that is not UTF-8",
       .args = {"pack", "carte\xE9.gif"},
       .arrange = [](auto& d) { Source(d, "carte\xE9.gif"); },
       .status = 0,
       .new_files = {"carte\xE9.gif.pdb"}},
  };
  for (const auto& [number, name] : {std::pair{SIGINT, "SIGINT"},
                                     {SIGTERM, "SIGTERM"},
                                     {SIGHUP, "SIGHUP"},
                                     {SIGPIPE, "SIGPIPE"},
                                     {SIGQUIT, "SIGQUIT"}}) {
    cases.push_back(SignalCase("pack", number, name, false));
  }
  cases.push_back(SignalCase("pack", SIGTERM, "SIGTERM", true));
  cases.push_back({.fault = "SIGKILL at the rename that replaces the image",
                   .args = {"pack", "Nord.gif"},
                   .arrange = [](auto& d) { Source(d), Write(d / "Nord.gif.pdb", Pattern(7)); },
                   .env = {{"TOLVANE_FAULT", "kill-at-rename"}},
                   .status = 128 + SIGKILL,
                   .new_files = {"Nord.gif.pdb"},
                   .rerun = true});
  cases.push_back({.fault = "SIGKILL at the rename (no O_TMPFILE: a hidden name)",
                   .args = {"pack", "Nord.gif"},
                   .arrange = [](auto& d) { Source(d); },
                   .env = {{"TOLVANE_FAULT", "kill-at-rename"}, {"TOLVANE_NO_TMPFILE", "1"}},
                   .status = 128 + SIGKILL,
                   .new_files = {"Nord.gif.pdb"},
                   .rerun = true});
  // A named pipe swapped in for a file the moment before it is opened would make a blocking
  // open wait for a writer for ever.
  // An image that took its name is in place, whatever fails after; one that did not is not.
  const auto over_an_older_image = [](auto& d) {
    Source(d), Write(d / "Nord.gif.pdb", Pattern(7));
  };
  cases.push_back({.fault = "EIO as the image's data is synced",
                   .args = {"pack", "Nord.gif"},
                   .arrange = over_an_older_image,
                   .env = {{"TOLVANE_FAULT", "eio"}, {"TOLVANE_FAULT_AT", "data-sync"}},
                   .status = 1,
                   .message = "tolvane: Nord.gif: cannot write the image 'Nord.gif.pdb': "
                              "Input/output error\n"});
  cases.push_back({.fault = "EIO as the image takes its name",
                   .args = {"pack", "Nord.gif"},
                   .arrange = over_an_older_image,
                   .env = {{"TOLVANE_FAULT", "eio"}, {"TOLVANE_FAULT_AT", "name"}},
                   .status = 1,
                   .message = "tolvane: Nord.gif: cannot write the image 'Nord.gif.pdb': "
                              "Input/output error\n"});
  cases.push_back({.fault = "EIO as the folder is synced, once the images took their names",
                   .args = {"pack", "-v", "Nord.gif", "Sud.gif"},
                   .arrange = [](auto& d) { Source(d), Source(d, "Sud.gif"); },
                   .env = {{"TOLVANE_FAULT", "eio"}, {"TOLVANE_FAULT_AT", "folder-sync"}},
                   .status = 1,
                   .message = "tolvane: Nord.gif: the image is in place, but its folder could not "
                              "be synced: Input/output error\n"
                              "tolvane: Sud.gif: the image is in place, but its folder could not "
                              "be synced: Input/output error\n",
                   .new_files = {"Nord.gif.pdb", "Sud.gif.pdb"}});
  cases.push_back({.fault = "the file becomes a named pipe as it is opened",
                   .args = {"pack", "Nord.gif"},
                   .arrange = [](auto& d) { Source(d); },
                   .env = {{"TOLVANE_FAULT", "fifo"}, {"TOLVANE_FAULT_PATH", "Nord.gif"}},
                   .status = 1,
                   .message = "tolvane: Nord.gif: cannot open the file: not a regular file\n",
                   .changed_by_fault = {"Nord.gif"}});
  cases.push_back({.fault = "an image in the folder becomes a named pipe as its name is read",
                   .args = {"pack", "Nord.gif"},
                   .arrange = [](auto& d) { Source(d), Image(d, "Autre.gif.pdb"); },
                   .env = {{"TOLVANE_FAULT", "fifo"}, {"TOLVANE_FAULT_PATH", "Autre.gif.pdb"}},
                   .status = 0,
                   .new_files = {"Nord.gif.pdb"},
                   .changed_by_fault = {"Autre.gif.pdb"}});
  cases.push_back({.fault = "the image becomes a named pipe as it is opened",
                   .args = {"info", "Nord.gif.pdb"},
                   .arrange = [](auto& d) { Image(d); },
                   .env = {{"TOLVANE_FAULT", "fifo"}, {"TOLVANE_FAULT_PATH", "Nord.gif.pdb"}},
                   .status = 1,
                   .message = "tolvane: Nord.gif.pdb: not a regular file\n",
                   .changed_by_fault = {"Nord.gif.pdb"}});
  for (auto& c : cases) {
    if (c.env.count("TOLVANE_FAULT_SIGNAL")) {
      c.arrange = [](auto& d) {
        Source(d, "Nord.gif", kLarge), Write(d / "Nord.gif.pdb", Pattern(7));
      };
    }
  }
  return cases;
}

// An image of 9000 pattern bytes named `name`, made by packing a file of that name.
void Image(const fs::path& dir, const std::string& image_name, std::size_t size,
           std::vector<std::uint8_t> bytes) {
  const TempDir scratch;
  const test_files::WorkingDirectory cd(scratch.path());  // so that long names make short paths
  const std::string source_name =
      image_name.size() > 4 ? image_name.substr(0, image_name.size() - 4) : "x";
  Write(scratch / source_name, bytes.empty() ? Pattern(size) : bytes);
  PackOptions options;
  ASSERT_EQ(PackFile(source_name, options).result, PackResult::Packed);
  fs::copy_file(scratch / (source_name + ".pdb"), dir / image_name);
}

std::vector<FaultCase> UnpackCases() {
  const std::string long_image = std::string(251, 'n') + ".pdb";
  std::vector<FaultCase> cases = {
      {.fault = "nothing (an ordinary image)",
       .args = {"unpack", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d); },
       .status = 0,
       .new_files = {"Nord.gif"}},
      {.fault = "a folder instead of an image",
       .args = {"unpack", "cartes.pdb"},
       .arrange = [](auto& d) { fs::create_directory(d / "cartes.pdb"); },
       .status = 1,
       .message = "tolvane: cartes.pdb: a folder, not a file\n"},
      {.fault = "the file exists already",
       .args = {"unpack", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d), Write(d / "Nord.gif", Pattern(3)); },
       .status = 1,
       .message = "tolvane: Nord.gif.pdb: 'Nord.gif' already exists (--force replaces it, -n "
                  "leaves it)\n"},
      {.fault = "the file exists already, --force",
       .args = {"unpack", "--force", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d), Write(d / "Nord.gif", Pattern(3)); },
       .status = 0,
       .new_files = {"Nord.gif"}},
      {.fault = "the file is a link to /dev/full, --force",
       .args = {"unpack", "--force", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d), fs::create_symlink("/dev/full", d / "Nord.gif"); },
       .status = 0,
       .new_files = {"Nord.gif"}},
      {.fault = "a folder has the file's name, --force",
       .args = {"unpack", "--force", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d), fs::create_directory(d / "Nord.gif"); },
       .status = 1,
       .message =
           "tolvane: Nord.gif.pdb: cannot write 'Nord.gif': a folder of that name is in the way\n"},
      {.fault = "disk full (a 64 KiB file system)",
       .args = {"unpack", "-C", "plein", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d, "Nord.gif.pdb", 300000); },
       .status = 1,
       .message = "tolvane: Nord.gif.pdb: cannot write 'plein/Nord.gif': No space left on device\n",
       .new_files = {},
       .small_disk = "plein"},
      {.fault = "no such image",
       .args = {"unpack", "Sud.gif.pdb"},
       .status = 1,
       .message = "tolvane: Sud.gif.pdb: cannot open the image: No such file or directory\n"},
      {.fault = "a truncated image",
       .args = {"unpack", "Nord.gif.pdb"},
       .arrange =
           [](auto& d) {
             Image(d);
             fs::resize_file(d / "Nord.gif.pdb", 5000);
           },
       .status = 1,
       .message = "tolvane: Nord.gif.pdb: damaged: offset 4212: block 1's 4096 data bytes run past "
                  "the end "
                  "of the file, which has room for 784 (1 more: see 'tolvane info')\n"},
      {.fault = "not an image at all",
       .args = {"unpack", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Write(d / "Nord.gif.pdb", Pattern(300)); },
       .status = 1,
       .message = "tolvane: Nord.gif.pdb: not a Palm database\n"},
      {.fault = "file-size limit (ulimit -f 64)",
       .args = {"unpack", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d, "Nord.gif.pdb", 300000); },
       .file_size_limit = 65536,
       .status = 1,
       .message = "tolvane: Nord.gif.pdb: cannot write 'Nord.gif': File too large\n"},
      {.fault = "the image shrinks while it is read",
       .args = {"unpack", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d); },
       .env = {{"TOLVANE_FAULT", "shrink"}, {"TOLVANE_FAULT_PATH", "Nord.gif.pdb"}},
       .status = 1,
       .message =
           "tolvane: Nord.gif.pdb: read failed at offset 4564: the file shrank while it was read\n",
       .new_files = {},
       .changed_by_fault = {"Nord.gif.pdb"}},
      {.fault = "the image grows while it is read",
       .args = {"unpack", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d); },
       .env = {{"TOLVANE_FAULT", "grow"}, {"TOLVANE_FAULT_PATH", "Nord.gif.pdb"}},
       .status = 1,
       .message = "tolvane: Nord.gif.pdb: the image changed while it was unpacked: the file was "
                  "written to while it was being read\n",
       .new_files = {},
       .changed_by_fault = {"Nord.gif.pdb"}},
      // Another valid image of the same size: what was read of each would make a valid one.
      {.fault = "the image is rewritten at its own size while it is read (as `cp B.pdb "
                "Nord.gif.pdb` does)",
       .args = {"unpack", "Nord.gif.pdb"},
       .arrange =
           [](auto& d) {
             Image(d, "Nord.gif.pdb", kLarge);
             Image(d, "B.pdb", kLarge, Other(kLarge));
           },
       .env = {{"TOLVANE_FAULT", "rewrite-truncate"},
               {"TOLVANE_FAULT_PATH", "Nord.gif.pdb"},
               {"TOLVANE_FAULT_WITH", "B.pdb"}},
       .status = 1,
       .message = "tolvane: Nord.gif.pdb: the image changed while it was unpacked: the file was "
                  "written to while it was being read\n",
       .new_files = {},
       .changed_by_fault = {"Nord.gif.pdb"}},
      {.fault = "the image is deleted once opened",
       .args = {"unpack", "Nord.gif.pdb"},
       .arrange = [](auto& d) { Image(d); },
       .env = {{"TOLVANE_FAULT", "delete"}, {"TOLVANE_FAULT_PATH", "Nord.gif.pdb"}},
       .status = 1,
       .message = "tolvane: Nord.gif.pdb: the image changed while it was unpacked: the file was "
                  "moved, removed, or had its permissions or times set while it was being read\n",
       .new_files = {},
       .changed_by_fault = {"Nord.gif.pdb"}},
      {.fault = "the output folder is read-only",
       .args = {"unpack", "-C", "lecture", "Nord.gif.pdb"},
       .arrange =
           [](auto& d) {
             Image(d);
             fs::create_directories(d / "lecture");
             fs::permissions(d / "lecture", fs::perms(0555));
           },
       .unprivileged = true,
       .status = 1,
       .message = "tolvane: lecture: cannot write files into this folder: Permission denied\n"},
      {.fault = "a name with spaces and quotes",
       .args = {"unpack", "l'ile \"du nord\".gif.pdb"},
       .arrange = [](auto& d) { Image(d, "l'ile \"du nord\".gif.pdb"); },
       .status = 0,
       .new_files = {"l'ile \"du nord\".gif"}},
      {.fault = "a name with a leading dash",
       .args = {"unpack", "--", "-carte.gif.pdb"},
       .arrange = [](auto& d) { Image(d, "-carte.gif.pdb"); },
       .status = 0,
       .new_files = {"-carte.gif"}},
      {.fault = "a name with a newline",
       .args = {"unpack", "nord\nsud.gif.pdb"},
       .arrange = [](auto& d) { Image(d, "nord\nsud.gif.pdb"); },
       .status = 0,
       .new_files = {"nord\nsud.gif"}},
      {.fault = "a name with wildcard characters",
       .args = {"unpack", "*.gif.pdb"},
       .arrange = [](auto& d) { Image(d, "*.gif.pdb"), Image(d, "a.gif.pdb"); },
       .status = 0,
       .new_files = {"*.gif"}},
      {.fault = "an image name of 255 characters",
       .args = {"unpack", long_image},
       .arrange = [long_image](auto& d) { Image(d, long_image); },
       .status = 0,
       .new_files = {long_image.substr(0, 251)}},
      // The name is at fault, not the folder.
      {.fault = "an image name of 255 characters not ending in .pdb",
       .args = {"unpack", std::string(255, 'n')},
       .arrange = [](auto& d) { Image(d, std::string(255, 'n')); },
       .status = 1,
       .message = "tolvane: " + std::string(255, 'n') + ": cannot write '" + std::string(255, 'n') +
                  ".data': File name too long\n"},
      {.fault = "an empty name",
       .args = {"unpack", ""},
       .arrange = [](auto& d) { Image(d); },
       .status = 1,
       .message = "tolvane: '': empty file name\n"},
      {.fault = "a name not ending in .pdb",
       .args = {"unpack", "Nord"},
       .arrange = [](auto& d) { Image(d), fs::rename(d / "Nord.gif.pdb", d / "Nord"); },
       .status = 0,
       .new_files = {"Nord.data"}},
      {.fault = "a name that is not UTF-8",
       .args = {"unpack", "carte\xE9.gif.pdb"},
       .arrange = [](auto& d) { Image(d, "carte\xE9.gif.pdb"); },
       .status = 0,
       .new_files = {"carte\xE9.gif"}},
  };
  for (const bool tmpfile : {false, true}) {
    cases.push_back(SignalCase("unpack", SIGTERM, "SIGTERM", tmpfile));
    cases.back().arrange = [](auto& d) { Image(d, "Nord.gif.pdb", kLarge); };
  }
  cases.push_back({.fault = "SIGKILL at the rename that replaces the file, --force",
                   .args = {"unpack", "--force", "Nord.gif.pdb"},
                   .arrange = [](auto& d) { Image(d), Write(d / "Nord.gif", Pattern(3)); },
                   .env = {{"TOLVANE_FAULT", "kill-at-rename"}},
                   .status = 128 + SIGKILL,
                   .new_files = {"Nord.gif"},
                   .rerun = true});
  cases.push_back({.fault = "EIO as the file's data is synced, --force",
                   .args = {"unpack", "--force", "Nord.gif.pdb"},
                   .arrange = [](auto& d) { Image(d), Write(d / "Nord.gif", Pattern(3)); },
                   .env = {{"TOLVANE_FAULT", "eio"}, {"TOLVANE_FAULT_AT", "data-sync"}},
                   .status = 1,
                   .message = "tolvane: Nord.gif.pdb: cannot write 'Nord.gif': Input/output "
                              "error\n"});
  cases.push_back({.fault = "EIO as the folder is synced, once the file took its name, --force",
                   .args = {"unpack", "--force", "Nord.gif.pdb"},
                   .arrange = [](auto& d) { Image(d), Write(d / "Nord.gif", Pattern(3)); },
                   .env = {{"TOLVANE_FAULT", "eio"}, {"TOLVANE_FAULT_AT", "folder-sync"}},
                   .status = 1,
                   .message = "tolvane: Nord.gif.pdb: 'Nord.gif' is in place, but its folder "
                              "could not be synced: Input/output error\n",
                   .new_files = {"Nord.gif"}});
  cases.push_back({.fault = "the image becomes a named pipe as it is opened",
                   .args = {"unpack", "Nord.gif.pdb"},
                   .arrange = [](auto& d) { Image(d); },
                   .env = {{"TOLVANE_FAULT", "fifo"}, {"TOLVANE_FAULT_PATH", "Nord.gif.pdb"}},
                   .status = 1,
                   .message = "tolvane: Nord.gif.pdb: cannot open the image: not a regular file\n",
                   .changed_by_fault = {"Nord.gif.pdb"}});
  return cases;
}

// A 64 KiB tmpfs mounted on a new folder for as long as the object lives: a really full disk.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& dir) : dir_(dir) {
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms(0777));
    mounted_ = geteuid() == 0 && std::system(("mount -t tmpfs -o size=64k,mode=0777 tmpfs '" +
                                              dir.string() + "' 2>/dev/null")
                                                 .c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) {
      std::system(("umount '" + dir_.string() + "'").c_str());
    }
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

struct ProgramRun {
  int status;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ProgramRun RunTolvane(const fs::path& dir, const FaultCase& c) {
  const fs::path err_path = dir.parent_path() / (dir.filename().string() + ".err");
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen(err_path.c_str(), "w", stderr) ||
        !std::freopen("/dev/null", "w", stdout)) {
      _exit(126);
    }
    // A run that hangs (a blocking open of a pipe) ends with SIGALRM rather than never; a signal
    // that dumps core leaves no core file among those compared.
    alarm(30);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (c.unprivileged && geteuid() == 0) {
      const gid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
          setresuid(nobody, nobody, nobody) != 0) {
        _exit(126);
      }
    }
    if (c.file_size_limit) {
      const rlimit limit{*c.file_size_limit, *c.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!c.env.empty()) {
      setenv("LD_PRELOAD", TOLVANE_FAULT_SHIM, 1);
      for (const auto& [name, value] : c.env) {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv{const_cast<char*>(TOLVANE_EXE)};
    for (const auto& arg : c.args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(TOLVANE_EXE, argv.data());
    _exit(127);
  }
  int raw = 0;
  waitpid(child, &raw, 0);
  ProgramRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), Slurp(err_path)};
  fs::remove(err_path);
  return run;
}

// Every entry under `dir`, with what it holds: a digest of a file's bytes, a link's target.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (auto it =
           fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const auto relative = it->path().lexically_relative(dir).string();
    if (it->is_symlink()) {
      entries[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      const std::string bytes = Slurp(it->path());
      entries[relative] = std::to_string(bytes.size()) + " bytes, hash " +
                          std::to_string(std::hash<std::string>()(bytes));
    } else {
      entries[relative] = "<folder>";
    }
  }
  return entries;
}

// Gives every folder under `dir` its owner's read, write and search bits, and says which modes
// it changed.
std::vector<std::pair<fs::path, fs::perms>> OpenFolders(const fs::path& dir) {
  std::vector<std::pair<fs::path, fs::perms>> changed;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    // A link first: asking through one that loops would throw.
    if (!it->is_symlink() && it->is_directory()) {
      const fs::perms mode = it->status().permissions();
      if ((mode & fs::perms::owner_all) != fs::perms::owner_all) {
        changed.emplace_back(it->path(), mode);
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
      }
    }
  }
  return changed;
}

void RestoreFolders(const std::vector<std::pair<fs::path, fs::perms>>& modes) {
  for (auto it = modes.rbegin(); it != modes.rend(); ++it) {
    fs::permissions(it->first, it->second);
  }
}

// Control characters and bytes past ASCII as C escapes, the way the table shows them.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

// Runs of more than 20 equal characters shortened, so that long names fit in a cell.
std::string Shortened(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == text[i]) {
      ++run;
    }
    out += run > 20 ? std::string(3, text[i]) + "…(" + std::to_string(run) + " × " + text[i] + ")"
                    : text.substr(i, run);
    i += run;
  }
  return out;
}

// An argument as it would be typed at a shell prompt.
std::string Quoted(const std::string& arg) {
  if (arg.empty()) {
    return "''";
  }
  const std::string escaped = Escaped(arg);
  if (escaped != arg) {
    std::string quoted = "$'";
    for (char c : escaped) {
      quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
    }
    return quoted + "'";
  }
  if (arg.find_first_of(" '\"*?$`\\") == std::string::npos) {
    return arg;
  }
  if (arg.find('\'') == std::string::npos) {
    return "'" + arg + "'";
  }
  std::string quoted = "\"";
  for (char c : arg) {
    quoted += std::string(c == '"' || c == '\\' || c == '$' || c == '`' ? "\\" : "") + c;
  }
  return quoted + "\"";
}

std::string TableRow(const FaultCase& c) {
  std::string command = "`tolvane";
  for (const auto& arg : c.args) {
    command += " " + Quoted(arg);
  }
  command += "`";
  // Standard error, its lines one after the other in the cell.
  std::string message;
  std::istringstream lines(c.message);
  for (std::string line; std::getline(lines, line);) {
    message += (message.empty() ? "`" : " `") + Escaped(line) + "`";
  }
  if (message.empty()) {
    message = "none";
  }
  std::string left = c.changed_by_fault.empty() ? "nothing new; every file as it was"
                                                : "nothing new; every other file as it was";
  if (c.rerun) {
    left = "every file as it was and one hidden file, which the next run removes";
  } else if (!c.new_files.empty()) {
    left.clear();
    for (const auto& name : c.new_files) {
      left += (left.empty() ? "" : ", ") + ("`" + Escaped(name) + "`");
    }
    left += c.status == 0 ? ", complete" : " only";
  }
  return Shortened("| " + c.fault + " | " + command + " | " + std::to_string(c.status) + " | " +
                   message + " | " + left + " |\n");
}

constexpr const char* kTableStart = "<!-- fault table: made by tests/faults; do not edit -->\n";
constexpr const char* kTableEnd = "<!-- end of fault table -->\n";

std::vector<FaultCase> AllCases() {
  auto cases = PackCases();
  for (auto& c : UnpackCases()) {
    cases.push_back(std::move(c));
  }
  return cases;
}

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.args.front() << ": " << c.fault;
}

// Each row its own test: "pack_disk_full_a_64_KiB_file_system", its number where two would match.
std::string RowName(const testing::TestParamInfo<FaultCase>& row) {
  std::string name = row.param.args.front() + "_";
  for (const char c : row.param.fault) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      name += c;
    } else if (name.back() != '_') {
      name += '_';
    }
  }
  while (name.back() == '_') {
    name.pop_back();
  }
  const auto cases = AllCases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i != row.index && cases[i].args.front() == row.param.args.front() &&
        cases[i].fault == row.param.fault) {
      return name + "_" + std::to_string(row.index);
    }
  }
  return name;
}

class FaultTableTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTableTest, GivesItsResultItsMessageAndLeavesNothingBehind) {
  const FaultCase& c = GetParam();
  TempDir dir;
  fs::permissions(dir.path(), fs::perms(0777));
  std::optional<SmallDisk> small_disk;
  if (!c.small_disk.empty()) {
    small_disk.emplace(dir / c.small_disk);
    if (!small_disk->mounted()) {
      GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
    }
  }
  c.arrange(dir.path());
  // Taken with every folder listable, as the run leaves them, so that a folder the fault makes
  // unlistable (which even its owner cannot list without root) is still seen whole.
  const auto modes = OpenFolders(dir.path());
  const auto before = Snapshot(dir.path());
  RestoreFolders(modes);
  const ProgramRun run = RunTolvane(dir.path(), c);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.message);
  OpenFolders(dir.path());
  auto after = Snapshot(dir.path());
  if (c.rerun) {
    std::vector<std::string> hidden;
    for (const auto& [name, what] : after) {
      if (!before.count(name)) {
        hidden.push_back(name);
      }
    }
    EXPECT_EQ(hidden.size(), 1u) << "the killed run left no hidden file, or more than one";
    for (const auto& name : hidden) {
      EXPECT_TRUE(name.starts_with(".tolvane-") && name.ends_with(".tmp")) << name;
      after.erase(name);
    }
    EXPECT_EQ(after, before) << "the killed run changed files";
    FaultCase again = c;
    again.env.clear();
    const ProgramRun second = RunTolvane(dir.path(), again);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "");
    after = Snapshot(dir.path());
  }
  const auto pattern = Pattern(9000);
  for (const auto& name : c.new_files) {
    if (!after.count(name)) {
      ADD_FAILURE() << name << " is missing";  // the other new files are still checked
      continue;
    }
    const std::string bytes = Slurp(dir / name);
    if (c.args.front() == "pack") {
      // A complete image of the 9000-byte source, whatever name and date it was given.
      const std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
      EXPECT_TRUE(image ==
                  expected::Image(expected::NameOf(image), expected::DateOf(image), pattern))
          << name << " is not a complete image of its source (" << image.size() << " bytes)";
    } else {
      EXPECT_TRUE(bytes == std::string(pattern.begin(), pattern.end())) << name;
    }
    after.erase(name);
  }
  auto unchanged = before;
  for (const auto& name : c.new_files) {
    unchanged.erase(name);
  }
  for (const auto& name : c.changed_by_fault) {
    unchanged.erase(name);
    after.erase(name);
  }
  EXPECT_EQ(after, unchanged) << "files were left behind or changed";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTableTest, testing::ValuesIn(AllCases()), RowName);

// docs/reliability.md's table lists every row as it is.
TEST(FaultTableReadmeTest, ListsEveryRow) {
  std::string table =
      "| What goes wrong | Command | Exit | Message | Left behind |\n"
      "|---|---|---|---|---|\n";
  for (const auto& c : AllCases()) {
    table += TableRow(c);
  }
  const std::string readme = Slurp(TOLVANE_RELIABILITY_DOC);
  const auto start = readme.find(kTableStart);
  const auto end = readme.find(kTableEnd);
  ASSERT_NE(start, std::string::npos) << "docs/reliability.md has no fault table";
  ASSERT_NE(end, std::string::npos);
  const std::string current =
      readme.substr(start + std::strlen(kTableStart), end - start - std::strlen(kTableStart));
  if (current != table) {
    if (std::getenv("TOLVANE_UPDATE_FAULT_TABLE")) {
      std::ofstream(TOLVANE_RELIABILITY_DOC, std::ios::binary)
          << readme.substr(0, start + std::strlen(kTableStart)) << table << readme.substr(end);
    } else {
      ADD_FAILURE()
          << "The fault table in docs/reliability.md is out of date; rerun this test with "
             "TOLVANE_UPDATE_FAULT_TABLE=1 to rewrite it. It should read:\n"
          << table;
    }
  }
}

}  // namespace

}  // namespace tolvane::pack
