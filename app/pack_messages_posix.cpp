// On POSIX the system's codes are errno values.

#include <sys/stat.h>
#include <unistd.h>

#include "app/pack_messages.h"

SystemReason ClassifySystemError(const std::error_code& error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return ClassifyErrno(error.value());
  }
  return SystemReason::Other;
}

std::string SystemReasonText(const std::error_code& error) {
  return error.message();
}

bool IsReadOnlyEntry(const std::string& path) {
  // Only a file is kept for its own sake: a link or any other entry is replaced.
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return false;
  }
  return (status.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}
