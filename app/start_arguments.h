#pragma once

// What the dialog program is asked to do by its command line: the dialog, perhaps with a file to
// take in (a file manager's "Open with", a file dropped on the program's icon), or one of the two
// texts printed without a window.

#include <optional>
#include <string>
#include <vector>

#include "format/translation.h"
#include "tolvane_version.h"

namespace tolvane::app {

struct StartRequest {
  enum class Kind { Dialog, Help, Version };
  Kind kind = Kind::Dialog;
  std::optional<std::string> path;  // Dialog only: the file to show in the box
};

// `arguments` without the program's name. One path (or "--" and one path) opens the dialog with
// that file; "--help" (or "-h") or "--version" (or "-V") alone print their text, as tolvane's
// options do; anything else, like no argument at all, opens the dialog with an empty box.
StartRequest ParseStartArguments(const std::vector<std::string>& arguments);

// Marked for the catalogue here, translated where printed.
inline constexpr const char* kStartHelpText = format::TrLater(
    "Usage: TolvaneDesktop [FILE]\n"
    "       TolvaneDesktop -h | --help | -V | --version\n"
    "\n"
    "Opens the TolvaneDesktop dialog, which packs one map image (.gif) or calibration file\n"
    "(.inf) into a Palm OS file-stream database image, FILE.pdb, written beside the file.\n"
    "With FILE, the dialog opens with that file chosen: press OK (or Enter) to pack it.\n"
    "\n"
    "Exit status: 0 when the dialog ends normally, 255 when the file could not be packed.\n"
    "See also tolvane(1), the command line.\n");
inline constexpr const char* kStartVersionText = "TolvaneDesktop " TOLVANE_VERSION "\n";

}  // namespace tolvane::app
