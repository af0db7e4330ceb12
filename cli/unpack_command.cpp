#include <ostream>

#include "cli/commands.h"

// Placeholder until the image reader lands.
int RunUnpackCommand(std::span<const std::string>, std::ostream&, std::ostream& err) {
  err << "tolvane unpack: not available yet\n";
  return kExitUsage;
}
