#include "app/wx/ConversionDialog_wx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/dialog_texts.h"
#include "app/wx/file_chooser_rules.h"
#include "res/resource.h"

#include "app_icon_png.h"  // kAppIconPng, generated from res/TolvaneDesktop.png

namespace tolvane::app {

namespace {

// The Windows chooser shows "Ouvrir" when it is given no title; GTK has no title of its own.
constexpr const char* kChooserTitle = "Ouvrir";
constexpr std::uint32_t kCreatePromptFlag = 0x2000;  // OFN_CREATEPROMPT
constexpr const wchar_t* kCreatePromptText =
    L"\nCe fichier n'existe pas.\nVoulez-vous le créer\u00A0?";

// Paths travel as the bytes the file system uses, whatever the locale.
wxString FromFileName(const std::string& bytes) {
  return wxString(bytes.c_str(), *wxConvFileName);
}
std::string ToFileName(const wxString& text) {
  const wxCharBuffer bytes = text.fn_str();
  return bytes.data() == nullptr ? std::string() : std::string(bytes.data());
}

bool FileExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Placement in dialog units, converted with the window's own font, as a dialog template is.
struct DluRect {
  int x, y, width, height;
};
wxPoint DluPosition(wxWindow& window, DluRect rect) {
  return window.ConvertDialogToPixels(wxPoint(rect.x, rect.y));
}
wxSize DluSize(wxWindow& window, DluRect rect) {
  return window.ConvertDialogToPixels(wxSize(rect.width, rect.height));
}

wxBitmap AppIconBitmap(int size) {
  wxMemoryInputStream png(kAppIconPng, sizeof kAppIconPng);
  wxImage image(png, wxBITMAP_TYPE_PNG);
  if (image.GetWidth() != size) {
    image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
  }
  return wxBitmap(image);
}

// Hands the first of the files dropped on a window to the dialog.
class CPathDropTarget : public wxFileDropTarget {
 public:
  explicit CPathDropTarget(CWxConversionDialog& dialog) : m_dialog(dialog) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    if (files.empty()) {
      return false;
    }
    m_dialog.OnDroppedPath(ToFileName(files[0]));
    return true;
  }

 private:
  CWxConversionDialog& m_dialog;
};

// The window manager's title bar shows only a close box: template 102 has neither a minimise
// nor a maximise box, and the dialog is not resized.
constexpr long kDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

}  // namespace

wxIconBundle LoadAppIcons() {
  wxIconBundle icons;
  for (const int size : {32, 16}) {
    wxIcon icon;
    icon.CopyFromBitmap(AppIconBitmap(size));
    icons.AddIcon(icon);
  }
  return icons;
}

// clang-format off
wxBEGIN_EVENT_TABLE(CWxConversionDialog, wxDialog)
  EVT_INIT_DIALOG(CWxConversionDialog::OnInitConversionDialog)
  EVT_BUTTON(wxID_OK, CWxConversionDialog::OnOk)
  EVT_BUTTON(wxID_CANCEL, CWxConversionDialog::OnCancelButton)
  EVT_BUTTON(IDC_BROWSE, CWxConversionDialog::OnBrowseButton)
  EVT_CONTEXT_MENU(CWxConversionDialog::OnContextMenu)
  EVT_MENU(wxID_ANY, CWxConversionDialog::OnSystemMenuCommand)
wxEND_EVENT_TABLE()

