#pragma once

// The conversion dialog as a wxWidgets window: the controls of dialog template 102, laid out in
// dialog units, with the behaviour of CTolvaneDesktopDlg behind them.

#include <wx/dialog.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>

#include <optional>
#include <string>

#include "app/TolvaneDesktopDlg.h"
#include "app/dialog_host.h"

class wxButton;
class wxTextCtrl;

namespace tolvane::app {

class CWxConversionDialog : public wxDialog, public CDialogHost {
 public:
  // start_path: a file given on the command line, taken in as soon as the window is there.
  CWxConversionDialog(wxWindow* parent, std::optional<std::string> start_path);

  // A file dropped on the window; of several, the first (one run packs one file).
  void OnDroppedPath(const std::string& path);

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
  [[noreturn]] void ExitProcess(int status) override;

 private:
  void OnInitConversionDialog(wxInitDialogEvent& event);
  void OnOk(wxCommandEvent& event);
  void OnCancelButton(wxCommandEvent& event);
  void OnBrowseButton(wxCommandEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnSystemMenuCommand(wxCommandEvent& event);

  std::optional<std::string> m_startPath;
  CTolvaneDesktopDlg m_dlg;
  wxButton* m_pOkButton = nullptr;
  wxTextCtrl* m_pFilePathEdit = nullptr;
  // GTK gives a program no system menu to extend: this menu stands in for it, on a right click.
  wxMenu m_systemMenu;

  wxDECLARE_EVENT_TABLE();
};

// The application icon, IDI_APP_ICON, at 32 x 32 and 16 x 16 pixels.
wxIconBundle LoadAppIcons();

}  // namespace tolvane::app
