#pragma once

// What the conversion dialog needs from the platform it runs on, and nothing more. Each host
// (Win32, wxWidgets, the tests' fake) implements it for one real window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvane::app {

enum class DialogResult { Ok = 1, Cancel = 2 };

// The icon of a message box: a failure, or something the user should know.
enum class MessageKind { Error, Information };

struct FileChooserRequest {
  std::string default_extension;  // without the dot
  // Pairs of description and pattern, separated and ended by '|', the last pair followed by "||".
  std::string filter;
  std::uint32_t flags = 0;  // the Windows open-file flags (OFN_*) asked for
};

struct FileChooserChoice {
  std::string full_path;
  std::size_t file_offset = 0;  // where the file-name part of full_path begins
  std::string file_title;       // the file's name with its extension, as the chooser reports it
};

class CDialogHost {
 public:
  virtual ~CDialogHost() = default;

  // Data exchange with edit box IDC_FILE_PATH.
  virtual std::string GetPathText() = 0;
  virtual void SetPathText(const std::string& text) = 0;

  // Window set-up.
  virtual std::string LoadResourceString(unsigned id) = 0;  // empty when missing
  virtual bool HasSystemMenu() = 0;
  virtual void AppendSystemMenuSeparator() = 0;
  virtual void AppendSystemMenuItem(unsigned command_id, const std::string& text) = 0;
  virtual void SetWindowIcons() = 0;  // IDI_APP_ICON, as the big and the small icon

  // Platform services. A confirmed choice leaves the working directory in the chosen folder.
  virtual std::optional<FileChooserChoice> RunOpenFileChooser(
      const FileChooserRequest& request) = 0;
  // A path from outside the dialog (the command line, a drop) as the chooser would have reported
  // it: made absolute against the working directory and split into folder and name. Nothing when
  // it names no file (empty, or ending in a separator).
  virtual std::optional<FileChooserChoice> ResolveOutsidePath(const std::string& path) = 0;
  // Makes `folder` the working directory; false when the system refuses.
  virtual bool MoveWorkingDirectory(const std::string& folder) = 0;
  // After a path was taken in: the end of the box's text in view, the focus on OK.
  virtual void ShowPathEndAndFocusOk() = 0;
  virtual void RunAboutBox() = 0;
  // A modal message box owned by the dialog, titled kMessageCaption, with one OK button (which
  // Enter and Escape press too); returns once the user has dismissed it. `text` is UTF-8.
  virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;
  virtual void DefaultSystemCommand(unsigned command_id, std::intptr_t parameter) = 0;
  virtual void EndDialog(DialogResult result) = 0;
  // Ends the whole process at once; a real host does not return.
  virtual void ExitProcess(int status) = 0;
};

}  // namespace tolvane::app
