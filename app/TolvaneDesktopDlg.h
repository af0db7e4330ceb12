#pragma once

// The conversion dialog's behaviour, once for every platform: what "...", OK, Cancel and the
// About command do to the path and to the process.

#include <cstdint>
#include <string>

#include "app/dialog_host.h"

class CTolvaneDesktopDlg {
 public:
  explicit CTolvaneDesktopDlg(CDialogHost& host);

  // true: from the edit box into m_strFilePath; false: from m_strFilePath into the edit box.
  void UpdateData(bool save_and_validate = true);
  void ExchangeData(bool save_and_validate);

  bool InitConversionDialog();
  void OnSystemCommand(unsigned command_id, std::intptr_t parameter);
  void OnBrowse();
  void OnConfirm();
  void OnCancel();

  std::string m_strFilePath;

 private:
  CDialogHost& m_host;
};

// Where the minimised window draws its icon: centred in the client area.
struct IconOrigin {
  int x = 0;
  int y = 0;
};
IconOrigin CentredIconOrigin(int client_width, int client_height, int icon_width, int icon_height);
