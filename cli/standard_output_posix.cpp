#include <unistd.h>

#include "cli/standard_output.h"

void PrepareConsole() {}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}
