// Looks, from another process, at the hidden file tolvane.exe is writing in a folder, as
// tests/win32/kill_safety_wine.sh needs: it must be hidden and marked for deletion, so that
// nothing can open it and it goes when the writer ends, however it ends.
//
//   hidden_file_probe FOLDER    exit 0 when the folder holds exactly one .tolvane-*.tmp file and
//                               it is hidden and delete-pending; 1 (saying why) otherwise
//   hidden_file_probe -n FOLDER exit 0 when it holds none

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const bool none = argc == 3 && std::strcmp(argv[1], "-n") == 0;
  if (argc != 2 && !none) {
    std::fprintf(stderr, "usage: hidden_file_probe [-n] FOLDER\n");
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
  int failures = 0;
  if (!(attributes[0] & FILE_ATTRIBUTE_HIDDEN)) {
    std::printf("%s is not hidden (attributes 0x%lx)\n", names[0].c_str(), attributes[0]);
    ++failures;
  }
  // Opened for nothing but its attributes, which no sharing mode forbids, a file marked for
  // deletion still refuses (STATUS_DELETE_PENDING, ERROR_ACCESS_DENIED); any other opens.
  HANDLE opened = ::CreateFileA((folder + "\\" + names[0]).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  if (opened != INVALID_HANDLE_VALUE) {
    FILE_STANDARD_INFO standard{};
    const bool asked =
        ::GetFileInformationByHandleEx(opened, FileStandardInfo, &standard, sizeof standard);
    if (!asked || !standard.DeletePending) {
      std::printf("%s is not marked for deletion\n", names[0].c_str());
      ++failures;
    }
    ::CloseHandle(opened);
  } else if (::GetLastError() != ERROR_ACCESS_DENIED) {
    std::printf("%s: opening it failed with error %lu\n", names[0].c_str(), ::GetLastError());
    ++failures;
  }
  if (failures == 0) {
    std::printf("%s: hidden, and marked for deletion\n", names[0].c_str());
  }
  return failures == 0 ? 0 : 1;
}
