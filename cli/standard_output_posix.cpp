/*
 * Leaves the console as it is and asks isatty about standard error.
 */
#include <unistd.h>

#include "cli/standard_output.h"

namespace tolvane::cli {

void PrepareConsole() {}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace tolvane::cli
