#pragma once

// The Windows application object: opens the conversion dialog and ends the program when it
// closes.

#include <windows.h>

#include <optional>
#include <string>

namespace tolvane::app {

class CWin32ConversionDialog;

class CTolvaneDesktopApp final {
 public:
  // Returns whether the program goes on into a message loop: never, here.
  BOOL InitInstance();

  // The file named on the command line, if any: the dialog opens with it chosen.
  std::optional<std::string> m_startPath;
  HINSTANCE m_hInstance = nullptr;  // the module that holds the resources
  // The main window: the owner of dialogs opened without a parent, such as the About box.
  CWin32ConversionDialog* m_pMainWnd = nullptr;
};

extern CTolvaneDesktopApp theApp;

}  // namespace tolvane::app
