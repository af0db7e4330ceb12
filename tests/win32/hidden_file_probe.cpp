// Looks, from another process, at the hidden file tolvane.exe is writing in a folder, as
// tests/win32/kill_safety_wine.sh needs.
//
//   hidden_file_probe FOLDER    exit 0 when the folder holds exactly one .tolvane-*.tmp file and
//                               it has the hidden attribute; 1 (saying why) otherwise
//   hidden_file_probe -n FOLDER exit 0 when it holds none
//   hidden_file_probe -s FILE   exit 0 when FILE is there and not hidden

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "-s") == 0) {
    const DWORD attributes = ::GetFileAttributesA(argv[2]);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_HIDDEN)) {
      std::printf("%s is missing or hidden (attributes 0x%lx)\n", argv[2], attributes);
      return 1;
    }
    return 0;
  }
  const bool none = argc == 3 && std::strcmp(argv[1], "-n") == 0;
  if (argc != 2 && !none) {
    std::fprintf(stderr, "usage: hidden_file_probe [-n] FOLDER | -s FILE\n");
    return 2;
  }
  const std::string folder = argv[argc - 1];
  std::vector<std::string> names;
  std::vector<DWORD> attributes;
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((folder + "\\.tolvane-*.tmp").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      names.push_back(found.cFileName);
      attributes.push_back(found.dwFileAttributes);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  if (none) {
    for (const auto& name : names) {
      std::printf("left behind: %s\n", name.c_str());
    }
    return names.empty() ? 0 : 1;
  }
  if (names.size() != 1) {
    std::printf("%zu hidden files, not 1\n", names.size());
    return 1;
  }
  if (!(attributes[0] & FILE_ATTRIBUTE_HIDDEN)) {
    std::printf("%s is not hidden (attributes 0x%lx)\n", names[0].c_str(), attributes[0]);
    return 1;
  }
  std::printf("%s: hidden\n", names[0].c_str());
  return 0;
}
