#pragma once

// The Windows application object: opens the conversion dialog and ends the program when it
// closes.

#include <windows.h>

class CWin32ConversionDialog;

class CTolvaneDesktopApp final {
 public:
  // Returns whether the program goes on into a message loop: never, here.
  BOOL InitInstance();

  HINSTANCE m_hInstance = nullptr;  // the module that holds the resources
  // The main window: the owner of dialogs opened without a parent, such as the About box.
  CWin32ConversionDialog* m_pMainWnd = nullptr;
};

extern CTolvaneDesktopApp theApp;
