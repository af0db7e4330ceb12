// Under Node the library's tests run without the machine's disk, as the page runs without one:
// the few tests that ask for it are left to the native build (see TEST_FILTER).

#include <cstdio>
#include <cstdlib>

#include "disk/file_system.h"

namespace tolvane::disk {

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  std::fputs("the machine's disk is not reachable from the WebAssembly tests\n", stderr);
  std::abort();
}

}  // namespace tolvane::disk
