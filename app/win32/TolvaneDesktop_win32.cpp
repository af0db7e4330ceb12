#include "app/win32/TolvaneDesktop_win32.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <shellapi.h>

#include "app/start_arguments.h"
#include "app/wide_text_win32.h"
#include "app/win32/ConversionDialog_win32.h"

namespace tolvane::app {

// The one application object, built before WinMain runs.
CTolvaneDesktopApp theApp;

BOOL CTolvaneDesktopApp::InitInstance() {
  // A class-library program would first switch on ActiveX control hosting and the 3-D control
  // look. Neither has a Win32 call worth making: the dialogs hold no ActiveX controls, and since
  // Windows 95 and NT 4.0 the system draws standard controls in 3-D itself.
  CWin32ConversionDialog dlg(m_hInstance, m_startPath);
  m_pMainWnd = &dlg;
  dlg.DoModal();  // OK or Cancel: the program ends either way
  m_pMainWnd = nullptr;
  return FALSE;
}

namespace {

// A program built for the GUI has no console of its own. The text goes where its standard output
// already leads (a pipe, a file), else to the console of the command prompt it was started from;
// started from Explorer, with neither, it shows in a message box.
void ShowText(const char* text) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const bool inherited = out != nullptr && out != INVALID_HANDLE_VALUE;
  if (!inherited && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
    out = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr);
  }
  const std::string whole(text);
  DWORD written = 0;
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      !::WriteFile(out, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr)) {
    ::MessageBoxW(nullptr, WideFromUtf8(text).c_str(), L"TolvaneDesktop",
                  MB_OK | MB_ICONINFORMATION);
  }
}

// The arguments after the program's name, as UTF-8: the wide command line holds any file name,
// where the 8-bit one holds only those of the system's code page. Explorer passes a file dropped
// on the program's icon as the first one.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) {
    arguments.push_back(Utf8FromWide(wide[i]));
  }
  ::LocalFree(wide);
  return arguments;
}

}  // namespace

}  // namespace tolvane::app

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const std::vector<std::string> arguments = tolvane::app::Arguments();
  const tolvane::app::StartRequest request = tolvane::app::ParseStartArguments(arguments);
  switch (request.kind) {
    case tolvane::app::StartRequest::Kind::Help:
      tolvane::app::ShowText(tolvane::app::kStartHelpText);
      return 0;
    case tolvane::app::StartRequest::Kind::Version:
      tolvane::app::ShowText(tolvane::app::kStartVersionText);
      return 0;
    case tolvane::app::StartRequest::Kind::Dialog:
      break;
  }
  tolvane::app::theApp.m_hInstance = instance;
  tolvane::app::theApp.m_startPath = request.path;
  tolvane::app::theApp.InitInstance();  // always FALSE: no message loop follows
  return 0;
}
