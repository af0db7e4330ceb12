#pragma once

// The conversion dialog's behaviour, once for every platform: what "...", OK, Cancel and the
// About command do to the path and to the process.

#include <cstdint>
#include <memory>
#include <string>

#include "app/dialog_host.h"

namespace tolvane::disk {
class FileSystem;
}

namespace tolvane::app {

class CTolvaneDesktopDlg {
 public:
  // `file_system`: the disk the packer writes through; null for the machine's own.
  explicit CTolvaneDesktopDlg(CDialogHost& host, disk::FileSystem* file_system = nullptr);
  ~CTolvaneDesktopDlg();

  // true: from the edit box into m_strFilePath; false: from m_strFilePath into the edit box.
  void UpdateData(bool save_and_validate = true);
  void ExchangeData(bool save_and_validate);

  bool InitConversionDialog();
  void OnSystemCommand(unsigned command_id, std::intptr_t parameter);
  void OnBrowse();
  // A path from outside (the command line, a file dropped on the dialog), taken as if it had
  // been chosen with "...". Nothing is packed until OK.
  void OnOutsidePath(const std::string& path);
  void OnConfirm();
  void OnCancel();

  std::string m_strFilePath;

 private:
  // Puts the chosen file in the path and its folder as the working directory, where the image
  // will be written.
  void TakeChoice(const FileChooserChoice& choice);
  // Packs m_strFilePath into the working directory: true once the image is in place. Otherwise
  // the user has been told why.
  bool Pack();
  // Why m_strFilePath, whose folder (as shown) could not be made the working directory, cannot
  // be packed.
  std::string OutOfReachText(const std::string& folder);

  CDialogHost& m_host;
  std::unique_ptr<disk::FileSystem> m_pOwnFileSystem;  // when none was given
  disk::FileSystem& m_disk;
  // A choice whose folder could not be made the working directory: packing it would put the
  // image somewhere else than beside its source. Empty when the last choice's folder was reached.
  std::string m_strChoiceOutOfReach;
};

// Where the minimised window draws its icon: centred in the client area.
struct IconOrigin {
  int x = 0;
  int y = 0;
};
IconOrigin CentredIconOrigin(int client_width, int client_height, int icon_width, int icon_height);

}  // namespace tolvane::app
