// The Windows programs ship as their executables alone: nothing of theirs lies beside them.

#include "disk/program_folder.h"

namespace stream_db {

std::string FolderBesideProgram(std::string_view) {
  return {};
}

}  // namespace stream_db
