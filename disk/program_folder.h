#pragma once

// Where the running program's own files are: the catalogues of its texts, found from where the
// program is rather than where it was built for, so that a moved prefix and the build tree work.

#include <string>
#include <string_view>

namespace tolvane::disk {

// `relative` (for instance "share/locale") under the folder above the running program's
// (bin/..), when it is a folder; empty otherwise, and on a system where the programs carry no
// such files.
std::string FolderBesideProgram(std::string_view relative);

}  // namespace tolvane::disk
