#pragma once

// Why `tolvane pack` did not pack a file, as it says it after "tolvane: FILE: ". The page says it
// in the same words, from this same function.

#include <string>

#include "pack/file_packer.h"

namespace tolvane::cli {

// "file too large for an image: ...", "'a.gif.pdb' was already written by this run from A.GIF";
// `earlier_source` is the file named for the latter, as it is to be shown.
std::string PackRefusalText(const pack::PackOutcome& outcome, const std::string& earlier_source);

}  // namespace tolvane::cli
