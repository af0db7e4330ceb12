// Looks at the running TolvaneDesktop.exe from another process, as a test needs to: waits for its
// windows, reads the path box, checks the dialogs against their templates, and posts system
// commands. tests/win32/e2e_wine.sh runs it under Wine next to the program.
//
//   dialog_probe wait TITLE [SECONDS]   a visible top-level window with that title appears
//   dialog_probe gone TITLE [SECONDS]   no such window is left
//   dialog_probe text                   prints the text of the path box, as UTF-8
//   dialog_probe point ID               prints the screen point in the middle of control ID
//   dialog_probe check-main             template 102, texts, styles, tab order, centring
//   dialog_probe check-about            template 100, owner disabled, centred over the dialog
//   dialog_probe check-chooser          the open-file chooser over the dialog: its filters, the
//                                       first one selected, no read-only box
//   dialog_probe syscommand ID          posts WM_SYSCOMMAND ID to the dialog
//   dialog_probe shown                  prints the id of the control with the focus and the
//                                       index of the path box's first visible character
//   dialog_probe message                prints the text of the message box "TolvaneDesktop", as
//                                       UTF-8, after checking that it is a system message box
//                                       owned by the dialog, which it disables, with one button,
//                                       OK
//
// Exit status: 0 when all is as expected, 1 when a check fails (each failure printed), 2 when the
// window is not there or the command is wrong.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kMainTitle = "TolvaneDesktop v1.0";
constexpr const char* kAboutTitle = "A propos de TolvaneDesktop";
constexpr const char* kMessageTitle = "TolvaneDesktop";

struct ControlTemplate {
  int id;
  const char* text;  // nullptr: not compared
  int x, y, width, height;
  DWORD styles;                   // bits that must be set
  bool sized_by_content = false;  // an icon static takes the size of its icon
};

struct DialogTemplate {
  const char* title;
  int width, height;
  DWORD styles, forbidden_styles, ex_styles;
  std::vector<ControlTemplate> controls;  // in template order, which is the tab order
};

