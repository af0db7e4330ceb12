#pragma once

// The program's own texts, for the code. The dialogs' texts come from res/dialog_layout.h, which
// the resource script reads too.

#include "res/dialog_layout.h"

namespace tolvane::app {

inline constexpr const char* kConversionCaption = DLG_CONVERSION_CAPTION;
inline constexpr const char* kOkText = DLG_OK_TEXT;
inline constexpr const char* kCancelText = DLG_CANCEL_TEXT;
inline constexpr const char* kBrowseText = DLG_BROWSE_TEXT;
inline constexpr const char* kFileGroupText = DLG_FILE_GROUP_TEXT;
inline constexpr const char* kAboutMenuText = DLG_ABOUT_MENU_TEXT;
inline constexpr const char* kAboutCaption = DLG_ABOUT_CAPTION;
inline constexpr const char* kAboutVersionText = DLG_ABOUT_VERSION_TEXT;
inline constexpr const char* kCopyrightText = DLG_COPYRIGHT_TEXT;

// The title of the dialog's message boxes: a failure, a clash of names on the handheld.
inline constexpr const char* kMessageCaption = "TolvaneDesktop";

// The open-file chooser of "...".
inline constexpr const char* kChooserDefaultExtension = "gif";
inline constexpr const char* kChooserFilter =
    "Image de carte (*.gif)|*.gif|Fichier d'etalonnage (*.inf)|*.inf||";
inline constexpr unsigned kChooserFlags = 0x2004;  // OFN_HIDEREADONLY | OFN_CREATEPROMPT

}  // namespace tolvane::app
