// Windows: English texts. The mingw-w64 toolchain the programs are built with has no gettext, and
// the programs ship without DLLs of their own; the dialog, which Windows users meet, is French
// already, and the command line speaks the English its documentation shows.

#include "format/translation.h"

namespace tolvane::format {

const char* Tr(const char* english) {
  return english;
}

const char* TrPlural(const char* one, const char* many, std::uint64_t count) {
  return count == 1 ? one : many;
}

void UseUserLanguage(const std::string&) {}

}  // namespace tolvane::format
