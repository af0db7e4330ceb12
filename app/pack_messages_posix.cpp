// On POSIX the system's codes are errno values.

#include "app/pack_messages.h"

namespace tolvane::app {

SystemReason ClassifySystemError(const std::error_code& error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return ClassifyErrno(error.value());
  }
  return SystemReason::Other;
}

std::string SystemReasonText(const std::error_code& error) {
  return error.message();
}

}  // namespace tolvane::app
