// The application: opens the conversion dialog as its main window and ends with it.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>

#include "app/start_arguments.h"
#include "app/wx/ConversionDialog_wx.h"
#include "disk/program_folder.h"

namespace tolvane::app {

// The desktop entry is tolvane-desktop.desktop: its StartupWMClass, the X11 window class and the
// Wayland app_id are all this name, so that docks and task switchers tie the window to it.
constexpr char kDesktopId[] = "tolvane-desktop";

class CTolvaneDesktopApp : public wxApp {
 public:
  explicit CTolvaneDesktopApp(std::optional<std::string> start_path)
      : m_startPath(std::move(start_path)) {
    // wxWidgets makes the display name the X11 window class of every window it creates. Every
    // text people read names the program itself.
    SetAppDisplayName(kDesktopId);
  }

  bool OnInit() override {
    m_bRunMessageLoop = InitInstance();
    return true;  // false would make wxWidgets exit with status 255, a packing failure's status
  }
  int OnRun() override { return m_bRunMessageLoop ? wxApp::OnRun() : 0; }

 private:
  // Runs the dialog and returns false: there is no message loop after it.
  bool InitInstance() {
    // A write past the file-size limit fails with an error, not a kill half way through.
    ::signal(SIGXFSZ, SIG_IGN);
    wxImage::AddHandler(new wxPNGHandler);
    CWxConversionDialog dlg(nullptr, m_startPath);
    SetTopWindow(&dlg);
    dlg.ShowModal();
    return false;
  }

  std::optional<std::string> m_startPath;
  bool m_bRunMessageLoop = false;
};

}  // namespace tolvane::app

int main(int argc, char** argv) {
  // Read before wxWidgets sees them: it would take options of its own from them, and the two
  // texts need no display. A path stays the bytes the file system uses.
  const tolvane::app::StartRequest request =
      tolvane::app::ParseStartArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (request.kind != tolvane::app::StartRequest::Kind::Dialog) {
    // The help follows the user's language, as tolvane's does; the dialog itself is French.
    tolvane::format::UseUserLanguage(tolvane::disk::FolderBesideProgram("share/locale"));
    std::fputs(request.kind == tolvane::app::StartRequest::Kind::Help
                   ? tolvane::format::Tr(tolvane::app::kStartHelpText)
                   : tolvane::app::kStartVersionText,
               stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The dialog draws nothing with OpenGL, yet GDK starts the GL driver when it opens the display,
  // only to choose visuals for GL: with a software driver that is most of the start-up time. A
  // value the user set is kept.
  ::setenv("GDK_GL", "disable", 0);
  wxApp::SetInstance(new tolvane::app::CTolvaneDesktopApp(request.path));
  // Only a program name reaches wxWidgets, so that no argument is taken as one of its options. It
  // is the desktop entry's: GTK takes its program name, the Wayland app_id, from it.
  std::string toolkit_name = tolvane::app::kDesktopId;
  char* toolkit_argv[] = {toolkit_name.data(), nullptr};
  int toolkit_argc = 1;
  return wxEntry(toolkit_argc, toolkit_argv);
}
