#include "app/win32/TolvaneDesktop.h"

#include "app/win32/Win32ConversionDialog.h"

// The one application object, built before WinMain runs.
CTolvaneDesktopApp theApp;

BOOL CTolvaneDesktopApp::InitInstance() {
  // A class-library program would first switch on ActiveX control hosting and the 3-D control
  // look. Neither has a Win32 call worth making: the dialogs hold no ActiveX controls, and since
  // Windows 95 and NT 4.0 the system draws standard controls in 3-D itself.
  CWin32ConversionDialog dlg(m_hInstance);
  m_pMainWnd = &dlg;
  dlg.DoModal();  // OK or Cancel: the program ends either way
  m_pMainWnd = nullptr;
  return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // The command line is not read: the dialog is the whole user interface.
  theApp.m_hInstance = instance;
  theApp.InitInstance();  // always FALSE: no message loop follows
  return 0;
}