CWxConversionDialog::CWxConversionDialog(wxWindow* parent, std::optional<std::string> start_path)
    : wxDialog(parent, wxID_ANY, kConversionCaption, wxDefaultPosition, wxDefaultSize,
               kDialogStyle),
      m_startPath(std::move(start_path)),
      m_dlg(*this) {
  // clang-format on
  SetClientSize(DluSize(*this, {DLG_CONVERSION_RECT}));

  // Created in template order, which wxWidgets takes as the tab order: OK, Annuler, the edit box,
  // "..." (the group box takes no focus).
  const DluRect ok_rect{DLG_OK_RECT};
  const DluRect cancel_rect{DLG_CANCEL_RECT};
  const DluRect path_rect{DLG_FILE_PATH_RECT};
  const DluRect group_rect{DLG_FILE_GROUP_RECT};
  const DluRect browse_rect{DLG_BROWSE_RECT};
  m_pOkButton =
      new wxButton(this, wxID_OK, kOkText, DluPosition(*this, ok_rect), DluSize(*this, ok_rect));
  new wxButton(this, wxID_CANCEL, kCancelText, DluPosition(*this, cancel_rect),
               DluSize(*this, cancel_rect));
  m_pFilePathEdit = new wxTextCtrl(this, IDC_FILE_PATH, wxEmptyString,
                                   DluPosition(*this, path_rect), DluSize(*this, path_rect));
  new wxStaticBox(this, IDC_FILE_GROUP, kFileGroupText, DluPosition(*this, group_rect),
                  DluSize(*this, group_rect));
  new wxButton(this, IDC_BROWSE, kBrowseText, DluPosition(*this, browse_rect),
               DluSize(*this, browse_rect));
  // Enter in the edit box activates OK only when it is the default button.
  m_pOkButton->SetDefault();
  // The edit box takes drops of text itself: it gets a target of its own, so that a file dropped
  // on it is taken like one dropped anywhere else on the window.
  SetDropTarget(new CPathDropTarget(*this));
  m_pFilePathEdit->SetDropTarget(new CPathDropTarget(*this));
  CentreOnScreen();
}

void CWxConversionDialog::OnInitConversionDialog(wxInitDialogEvent&) {
  if (m_dlg.InitConversionDialog()) {
    m_pOkButton->SetFocus();
  }
  if (m_startPath) {
    m_dlg.OnOutsidePath(*m_startPath);
  }
}

void CWxConversionDialog::OnDroppedPath(const std::string& path) {
  Raise();
  m_dlg.OnOutsidePath(path);
}

void CWxConversionDialog::OnOk(wxCommandEvent&) {
  m_dlg.OnConfirm();
}
void CWxConversionDialog::OnCancelButton(wxCommandEvent&) {
  m_dlg.OnCancel();
}
void CWxConversionDialog::OnBrowseButton(wxCommandEvent&) {
  m_dlg.OnBrowse();
}

void CWxConversionDialog::OnContextMenu(wxContextMenuEvent&) {
  if (m_systemMenu.GetMenuItemCount() != 0) {
    PopupMenu(&m_systemMenu);
  }
}

void CWxConversionDialog::OnSystemMenuCommand(wxCommandEvent& event) {
  m_dlg.OnSystemCommand(static_cast<unsigned>(event.GetId()), 0);
}

std::string CWxConversionDialog::GetPathText() {
  return ToFileName(m_pFilePathEdit->GetValue());
}

void CWxConversionDialog::SetPathText(const std::string& text) {
  m_pFilePathEdit->ChangeValue(FromFileName(text));
}

std::string CWxConversionDialog::LoadResourceString(unsigned id) {
  return id == IDS_ABOUT_MENU_TEXT ? kAboutMenuText : "";
}

bool CWxConversionDialog::HasSystemMenu() {
  return true;
}

void CWxConversionDialog::AppendSystemMenuSeparator() {
  m_systemMenu.AppendSeparator();
}

void CWxConversionDialog::AppendSystemMenuItem(unsigned command_id, const std::string& text) {
  m_systemMenu.Append(static_cast<int>(command_id), wxString::FromUTF8(text));
  if (command_id == IDM_ABOUT_BOX) {
    // F1 reaches the About entry without the mouse.
    wxAcceleratorEntry about_key(wxACCEL_NORMAL, WXK_F1, static_cast<int>(command_id));
    SetAcceleratorTable(wxAcceleratorTable(1, &about_key));
  }
}

void CWxConversionDialog::SetWindowIcons() {
  SetIcons(LoadAppIcons());
}

