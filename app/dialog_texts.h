#pragma once

// The program's own texts, for the hosts that have no resource script to hold them. They match
// res/TolvaneDesktop.rc word for word.

inline constexpr const char* kConversionCaption = "TolvaneDesktop v1.0";
inline constexpr const char* kOkText = "OK";
inline constexpr const char* kCancelText = "Annuler";
inline constexpr const char* kBrowseText = "...";
inline constexpr const char* kFileGroupText =
    "Fichier a transformer (carte -.gif- ou configuration -.inf)";
inline constexpr const char* kAboutMenuText = "&A propos de TolvaneDesktop...";
inline constexpr const char* kAboutCaption = "A propos de TolvaneDesktop";
inline constexpr const char* kAboutVersionText = "TolvaneDesktop version 1.0";
inline constexpr const char* kCopyrightText = "Copyright (C) 2026";

// The open-file chooser of "...".
inline constexpr const char* kChooserDefaultExtension = "gif";
inline constexpr const char* kChooserFilter =
    "Image de carte (*.gif)|*.gif|Fichier d'etalonnage (*.inf)|*.inf||";
inline constexpr unsigned kChooserFlags = 0x2004;  // OFN_HIDEREADONLY | OFN_CREATEPROMPT
