#include "cli/standard_output.h"

void PrepareConsole() {}
