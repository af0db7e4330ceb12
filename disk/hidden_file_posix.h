#pragma once

// Hidden files of this process on POSIX systems: the table of names that every signal ending the
// process (SIGINT, SIGTERM, a crash's SIGSEGV...) removes before it ends it, and the sweep that
// removes what writers now gone (SIGKILL, a power cut) left in a folder.

#include <cstdint>

#include "disk/hidden_name.h"

namespace tolvane::disk {

// A hidden name in one folder, claimed before the name is made and released once it is gone, so
// that no moment between is uncovered.
class HiddenFileClaim {
 public:
  HiddenFileClaim() = default;
  ~HiddenFileClaim() { Release(); }
  HiddenFileClaim(const HiddenFileClaim&) = delete;
  HiddenFileClaim& operator=(const HiddenFileClaim&) = delete;

  // A fresh name in the folder open as `directory_fd`; false when every slot is taken.
  bool Claim(int directory_fd);
  void Release();
  bool Claimed() const { return slot_ >= 0; }
  const char* name() const { return name_; }

 private:
  int slot_ = -1;
  char name_[kHiddenNameSize] = {};
};

// Removes from the folder open as `directory_fd` the hidden files that IsLeftOver finds left
// over, in one listing of the folder.
void RemoveLeftoverHiddenFiles(int directory_fd);

}  // namespace tolvane::disk
