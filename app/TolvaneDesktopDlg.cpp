#include "app/TolvaneDesktopDlg.h"

#include "app/dialog_texts.h"
#include "app/pack_messages.h"
#include "disk/file_system.h"
#include "disk/path.h"
#include "format/name_field.h"
#include "pack/file_packer.h"
#include "pack/handheld_names.h"
#include "read/image_verdict.h"
#include "res/resource.h"

namespace tolvane::app {

CTolvaneDesktopDlg::CTolvaneDesktopDlg(CDialogHost& host, disk::FileSystem* file_system)
    : m_host(host),
      m_pOwnFileSystem(file_system ? nullptr : disk::MakeRealFileSystem()),
      m_disk(file_system ? *file_system : *m_pOwnFileSystem) {}

CTolvaneDesktopDlg::~CTolvaneDesktopDlg() = default;

void CTolvaneDesktopDlg::UpdateData(bool save_and_validate) {
  ExchangeData(save_and_validate);
}

void CTolvaneDesktopDlg::ExchangeData(bool save_and_validate) {
  if (save_and_validate) {
    m_strFilePath = m_host.GetPathText();
  } else {
    m_host.SetPathText(m_strFilePath);
  }
}

bool CTolvaneDesktopDlg::InitConversionDialog() {
  UpdateData(false);
  if (m_host.HasSystemMenu()) {
    const std::string about_text = m_host.LoadResourceString(IDS_ABOUT_MENU_TEXT);
    if (!about_text.empty()) {
      m_host.AppendSystemMenuSeparator();
      m_host.AppendSystemMenuItem(IDM_ABOUT_BOX, about_text);
    }
  }
  m_host.SetWindowIcons();
  return true;  // the platform puts the focus on the first tab stop, OK
}

void CTolvaneDesktopDlg::OnSystemCommand(unsigned command_id, std::intptr_t parameter) {
  if ((command_id & 0xFFF0u) == IDM_ABOUT_BOX) {
    m_host.RunAboutBox();
  } else {
    m_host.DefaultSystemCommand(command_id, parameter);
  }
}

void CTolvaneDesktopDlg::OnBrowse() {
  UpdateData(true);
  const FileChooserRequest request{kChooserDefaultExtension, kChooserFilter, kChooserFlags};
  const auto choice = m_host.RunOpenFileChooser(request);
  if (choice) {
    TakeChoice(*choice);
  }
  UpdateData(false);
  if (choice) {
    m_host.ShowPathEndAndFocusOk();
  }
}

void CTolvaneDesktopDlg::OnOutsidePath(const std::string& path) {
  const auto choice = m_host.ResolveOutsidePath(path);
  if (!choice) {
    return;
  }
  TakeChoice(*choice);
  UpdateData(false);
  m_host.ShowPathEndAndFocusOk();
}

void CTolvaneDesktopDlg::TakeChoice(const FileChooserChoice& choice) {
  // The folder with its trailing separator, then the name as the chooser reports it. The whole
  // title is kept, however long: a cut name would point at some other file.
  const std::string folder = choice.full_path.substr(0, choice.file_offset);
  m_strFilePath = folder + choice.file_title;
  // Not every chooser moves the working directory itself (Wine's does not for a typed path), and
  // a path from outside never does.
  const bool reached = folder.empty() || m_host.MoveWorkingDirectory(folder);
  m_strChoiceOutOfReach = reached ? std::string() : m_strFilePath;
}

void CTolvaneDesktopDlg::OnConfirm() {
  // Take what the box shows now: a path typed or edited after the last "..." is the one meant.
  UpdateData(true);
  if (m_strFilePath.empty()) {
    m_host.EndDialog(DialogResult::Ok);
    return;
  }
  // An image that cannot go beside its source fails like one that cannot be created. A path
  // typed over that choice packs into the working directory, as any typed path does.
  if (m_strFilePath == m_strChoiceOutOfReach) {
    std::string folder = m_strFilePath.substr(
        0, m_strFilePath.size() - disk::LastPathComponent(m_strFilePath).size());
    // Shown without its closing separator, but for a root ("/", "C:\").
    if (folder.size() > 1 && folder[folder.size() - 2] != ':') {
      folder.pop_back();
    }
    m_host.ShowMessage(MessageKind::Error, OutOfReachText(folder));
    m_host.ExitProcess(-1);
    return;
  }
  if (!Pack()) {
    m_host.ExitProcess(-1);
    return;
  }
  m_host.EndDialog(DialogResult::Ok);
}

std::string CTolvaneDesktopDlg::OutOfReachText(const std::string& folder) {
  // A folder that may not be entered, or that is not there, keeps its files out of reach too:
  // then the file is what cannot be packed, and why is told of it, not of the image.
  std::error_code error;
  const auto source = m_disk.OpenSource(m_strFilePath, error);
  if (source) {
    return FolderOutOfReachText(m_strFilePath, folder);
  }
  PackFailure failure;
  failure.source_path = m_strFilePath;
  failure.outcome.result = pack::PackResult::SourceNotOpened;
  failure.outcome.error = error;
  failure.source_is_folder = m_disk.IsFolder(m_strFilePath);
  failure.unreachable_folder = folder;
  return PackFailureText(failure);
}

bool CTolvaneDesktopDlg::Pack() {
  pack::PackOptions options;
  options.file_system = &m_disk;
  // Asked before: once packed, the folder holds the new image as well.
  const bool image_already = read::IsImageAlready(m_disk, m_strFilePath);
  const pack::PackOutcome outcome = pack::PackFile(m_strFilePath, options);
  PackFailure failure;
  failure.source_path = m_strFilePath;
  failure.outcome = outcome;
  // In place, but not known to be durable: said, and the run ends as a failure, once the user
  // has also heard what the image means for the handheld.
  const bool unsynced = outcome.result == pack::PackResult::PackedFolderNotSynced;
  if (outcome.result != pack::PackResult::Packed && !unsynced) {
    failure.source_is_folder = m_disk.IsFolder(m_strFilePath);
    failure.image_folder = m_disk.WorkingFolder();
    m_host.ShowMessage(MessageKind::Error, PackFailureText(failure));
    return false;
  }
  if (unsynced) {
    failure.image_folder = m_disk.WorkingFolder();
    m_host.ShowMessage(MessageKind::Error, FolderNotSyncedText(failure));
  }
  // What tolvane pack warns of, one box each, in the order it does.
  const std::string image_name(disk::LastPathComponent(outcome.output_path));
  if (image_already) {
    m_host.ShowMessage(MessageKind::Information,
                       ImageOfAnImageText(image_name, outcome.stored_name));
  }
  if (format::NameFieldReplacesCharacters(outcome.stored_name)) {
    m_host.ShowMessage(MessageKind::Information,
                       HandheldNameReplacedText(image_name, outcome.handheld_name));
  }
  // The folder is the working directory, so the other images come as bare file names.
  const std::vector<std::string> sharing =
      pack::OtherImagesWithItsName(m_disk, outcome.output_path);
  if (!sharing.empty()) {
    m_host.ShowMessage(MessageKind::Information,
                       HandheldNameClashText(image_name, outcome.handheld_name, sharing));
  }
  return !unsynced;
}

void CTolvaneDesktopDlg::OnCancel() {
  m_host.EndDialog(DialogResult::Cancel);
}

IconOrigin CentredIconOrigin(int client_width, int client_height, int icon_width, int icon_height) {
  return {(client_width - icon_width + 1) / 2, (client_height - icon_height + 1) / 2};
}

}  // namespace tolvane::app
