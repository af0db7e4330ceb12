// The application: opens the conversion dialog as its main window and ends with it.

#include <wx/app.h>
#include <wx/image.h>

#include "app/wx/ConversionDialog_wx.h"
#include "stream_db/file_system.h"

class CTolvaneDesktopApp : public wxApp {
 public:
  bool OnInit() override {
    m_bRunMessageLoop = InitInstance();
    return true;  // false would make wxWidgets exit with status 255, a packing failure's status
  }
  int OnRun() override { return m_bRunMessageLoop ? wxApp::OnRun() : 0; }

 private:
  // Runs the dialog and returns false: there is no message loop after it. The command line is
  // not looked at.
  bool InitInstance() {
    stream_db::IgnoreFileSizeLimitSignal();
    wxImage::AddHandler(new wxPNGHandler);
    CWxConversionDialog dlg(nullptr);
    SetTopWindow(&dlg);
    dlg.ShowModal();
    return false;
  }

  bool m_bRunMessageLoop = false;
};

wxIMPLEMENT_APP(CTolvaneDesktopApp);
