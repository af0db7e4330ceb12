#pragma once

#include <string>
#include <system_error>

// Why files cannot be written into `folder` (given with -C): it is missing, is not a folder, or
// cannot be entered and written. Nothing when it looks usable; a failure can still come later.
std::error_code OutputFolderError(const std::string& folder);
