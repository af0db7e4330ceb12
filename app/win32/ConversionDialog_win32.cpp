#include "app/win32/ConversionDialog_win32.h"

#include <commdlg.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/dialog_texts.h"
#include "app/wide_text_win32.h"
#include "app/win32/TolvaneDesktop_win32.h"
#include "res/resource.h"

namespace tolvane::app {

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
std::wstring ChooserFilter(const std::string& filter) {
  std::wstring converted = WideFromUtf8(filter);
  std::replace(converted.begin(), converted.end(), L'|', L'\0');
  return converted;
}

// The text of a window, whole.
std::string WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return Utf8FromWide(text);
}

}  // namespace

void CentreWindow(HWND window) {
  HWND centre_on = ::GetWindow(window, GW_OWNER);
  if (centre_on != nullptr) {
    const auto owner_style = static_cast<DWORD>(::GetWindowLongPtrW(centre_on, GWL_STYLE));
    if (!(owner_style & WS_VISIBLE) || (owner_style & WS_MINIMIZE)) {
      centre_on = nullptr;
    }
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  RECT centre{};
  if (centre_on == nullptr) {
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    centre = monitor.rcWork;
  } else {
    ::GetWindowRect(centre_on, &centre);
    ::GetMonitorInfoW(::MonitorFromWindow(centre_on, MONITOR_DEFAULTTONEAREST), &monitor);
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
      m_hAppIcon(::LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON))),
      m_startPath(std::move(start_path)),
      m_dlg(*this) {}

DialogResult CWin32ConversionDialog::DoModal() {
  const INT_PTR result =
      ::DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(IDD_CONVERSION_DIALOG), nullptr,
                        &CWin32ConversionDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  m_hWnd = nullptr;
  return result == IDOK ? DialogResult::Ok : DialogResult::Cancel;
}

INT_PTR CALLBACK CWin32ConversionDialog::DialogProc(HWND window, UINT message, WPARAM wparam,
                                                    LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    reinterpret_cast<CWin32ConversionDialog*>(lparam)->m_hWnd = window;
  }
  auto* self = reinterpret_cast<CWin32ConversionDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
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
  ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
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
  std::wstring path;
  if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
    path.assign(length + 1, L'\0');
    path.resize(::DragQueryFileW(drop, 0, path.data(), length + 1));
  }
  ::DragFinish(drop);
  if (!path.empty()) {
    ::SetForegroundWindow(m_hWnd);
    m_dlg.OnOutsidePath(Utf8FromWide(path));
  }
}

std::string CWin32ConversionDialog::GetPathText() {
  return WindowText(::GetDlgItem(m_hWnd, IDC_FILE_PATH));
}

void CWin32ConversionDialog::SetPathText(const std::string& text) {
  ::SetDlgItemTextW(m_hWnd, IDC_FILE_PATH, WideFromUtf8(text).c_str());
}

std::string CWin32ConversionDialog::LoadResourceString(unsigned id) {
  // With no buffer, the string itself, read-only, and its length.
  const wchar_t* text = nullptr;
  const int length = ::LoadStringW(m_hInstance, id, reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 && text != nullptr
             ? Utf8FromWide(std::wstring_view(text, static_cast<std::size_t>(length)))
             : std::string();
}

bool CWin32ConversionDialog::HasSystemMenu() {
  return ::GetSystemMenu(m_hWnd, FALSE) != nullptr;
}

void CWin32ConversionDialog::AppendSystemMenuSeparator() {
  ::AppendMenuW(::GetSystemMenu(m_hWnd, FALSE), MF_SEPARATOR, 0, nullptr);
}

void CWin32ConversionDialog::AppendSystemMenuItem(unsigned command_id, const std::string& text) {
  ::AppendMenuW(::GetSystemMenu(m_hWnd, FALSE), MF_STRING, command_id, WideFromUtf8(text).c_str());
}

void CWin32ConversionDialog::SetWindowIcons() {
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hAppIcon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hAppIcon));
}

