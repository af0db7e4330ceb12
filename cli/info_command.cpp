#include <ostream>

#include "cli/commands.h"

// Placeholder until the image reader lands.
int RunInfoCommand(std::span<const std::string>, std::ostream&, std::ostream& err) {
  err << "tolvane info: not available yet\n";
  return kExitUsage;
}
