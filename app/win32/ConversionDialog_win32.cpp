#include "app/win32/ConversionDialog_win32.h"

#include <commdlg.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/win32/TolvaneDesktop_win32.h"
#include "res/resource.h"

namespace {

// Room for any path the file system can return, so that long file names come back whole.
constexpr DWORD kChooserBufferSize = 32768;

INT_PTR CALLBACK AboutBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CentreWindow(window);
      return TRUE;  // the focus goes to OK
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(window, LOWORD(wparam));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

// The chooser's filter with its separators turned into the NULs that OPENFILENAME expects; the
// closing "||" becomes the double NUL that ends the list.
std::string ChooserFilter(const std::string& filter) {
  std::string converted = filter;
  std::replace(converted.begin(), converted.end(), '|', '\0');
  return converted;
}

}  // namespace

void CentreWindow(HWND window) {
  HWND centre_on = ::GetWindow(window, GW_OWNER);
  if (centre_on != nullptr) {
    const auto owner_style = static_cast<DWORD>(::GetWindowLongPtrA(centre_on, GWL_STYLE));
    if (!(owner_style & WS_VISIBLE) || (owner_style & WS_MINIMIZE)) {
      centre_on = nullptr;
    }
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  RECT centre{};
  if (centre_on == nullptr) {
    ::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    centre = monitor.rcWork;
  } else {
    ::GetWindowRect(centre_on, &centre);
    ::GetMonitorInfoA(::MonitorFromWindow(centre_on, MONITOR_DEFAULTTONEAREST), &monitor);
  }
  const RECT& area = monitor.rcWork;

  RECT own{};
  ::GetWindowRect(window, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  int left = (centre.left + centre.right) / 2 - width / 2;
  int top = (centre.top + centre.bottom) / 2 - height / 2;
  left =
      std::max(std::min(left, static_cast<int>(area.right) - width), static_cast<int>(area.left));
  top = std::max(std::min(top, static_cast<int>(area.bottom) - height), static_cast<int>(area.top));
  ::SetWindowPos(window, nullptr, left, top, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWin32ConversionDialog::CWin32ConversionDialog(HINSTANCE instance,
                                               std::optional<std::string> start_path)
    : m_hInstance(instance),
      m_hAppIcon(::LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP_ICON))),
      m_startPath(std::move(start_path)),
      m_dlg(*this) {}

DialogResult CWin32ConversionDialog::DoModal() {
  const INT_PTR result =
      ::DialogBoxParamA(m_hInstance, MAKEINTRESOURCEA(IDD_CONVERSION_DIALOG), nullptr,
                        &CWin32ConversionDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  m_hWnd = nullptr;
  return result == IDOK ? DialogResult::Ok : DialogResult::Cancel;
}

INT_PTR CALLBACK CWin32ConversionDialog::DialogProc(HWND window, UINT message, WPARAM wparam,
                                                    LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrA(window, DWLP_USER, lparam);
    reinterpret_cast<CWin32ConversionDialog*>(lparam)->m_hWnd = window;
  }
  auto* self = reinterpret_cast<CWin32ConversionDialog*>(::GetWindowLongPtrA(window, DWLP_USER));
  return self != nullptr ? self->OnMessage(message, wparam, lparam) : FALSE;
}

INT_PTR CWin32ConversionDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const bool default_focus = m_dlg.InitConversionDialog();
      CentreWindow(m_hWnd);
      ::DragAcceptFiles(m_hWnd, TRUE);
      if (m_startPath) {
        m_dlg.OnOutsidePath(*m_startPath);
        return FALSE;  // the focus is on OK already
      }
      return default_focus ? TRUE : FALSE;
    }
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return TRUE;
    case WM_SYSCOMMAND:
      m_bDefaultSystemCommand = false;
      m_dlg.OnSystemCommand(static_cast<unsigned>(wparam), lparam);
      return m_bDefaultSystemCommand ? FALSE : TRUE;
    case WM_PAINT:
      return OnPaintWindow() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
      // One of the few messages whose dialog-procedure result is the answer itself.
      return reinterpret_cast<INT_PTR>(m_hAppIcon);
    case WM_COMMAND:
      if (HIWORD(wparam) != BN_CLICKED) {
        break;
      }
      switch (LOWORD(wparam)) {
        case IDOK:
          m_dlg.OnConfirm();
          return TRUE;
        case IDCANCEL:
          m_dlg.OnCancel();
          return TRUE;
        case IDC_BROWSE:
          m_dlg.OnBrowse();
          return TRUE;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

// Only the minimised window is painted here: the icon, centred. Otherwise the dialog's own
// painting runs.
bool CWin32ConversionDialog::OnPaintWindow() {
  if (!::IsIconic(m_hWnd)) {
    return false;
  }
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  ::SendMessageA(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int icon_width = ::GetSystemMetrics(SM_CXICON);
  const int icon_height = ::GetSystemMetrics(SM_CYICON);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const IconOrigin origin = CentredIconOrigin(client.right - client.left,
                                              client.bottom - client.top, icon_width, icon_height);
  ::DrawIcon(dc, origin.x, origin.y, m_hAppIcon);
  ::EndPaint(m_hWnd, &paint);
  return true;
}

// Of several files dropped at once, the first is taken: one run packs one file.
void CWin32ConversionDialog::OnDropFiles(HDROP drop) {
  std::string path;
  if (::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    const UINT length = ::DragQueryFileA(drop, 0, nullptr, 0);
    path.assign(length + 1, '\0');
    path.resize(::DragQueryFileA(drop, 0, path.data(), length + 1));
  }
  ::DragFinish(drop);
  if (!path.empty()) {
    ::SetForegroundWindow(m_hWnd);
    m_dlg.OnOutsidePath(path);
  }
}

std::string CWin32ConversionDialog::GetPathText() {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_FILE_PATH);
  const int length = ::GetWindowTextLengthA(edit);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = ::GetWindowTextA(edit, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

void CWin32ConversionDialog::SetPathText(const std::string& text) {
  ::SetDlgItemTextA(m_hWnd, IDC_FILE_PATH, text.c_str());
}

std::string CWin32ConversionDialog::LoadResourceString(unsigned id) {
  std::string text(256, '\0');
  for (;;) {
    const int length = ::LoadStringA(m_hInstance, id, text.data(), static_cast<int>(text.size()));
    // A string that fills the buffer may have been cut: try again with more room.
    if (length < static_cast<int>(text.size()) - 1) {
      text.resize(static_cast<std::size_t>(std::max(length, 0)));
      return text;
    }
    text.assign(text.size() * 2, '\0');
  }
}

bool CWin32ConversionDialog::HasSystemMenu() {
  return ::GetSystemMenu(m_hWnd, FALSE) != nullptr;
}

void CWin32ConversionDialog::AppendSystemMenuSeparator() {
  ::AppendMenuA(::GetSystemMenu(m_hWnd, FALSE), MF_SEPARATOR, 0, nullptr);
}

void CWin32ConversionDialog::AppendSystemMenuItem(unsigned command_id, const std::string& text) {
  ::AppendMenuA(::GetSystemMenu(m_hWnd, FALSE), MF_STRING, command_id, text.c_str());
}

void CWin32ConversionDialog::SetWindowIcons() {
  ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hAppIcon));
  ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hAppIcon));
}

