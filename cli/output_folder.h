#pragma once

#include <string>
#include <system_error>

// Why files cannot be written into `folder` (given with -C): it is missing, is not a folder, or
// cannot be entered and written. Nothing when it looks usable; a failure can still come later.
std::error_code OutputFolderError(const std::string& folder);

// Why this process may not enter `folder` and create files in it, as far as the platform can
// tell without trying.
std::error_code FolderAccessError(const std::string& folder);
