#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli/standard_output.h"

namespace tolvane::cli {

// The program's text is UTF-8 (its manifest makes that its code page): a console shows it as
// such only when told.
void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
}

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

}  // namespace tolvane::cli
