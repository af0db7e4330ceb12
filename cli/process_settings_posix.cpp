/*
 * Ignores SIGXFSZ, so that an oversized write returns an error, and raises the soft descriptor
 * limit to the hard one.
 */
#include <signal.h>
#include <sys/resource.h>

#include "cli/process_settings.h"

namespace tolvane::cli {

void SetUpProcess() {
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace tolvane::cli