std::optional<FileChooserChoice> CWin32ConversionDialog::RunOpenFileChooser(
    const FileChooserRequest& request) {
  const std::wstring filter = ChooserFilter(request.filter);
  const std::wstring default_extension = WideFromUtf8(request.default_extension);
  std::vector<wchar_t> path(kChooserBufferSize, L'\0');
  std::vector<wchar_t> title(kChooserBufferSize, L'\0');

  OPENFILENAMEW chooser{};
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
  chooser.lpstrDefExt = default_extension.empty() ? nullptr : default_extension.c_str();
  if (!::GetOpenFileNameW(&chooser)) {
    return std::nullopt;
  }
  // The offset counts UTF-16 units: the folder part is converted on its own to find it in UTF-8.
  const std::wstring_view full(path.data());
  const std::size_t folder_units = std::min<std::size_t>(chooser.nFileOffset, full.size());
  return FileChooserChoice{Utf8FromWide(full), Utf8FromWide(full.substr(0, folder_units)).size(),
                           Utf8FromWide(title.data())};
}

std::optional<FileChooserChoice> CWin32ConversionDialog::ResolveOutsidePath(
    const std::string& path) {
  if (path.empty()) {
    return std::nullopt;
  }
  const std::wstring wide_path = WideFromUtf8(path);
  std::wstring full(MAX_PATH, L'\0');
  wchar_t* name = nullptr;
  DWORD length =
      ::GetFullPathNameW(wide_path.c_str(), static_cast<DWORD>(full.size()), full.data(), &name);
  if (length >= full.size()) {  // too small: length is the room needed
    full.assign(length, L'\0');
    length = ::GetFullPathNameW(wide_path.c_str(), length, full.data(), &name);
  }
  if (length == 0 || length >= full.size() || name == nullptr || *name == L'\0') {
    return std::nullopt;  // no file name part: a folder, or a path the system refuses
  }
  const auto name_offset = static_cast<std::size_t>(name - full.data());
  full.resize(length);
  const std::string folder = Utf8FromWide(std::wstring_view(full).substr(0, name_offset));
  return FileChooserChoice{Utf8FromWide(full), folder.size(),
                           Utf8FromWide(std::wstring_view(full).substr(name_offset))};
}

bool CWin32ConversionDialog::MoveWorkingDirectory(const std::string& folder) {
  return ::SetCurrentDirectoryW(WideFromUtf8(folder).c_str()) != 0;
}

void CWin32ConversionDialog::ShowPathEndAndFocusOk() {
  HWND edit = ::GetDlgItem(m_hWnd, IDC_FILE_PATH);
  const auto length = static_cast<WPARAM>(::GetWindowTextLengthW(edit));
  ::SendMessageW(edit, EM_SETSEL, length, static_cast<LPARAM>(length));
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  // The dialog's own way of moving the focus, so that OK also becomes the default button again.
  ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDOK)), TRUE);
}

void CWin32ConversionDialog::RunAboutBox() {
  // Opened without a parent of its own: the application's main window owns it and is disabled
  // while it runs.
  HWND owner = theApp.m_pMainWnd != nullptr ? theApp.m_pMainWnd->GetSafeHwnd() : m_hWnd;
  ::DialogBoxParamW(m_hInstance, MAKEINTRESOURCEW(IDD_ABOUT_BOX), owner, &AboutBoxProc, 0);
}

void CWin32ConversionDialog::ShowMessage(MessageKind kind, const std::string& text) {
  // Owned by the dialog, which it disables while it runs; Enter and Escape dismiss it.
  ::MessageBoxW(
      m_hWnd, WideFromUtf8(text).c_str(), WideFromUtf8(kMessageCaption).c_str(),
      static_cast<UINT>(MB_OK | (kind == MessageKind::Error ? MB_ICONERROR : MB_ICONINFORMATION)));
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

}  // namespace tolvane::app
