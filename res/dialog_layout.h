// The dialogs' texts and layout, written once: the resource script builds the Windows dialogs
// from these, and the wxWidgets host lays out its own windows with them. Coordinates are dialog
// units: x, y, width, height. Plain #defines, as windres reads them; UTF-8, as the resource
// script says.
#pragma once

// Template 102, the conversion dialog.
#define DLG_CONVERSION_RECT 0, 0, 320, 57
#define DLG_CONVERSION_CAPTION "TolvaneDesktop v1.0"
#define DLG_OK_TEXT "OK"
#define DLG_OK_RECT 260, 7, 50, 14
#define DLG_CANCEL_TEXT "Annuler"
#define DLG_CANCEL_RECT 260, 34, 50, 14
#define DLG_FILE_PATH_RECT 17, 28, 182, 14
#define DLG_FILE_GROUP_TEXT "Fichier a transformer (carte -.gif- ou configuration -.inf)"
#define DLG_FILE_GROUP_RECT 7, 7, 248, 42
#define DLG_BROWSE_TEXT "..."
#define DLG_BROWSE_RECT 209, 28, 21, 14

// String 101, the system menu's entry for the About box.
#define DLG_ABOUT_MENU_TEXT "&A propos de TolvaneDesktop..."

// Template 100, the About box.
#define DLG_ABOUT_RECT 0, 0, 235, 55
#define DLG_ABOUT_CAPTION "A propos de TolvaneDesktop"
#define DLG_ABOUT_ICON_RECT 11, 17, 20, 20
#define DLG_ABOUT_VERSION_TEXT "TolvaneDesktop version 1.0"
#define DLG_ABOUT_VERSION_RECT 40, 10, 119, 8
// The holder on a line of its own, in a field two lines high that reaches to the OK button's
// column: one line of the template's width would cut the name off.
#define DLG_COPYRIGHT_TEXT "Copyright (C) 2026\nLes développeurs de TolvaneDesktop"
#define DLG_COPYRIGHT_RECT 40, 25, 133, 16
// The executable's version information: one line.
#define DLG_LEGAL_COPYRIGHT_TEXT "Copyright (C) 2026 Les développeurs de TolvaneDesktop"
#define DLG_ABOUT_OK_RECT 178, 7, 50, 14
