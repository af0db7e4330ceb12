#pragma once

namespace tolvane::cli {

// Settings of the whole process, made once at the start of main, before any file is touched.

// A write past the file-size limit fails with an error instead of killing the process half way
// through an image, and the process may keep as many files open as the system allows, so that a
// run over many files can hold large groups of images before their one sync.
void SetUpProcess();

}  // namespace tolvane::cli