std::optional<FileChooserChoice> CWin32ConversionDialog::RunOpenFileChooser(
    const FileChooserRequest& request) {
  const std::string filter = ChooserFilter(request.filter);
  std::vector<char> path(kChooserBufferSize, '\0');
  std::vector<char> title(kChooserBufferSize, '\0');

  OPENFILENAMEA chooser{};
  chooser.lStructSize = sizeof(chooser);
  chooser.hwndOwner = m_hWnd;
  chooser.lpstrFilter = filter.c_str();
  chooser.nFilterIndex = 1;
  chooser.lpstrFile = path.data();
  chooser.nMaxFile = kChooserBufferSize;
  chooser.lpstrFileTitle = title.data();
  chooser.nMaxFileTitle = kChooserBufferSize;
  // No OFN_NOCHANGEDIR: a confirmed choice moves the working directory to the file's folder,
  // where the packer then writes the image. No hook is needed, and Explorer-style choosers
  // without one can already be resized.
  chooser.Flags = request.flags | OFN_EXPLORER;
  chooser.lpstrDefExt =
      request.default_extension.empty() ? nullptr : request.default_extension.c_str();
  if (!::GetOpenFileNameA(&chooser)) {
    return std::nullopt;
  }
  return FileChooserChoice{path.data(), chooser.nFileOffset, title.data()};
}

std::optional<FileChooserChoice> CWin32ConversionDialog::ResolveOutsidePath(
    const std::string& path) {
  if (path.empty()) {
    return std::nullopt;
  }
  std::string full(MAX_PATH, '\0');
  char* name = nullptr;
  DWORD length =
      ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), &name);
  if (length >= full.size()) {  // too small: length is the room needed
    full.assign(length, '\0');
    length = ::GetFullPathNameA(path.c_str(), length, full.data(), &name);
  }
  if (length == 0 || length >= full.size() || name == nullptr || *name == '\0') {
    return std::nullopt;  // no file name part: a folder, or a path the system refuses
  }
  const auto name_offset = static_cast<std::size_t>(name - full.data());
  full.resize(length);
  return FileChooserChoice{full, name_offset, full.substr(name_offset)};
}

bool CWin32ConversionDialog::MoveWorkingDirectory(const std::string& folder) {
  return ::SetCurrentDirectoryA(folder.c_str()) != 0;
}

void CWin32ConversionDialog::ShowPathEndAndFocusOk() {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_FILE_PATH);
  const auto length = static_cast<WPARAM>(::GetWindowTextLengthA(edit));
  ::SendMessageA(edit, EM_SETSEL, length, static_cast<LPARAM>(length));
  ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
  // The dialog's own way of moving the focus, so that OK also becomes the default button again.
  ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDOK)), TRUE);
}

void CWin32ConversionDialog::RunAboutBox() {
  // Opened without a parent of its own: the application's main window owns it and is disabled
  // while it runs.
  HWND owner = theApp.m_pMainWnd != nullptr ? theApp.m_pMainWnd->GetSafeHwnd() : m_hWnd;
  ::DialogBoxParamA(m_hInstance, MAKEINTRESOURCEA(IDD_ABOUT_BOX), owner, &AboutBoxProc, 0);
}

void CWin32ConversionDialog::DefaultSystemCommand(unsigned, std::intptr_t) {
  m_bDefaultSystemCommand = true;
}

void CWin32ConversionDialog::EndDialog(DialogResult result) {
  ::EndDialog(m_hWnd, static_cast<INT_PTR>(result));
}

void CWin32ConversionDialog::ExitProcess(int status) {
  ::ExitProcess(static_cast<UINT>(status));
}
