#pragma once

// How a Windows-style chooser request and its answer map onto the GTK file chooser. Kept free of
// wxWidgets so that the tests can check the rules without a display.

#include <string>
#include <string_view>

#include "app/dialog_host.h"

namespace tolvane::app {

// "Desc|pattern|Desc|pattern||" as the dialog writes it, to wxWidgets' "Desc|pattern|Desc|pattern".
// The descriptions stay as they are; the patterns become case-blind, as the Windows chooser's are.
std::string WildcardFromFilter(std::string_view filter);

// GTK matches patterns with regard to case: "*.gif" becomes "*.[gG][iI][fF]", which also matches
// NORD.GIF and Nord.Gif. Only ASCII letters are paired.
std::string CaseBlindPattern(std::string_view pattern);

// Appends "." and the default extension to a chosen name that has none, as the Windows chooser does
// for a typed name. A name that already has an extension, or an empty extension, leaves the path
// as it is.
std::string WithDefaultExtension(const std::string& path, std::string_view default_extension);

// Splits a chosen absolute path into what the dialog expects back from its chooser: the whole path,
// where its file-name part begins, and that name.
FileChooserChoice ChoiceFromPath(const std::string& path);

}  // namespace tolvane::app