// The templates as the resource script gives them, in dialog units.
const DialogTemplate kConversionDialog{
    kMainTitle,
    320,
    57,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME,
    WS_EX_APPWINDOW,
    {
        {IDOK, "OK", 260, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {IDCANCEL, "Annuler", 260, 34, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
        // The border is checked apart: the dialog manager may turn it into a sunken edge.
        {1000, nullptr, 17, 28, 182, 14, WS_TABSTOP | ES_AUTOHSCROLL},
        {1002, "Fichier a transformer (carte -.gif- ou configuration -.inf)", 7, 7, 248, 42,
         BS_GROUPBOX},
        {1001, "...", 209, 28, 21, 14, BS_PUSHBUTTON | WS_TABSTOP},
    },
};

const DialogTemplate kAboutBox{
    kAboutTitle,
    235,
    55,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME,
    0,
    {
        // A classic template keeps ids in 16 bits: "no id" (-1) reads back as 0xFFFF.
        {0xFFFF, nullptr, 11, 17, 20, 20, SS_ICON, true},
        {0xFFFF, "TolvaneDesktop version 1.0", 40, 10, 119, 8, SS_LEFT | SS_NOPREFIX | WS_GROUP},
        {0xFFFF, "Copyright (C) 2026\nLes d\u00E9veloppeurs de TolvaneDesktop", 40, 25, 133, 16,
         SS_LEFT | WS_GROUP},
        {IDOK, "OK", 178, 7, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    },
};

int failures = 0;

void Fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  ++failures;
}

void Expect(bool condition, const std::string& what) {
  if (!condition) {
    Fail(what);
  }
}

std::string RectText(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

HWND FindVisibleWindow(const char* title) {
  HWND window = ::FindWindowA(nullptr, title);
  return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}

HWND RequireWindow(const char* title) {
  HWND window = FindVisibleWindow(title);
  if (window == nullptr) {
    std::printf("no visible window \"%s\"\n", title);
    std::exit(2);
  }
  return window;
}

// Another process's control answers WM_GETTEXT; GetWindowText would not ask it. In UTF-16, as
// the control holds it, given as UTF-8: any file name and any accented text comes through.
std::string ControlTextUtf8(HWND control) {
  const auto length = static_cast<std::size_t>(::SendMessageW(control, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  const auto copied =
      ::SendMessageW(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
  std::string utf8(text.size() * 3 + 1, '\0');
  const int converted =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(std::max(converted, 0)));
  return utf8;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  ::GetClassNameA(window, name, sizeof(name));
  return name;
}

RECT ClientRectOnScreen(HWND dialog) {
  RECT client{};
  ::GetClientRect(dialog, &client);
  ::MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

// The dialog's base units, found back from its client area: the system sized that area from the
// template with MulDiv(width, x units, 4) and MulDiv(height, y units, 8).
bool FindBaseUnits(const DialogTemplate& dialog, const RECT& client, int& x_units, int& y_units) {
  x_units = y_units = 0;
  for (int units = 1; units < 64; ++units) {
    if (x_units == 0 && ::MulDiv(dialog.width, units, 4) == client.right - client.left) {
      x_units = units;
    }
    if (y_units == 0 && ::MulDiv(dialog.height, units, 8) == client.bottom - client.top) {
      y_units = units;
    }
  }
  return x_units != 0 && y_units != 0;
}

void CheckDialog(HWND dialog, const DialogTemplate& expected) {
  const std::string name = std::string("\"") + expected.title + "\"";
  const auto styles = static_cast<DWORD>(::GetWindowLongPtrA(dialog, GWL_STYLE));
  const auto ex_styles = static_cast<DWORD>(::GetWindowLongPtrA(dialog, GWL_EXSTYLE));
  Expect((styles & expected.styles) == expected.styles, name + ": window styles");
  Expect((styles & expected.forbidden_styles) == 0, name + ": no minimise, maximise or sizing");
  Expect((ex_styles & expected.ex_styles) == expected.ex_styles, name + ": extended styles");

  const RECT client = ClientRectOnScreen(dialog);
  int x_units = 0;
  int y_units = 0;
  if (!FindBaseUnits(expected, client, x_units, y_units)) {
    Fail(name + ": client area " + RectText(client) + " is not " + std::to_string(expected.width) +
         " x " + std::to_string(expected.height) + " dialog units");
    return;
  }

  std::size_t index = 0;
  for (HWND control = ::GetWindow(dialog, GW_CHILD); control != nullptr;
       control = ::GetWindow(control, GW_HWNDNEXT), ++index) {
    if (index >= expected.controls.size()) {
      Fail(name + ": more controls than the template has");
      break;
    }
    const ControlTemplate& want = expected.controls[index];
    const std::string label =
        name + " control " + std::to_string(index) + " (id " + std::to_string(want.id) + ")";
    Expect(::GetDlgCtrlID(control) == want.id,
           label + ": id is " + std::to_string(::GetDlgCtrlID(control)));
    const auto control_styles = static_cast<DWORD>(::GetWindowLongPtrA(control, GWL_STYLE));
    // Button and static kinds are numbers in the low bits, not flags: compare them whole.
    const DWORD kind_mask = ClassOf(control) == "Edit" ? 0 : 0x1F;
    Expect((control_styles & want.styles & ~kind_mask) == (want.styles & ~kind_mask),
           label + ": styles");
    Expect(kind_mask == 0 || (control_styles & kind_mask) == (want.styles & kind_mask),
           label + ": kind");
    if (ClassOf(control) == "Edit") {
      const auto edges = static_cast<DWORD>(::GetWindowLongPtrA(control, GWL_EXSTYLE));
      Expect((control_styles & WS_BORDER) || (edges & WS_EX_CLIENTEDGE), label + ": border");
    }
    if (want.text != nullptr) {
      const std::string text = ControlTextUtf8(control);
      Expect(text == want.text, label + ": text \"" + text + "\"");
    }

    RECT actual{};
    ::GetWindowRect(control, &actual);
    const RECT wanted{
        client.left + ::MulDiv(want.x, x_units, 4),
        client.top + ::MulDiv(want.y, y_units, 8),
        client.left + ::MulDiv(want.x, x_units, 4) + ::MulDiv(want.width, x_units, 4),
        client.top + ::MulDiv(want.y, y_units, 8) + ::MulDiv(want.height, y_units, 8),
    };
    const bool placed = actual.left == wanted.left && actual.top == wanted.top;
    const bool sized =
        want.sized_by_content || (actual.right == wanted.right && actual.bottom == wanted.bottom);
    Expect(placed && sized,
           label + ": at " + RectText(actual) + ", template says " + RectText(wanted));
  }
  Expect(index == expected.controls.size(), name + ": " + std::to_string(index) +
                                                " controls, the template has " +
                                                std::to_string(expected.controls.size()));
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoA(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return monitor.rcWork;
}

// Where each window must be on the tests' 1024 x 768 screen, worked out by hand from the window
// sizes Wine gives the templates with its fonts (486 x 111 and 359 x 108 pixels): the dialog
// centred on the screen, (1024 - 486) / 2 = 269 and (768 - 111) / 2 = 329 (integer halves);
// the About box centred over the dialog, whose centre is (512, 384): 512 - 359 / 2 = 333 and
// 384 - 108 / 2 = 330.
constexpr RECT kDialogOnScreen{269, 329, 269 + 486, 329 + 111};
constexpr RECT kAboutOverDialog{333, 330, 333 + 359, 330 + 108};

void ExpectAt(HWND window, const RECT& expected, const std::string& what) {
  RECT actual{};
  ::GetWindowRect(window, &actual);
  Expect(actual.left == expected.left && actual.top == expected.top &&
             actual.right == expected.right && actual.bottom == expected.bottom,
         what + ": at " + RectText(actual) + ", expected at " + RectText(expected));
}

int CheckMain() {
  HWND dialog = RequireWindow(kMainTitle);
  CheckDialog(dialog, kConversionDialog);
  const RECT screen = WorkAreaOf(dialog);
  Expect(screen.right - screen.left == 1024 && screen.bottom - screen.top == 768,
         "the work area is " + RectText(screen) + ", not the tests' 1024 x 768 screen");
  ExpectAt(dialog, kDialogOnScreen, "the dialog centred on the screen");
  Expect(::GetWindow(dialog, GW_OWNER) == nullptr, "the dialog has no owner");

  return failures == 0 ? 0 : 1;
}

int CheckAbout() {
  HWND dialog = RequireWindow(kMainTitle);
  HWND about = RequireWindow(kAboutTitle);
  CheckDialog(about, kAboutBox);
  Expect(::GetWindow(about, GW_OWNER) == dialog, "the About box is owned by the dialog");
  Expect(!::IsWindowEnabled(dialog), "the dialog is disabled while the About box runs");
  ExpectAt(about, kAboutOverDialog, "the About box centred over the dialog");
  return failures == 0 ? 0 : 1;
}

struct OwnedSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK FindOwned(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<OwnedSearch*>(search_address);
  if (::GetWindow(window, GW_OWNER) == search->owner && ::IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The chooser is the visible window the dialog owns; its controls have the ids of the system's
// template.
int CheckChooser() {
  OwnedSearch search{RequireWindow(kMainTitle), nullptr};
  ::EnumWindows(&FindOwned, reinterpret_cast<LPARAM>(&search));
  HWND chooser = search.found;
  if (chooser == nullptr) {
    std::printf("no chooser over the dialog\n");
    return 2;
  }
  constexpr int kFileTypeList = 0x470;  // cmb1
  constexpr int kReadOnlyBox = 0x410;   // chx1
  HWND types = ::GetDlgItem(chooser, kFileTypeList);
  std::vector<std::string> entries;
  const auto count = ::SendMessageA(types, CB_GETCOUNT, 0, 0);
  for (WPARAM i = 0; count > 0 && i < static_cast<WPARAM>(count); ++i) {
    // The wide form: Wine hands another process's list text over only as it holds it.
    const auto length = ::SendMessageW(types, CB_GETLBTEXTLEN, i, 0);
    std::wstring wide(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    const auto copied =
        ::SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide.data()));
    wide.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
    std::string entry(wide.size() * 2 + 1, '\0');
    const int converted =
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), entry.data(),
                              static_cast<int>(entry.size()), nullptr, nullptr);
    entry.resize(static_cast<std::size_t>(std::max(converted, 0)));
    entries.push_back(entry);
  }
  const std::vector<std::string> wanted{"Image de carte (*.gif)", "Fichier d'etalonnage (*.inf)"};
  std::string listed;
  for (const auto& entry : entries) {
    listed += " \"" + entry + "\"";
  }
  Expect(entries == wanted, "the chooser's file types are" + listed);
  Expect(::SendMessageA(types, CB_GETCURSEL, 0, 0) == 0, "the first file type is selected");
  HWND read_only = ::GetDlgItem(chooser, kReadOnlyBox);
  Expect(read_only == nullptr || !::IsWindowVisible(read_only), "no read-only box");
  return failures == 0 ? 0 : 1;
}

int PrintShown() {
  HWND dialog = RequireWindow(kMainTitle);
  GUITHREADINFO thread{};
  thread.cbSize = sizeof(thread);
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &thread);
  const int focus = thread.hwndFocus != nullptr ? ::GetDlgCtrlID(thread.hwndFocus) : 0;
  // For a one-line edit box: the index of the first character in view.
  const auto first = ::SendMessageA(::GetDlgItem(dialog, 1000), EM_GETFIRSTVISIBLELINE, 0, 0);
  std::printf("%d %ld\n", focus, static_cast<long>(first));
  return 0;
}

// The system's message box: a dialog of class #32770, its text in static control 0xFFFF.
int PrintMessage() {
  HWND dialog = RequireWindow(kMainTitle);
  HWND box = RequireWindow(kMessageTitle);
  Expect(ClassOf(box) == "#32770", "the message box is of class " + ClassOf(box));
  Expect(::GetWindow(box, GW_OWNER) == dialog, "the message box is owned by the dialog");
  Expect(!::IsWindowEnabled(dialog), "the dialog is disabled while the message box runs");
  std::vector<int> buttons;
  std::string text;
  for (HWND control = ::GetWindow(box, GW_CHILD); control != nullptr;
       control = ::GetWindow(control, GW_HWNDNEXT)) {
    if (ClassOf(control) == "Button" && ::IsWindowVisible(control)) {
      buttons.push_back(::GetDlgCtrlID(control));
    }
    if (::GetDlgCtrlID(control) == 0xFFFF) {
      text = ControlTextUtf8(control);
    }
  }
  Expect(buttons == std::vector<int>{IDOK}, "the message box has one button, OK");
  std::printf("%s\n", text.c_str());
  return failures == 0 ? 0 : 1;
}

int WaitFor(const char* title, double seconds, bool present) {
  for (int waited = 0; waited <= static_cast<int>(seconds * 10); ++waited) {
    if ((FindVisibleWindow(title) != nullptr) == present) {
      return 0;
    }
    ::Sleep(100);
  }
  std::printf("window \"%s\" %s\n", title, present ? "did not appear" : "did not go");
  return 1;
}

int Usage() {
  std::printf(
      "usage: dialog_probe wait|gone TITLE [SECONDS] | text | point ID | check-main | "
      "check-about | check-chooser | syscommand ID | shown | message\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    return Usage();
  }
  const std::string& command = args[0];
  if ((command == "wait" || command == "gone") && args.size() >= 2) {
    const double seconds = args.size() >= 3 ? std::atof(args[2].c_str()) : 10.0;
    return WaitFor(args[1].c_str(), seconds, command == "wait");
  }
  if (command == "text" && args.size() == 1) {
    std::printf("%s\n", ControlTextUtf8(::GetDlgItem(RequireWindow(kMainTitle), 1000)).c_str());
    return 0;
  }
  if (command == "point" && args.size() == 2) {
    HWND control = ::GetDlgItem(RequireWindow(kMainTitle), std::atoi(args[1].c_str()));
    RECT r{};
    if (control == nullptr || !::GetWindowRect(control, &r)) {
      return Usage();
    }
    std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return 0;
  }
  if (command == "check-main" && args.size() == 1) {
    return CheckMain();
  }
  if (command == "check-about" && args.size() == 1) {
    return CheckAbout();
  }
  if (command == "check-chooser" && args.size() == 1) {
    return CheckChooser();
  }
  if (command == "shown" && args.size() == 1) {
    return PrintShown();
  }
  if (command == "message" && args.size() == 1) {
    return PrintMessage();
  }
  if (command == "syscommand" && args.size() == 2) {
    const auto id = static_cast<WPARAM>(std::strtoul(args[1].c_str(), nullptr, 0));
    return ::PostMessageA(RequireWindow(kMainTitle), WM_SYSCOMMAND, id, 0) ? 0 : 1;
  }
  return Usage();
}
