#pragma once

// The conversion dialog as a Win32 modal dialog on template IDD_CONVERSION_DIALOG: the window side
// of CTolvaneDesktopDlg. Texts pass through the wide functions, so that any file name does, and
// are UTF-8 on the dialog's side.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <optional>
#include <string>

#include "app/TolvaneDesktopDlg.h"
#include "app/dialog_host.h"

namespace tolvane::app {

class CWin32ConversionDialog final : public CDialogHost {
 public:
  // start_path: a file given on the command line, taken in as soon as the window is there.
  CWin32ConversionDialog(HINSTANCE instance, std::optional<std::string> start_path);
  CWin32ConversionDialog(const CWin32ConversionDialog&) = delete;
  CWin32ConversionDialog& operator=(const CWin32ConversionDialog&) = delete;

  // Runs the dialog until OK or Cancel ends it.
  DialogResult DoModal();
  HWND GetSafeHwnd() const { return m_hWnd; }

  // CDialogHost
  std::string GetPathText() override;
  void SetPathText(const std::string& text) override;
  std::string LoadResourceString(unsigned id) override;
  bool HasSystemMenu() override;
  void AppendSystemMenuSeparator() override;
  void AppendSystemMenuItem(unsigned command_id, const std::string& text) override;
  void SetWindowIcons() override;
  std::optional<FileChooserChoice> RunOpenFileChooser(const FileChooserRequest& request) override;
  std::optional<FileChooserChoice> ResolveOutsidePath(const std::string& path) override;
  bool MoveWorkingDirectory(const std::string& folder) override;
  void ShowPathEndAndFocusOk() override;
  void RunAboutBox() override;
  void ShowMessage(MessageKind kind, const std::string& text) override;
  void DefaultSystemCommand(unsigned command_id, std::intptr_t parameter) override;
  void EndDialog(DialogResult result) override;
  void ExitProcess(int status) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool OnPaintWindow();
  void OnDropFiles(HDROP drop);

  HINSTANCE m_hInstance;
  HICON m_hAppIcon;  // shared with the system, never destroyed
  HWND m_hWnd = nullptr;
  std::optional<std::string> m_startPath;
  // Set when the behaviour hands a system command back, so that DefDlgProc performs it.
  bool m_bDefaultSystemCommand = false;
  CTolvaneDesktopDlg m_dlg;
};

// Puts a top-level window in the middle of its owner, or of the screen's work area when it has
// no visible owner, keeping it inside the work area.
void CentreWindow(HWND window);

}  // namespace tolvane::app
