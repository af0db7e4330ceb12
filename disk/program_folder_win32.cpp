// The Windows programs ship as their executables alone: nothing of theirs lies beside them.

#include "disk/program_folder.h"

namespace tolvane::disk {

std::string FolderBesideProgram(std::string_view) {
  return {};
}

}  // namespace tolvane::disk
