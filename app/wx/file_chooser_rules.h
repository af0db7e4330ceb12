#pragma once

// How a Windows-style chooser request and its answer map onto the GTK file chooser. Kept free of
// wxWidgets so that the tests can check the rules without a display.

#include <string>
#include <string_view>

#include "app/dialog_host.h"

// "Desc|pattern|Desc|pattern||" as the dialog writes it, to wxWidgets' "Desc|pattern|Desc|pattern".
std::string WildcardFromFilter(std::string_view filter);

// Appends "." and the default extension to a chosen name that has none, as the Windows chooser does
// for a typed name. A name that already has an extension, or an empty extension, leaves the path
// as it is.
std::string WithDefaultExtension(const std::string& path, std::string_view default_extension);

// Splits a chosen absolute path into what the dialog expects back from its chooser: the whole path,
// where its file-name part begins, and that name.
FileChooserChoice ChoiceFromPath(const std::string& path);
