#include "cli/process_settings.h"

namespace tolvane::cli {

// Windows has no file-size signal, and its handle limit is far above any batch.
void SetUpProcess() {}

}  // namespace tolvane::cli
