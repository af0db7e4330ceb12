// tolvane: packs map files into Palm OS file-stream database images, and reads them back.

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "stream_db/file_system.h"

namespace {

constexpr const char* kUsage =
    "Usage: tolvane pack [-C DIR] [-v] FILE...\n"
    "       tolvane info [--json] IMAGE...\n"
    "       tolvane unpack [-C DIR] [--force] IMAGE...\n"
    "       tolvane --help | --version\n";

constexpr const char* kHelp =
    "Wraps map images (.gif) and calibration files (.inf), byte for byte, into Palm OS\n"
    "file-stream database images (FILE.pdb, type DATA, creator Qbtz), and reads them back.\n"
    "\n"
    "Commands:\n"
    "  pack FILE...      write FILE.pdb for each FILE, in the working directory\n"
    "    -C DIR          write the images into DIR instead\n"
    "    -v              name each image written\n"
    "  info IMAGE...     describe each image and check that it is valid\n"
    "    --json          one JSON object per image\n"
    "  unpack IMAGE...   write back the file each image carries\n"
    "    -C DIR          write into DIR instead of the working directory\n"
    "    --force         replace files that already exist\n"
    "\n"
    "Exit status: 0 when every file was handled, 1 when any failed, 2 on a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
  stream_db::IgnoreFileSizeLimitSignal();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  const std::string command = args.front();
  const std::span<const std::string> rest(args.data() + 1, args.size() - 1);
  if (command == "--help") {
    std::cout << kUsage << '\n' << kHelp;
    return kExitOk;
  }
  if (command == "--version") {
    std::cout << "tolvane (TolvaneDesktop) 1.0.0.1\n";
    return kExitOk;
  }
  if (command == "pack") {
    return RunPackCommand(rest, std::cout, std::cerr);
  }
  if (command == "info") {
    return RunInfoCommand(rest, std::cout, std::cerr);
  }
  if (command == "unpack") {
    return RunUnpackCommand(rest, std::cout, std::cerr);
  }
  std::cerr << "tolvane: unknown command '" << command << "'\n" << kUsage;
  return kExitUsage;
}
