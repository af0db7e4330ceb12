// Resource ids, shared by the resource script and the program's code.
#pragma once

#define IDD_ABOUT_BOX 100
#define IDS_ABOUT_MENU_TEXT 101
#define IDD_CONVERSION_DIALOG 102
#define IDI_APP_ICON 128
#define IDC_FILE_PATH 1000
#define IDC_BROWSE 1001
#define IDC_FILE_GROUP 1002

// System-menu command of the About entry; the system reserves the low four bits.
#define IDM_ABOUT_BOX 0x0010