std::optional<FileChooserChoice> CWxConversionDialog::RunOpenFileChooser(
    const FileChooserRequest& request) {
  // wxFD_CHANGE_DIR moves the working directory to the chosen file's folder, where the packer
  // writes its output. No wxFD_FILE_MUST_EXIST: a new name is offered for creation below.
  wxFileDialog chooser(this, kChooserTitle, wxEmptyString, wxEmptyString,
                       wxString::FromUTF8(WildcardFromFilter(request.filter)),
                       wxFD_OPEN | wxFD_CHANGE_DIR);
  while (chooser.ShowModal() == wxID_OK) {
    std::string path = ToFileName(chooser.GetPath());
    if (!FileExists(path)) {
      path = WithDefaultExtension(path, request.default_extension);
    }
    if ((request.flags & kCreatePromptFlag) != 0 && !FileExists(path)) {
      wxMessageDialog ask(this, FromFileName(path) + kCreatePromptText, kChooserTitle,
                          wxYES_NO | wxICON_EXCLAMATION);
      ask.SetYesNoLabels("&Oui", "&Non");
      if (ask.ShowModal() != wxID_YES) {
        continue;  // back to the chooser, as the Windows one stays open
      }
    }
    return ChoiceFromPath(path);
  }
  return std::nullopt;
}

std::optional<FileChooserChoice> CWxConversionDialog::ResolveOutsidePath(const std::string& path) {
  if (path.empty() || path.back() == '/') {
    return std::nullopt;
  }
  std::string absolute = path;
  if (path.front() != '/') {
    // Kept as given after the working directory, not resolved through links: the box shows the
    // path the user gave.
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) {
      return std::nullopt;
    }
    absolute = std::string(here) + "/" + path;
    std::free(here);
  }
  return ChoiceFromPath(absolute);
}

bool CWxConversionDialog::MoveWorkingDirectory(const std::string& folder) {
  return ::chdir(folder.c_str()) == 0;
}

void CWxConversionDialog::ShowPathEndAndFocusOk() {
  m_pFilePathEdit->SetInsertionPointEnd();
  m_pFilePathEdit->ShowPosition(m_pFilePathEdit->GetLastPosition());
  m_pOkButton->SetFocus();
}

void CWxConversionDialog::RunAboutBox() {
  // Owned by the application's main window, which stays disabled while the box runs.
  wxDialog about(wxTheApp->GetTopWindow(), wxID_ANY, kAboutCaption, wxDefaultPosition,
                 wxDefaultSize, kDialogStyle);
  about.SetClientSize(DluSize(about, {DLG_ABOUT_RECT}));
  const DluRect icon_rect{DLG_ABOUT_ICON_RECT};
  const DluRect version_rect{DLG_ABOUT_VERSION_RECT};
  const DluRect copyright_rect{DLG_COPYRIGHT_RECT};
  const DluRect ok_rect{DLG_ABOUT_OK_RECT};
  new wxStaticBitmap(&about, wxID_ANY, AppIconBitmap(32), DluPosition(about, icon_rect));
  // Shown as they are: an ampersand in these texts is not a mnemonic.
  new wxStaticText(&about, wxID_ANY, wxControl::EscapeMnemonics(kAboutVersionText),
                   DluPosition(about, version_rect));
  new wxStaticText(&about, wxID_ANY, wxControl::EscapeMnemonics(kCopyrightText),
                   DluPosition(about, copyright_rect));
  auto* ok_button =
      new wxButton(&about, wxID_OK, kOkText, DluPosition(about, ok_rect), DluSize(about, ok_rect));
  ok_button->SetDefault();
  ok_button->SetFocus();
  about.CentreOnParent();
  about.ShowModal();
}

void CWxConversionDialog::ShowMessage(MessageKind kind, const std::string& text) {
  // GTK's own message dialog: Enter and Escape dismiss it, and it stays over this window.
  wxMessageDialog box(this, wxString::FromUTF8(text), kMessageCaption,
                      wxOK | (kind == MessageKind::Error ? wxICON_ERROR : wxICON_INFORMATION));
  box.ShowModal();
}

void CWxConversionDialog::DefaultSystemCommand(unsigned command_id, std::intptr_t) {
  constexpr unsigned kCloseCommand = 0xF060;  // SC_CLOSE
  if ((command_id & 0xFFF0u) == kCloseCommand) {
    Close();
  }
}

void CWxConversionDialog::EndDialog(DialogResult result) {
  EndModal(result == DialogResult::Ok ? wxID_OK : wxID_CANCEL);
}

void CWxConversionDialog::ExitProcess(int status) {
  std::_Exit(status);
}

}  // namespace tolvane::app
