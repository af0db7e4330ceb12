#pragma once

#include <windows.h>

#include "disk/file_system.h"

namespace tolvane::disk {

// The identity of an open file: its volume and its 128-bit id (FileIdInfo), or, where the file
// system has no such id, the older 64-bit index. All zero when neither is known.
FileId FileIdOfHandle(HANDLE handle);

}  // namespace tolvane::disk
