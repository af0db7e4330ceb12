// On Windows the system's codes are Win32 errors; the packer's generic ones are errno values.
// Paths are UTF-8.

#include <windows.h>

#include <string>

#include "app/pack_messages.h"
#include "app/wide_text_win32.h"

namespace tolvane::app {

// The category is tested first because the same number differs between the two sets: 5 is
// ERROR_ACCESS_DENIED as a Win32 code but EIO as an errno value. Other categories and unlisted
// codes give Other.
SystemReason ClassifySystemError(const std::error_code& error) {
  if (error.category() == std::generic_category()) {
    return ClassifyErrno(error.value());
  }
  if (error.category() != std::system_category()) {
    return SystemReason::Other;
  }
  switch (static_cast<DWORD>(error.value())) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
      return SystemReason::NotFound;
    case ERROR_ACCESS_DENIED:
      return SystemReason::AccessDenied;
    case ERROR_WRITE_PROTECT:
      return SystemReason::ReadOnlyDisk;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return SystemReason::DiskFull;
    case ERROR_FILE_TOO_LARGE:
      return SystemReason::FileTooLarge;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return SystemReason::NameRefused;
    case ERROR_FILENAME_EXCED_RANGE:
      return SystemReason::NameTooLong;
    case ERROR_CANT_RESOLVE_FILENAME:  // links that lead to each other
      return SystemReason::LinkLoop;
    default:
      return SystemReason::Other;
  }
}

std::string SystemReasonText(const std::error_code& error) {
  if (error.category() != std::system_category()) {
    return error.message();
  }
  // The wide text, whatever the process's code page.
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer; LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone, since
  // no arguments are passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // On failure length is 0 and text stays null, which a wstring must not be built from; the result
  // is then empty.
  std::wstring wide(text != nullptr ? text : L"", length);
  ::LocalFree(text);
  // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                           wide.back() == L'.')) {
    wide.pop_back();
  }
  // Reached when the system has no text for the code.
  if (wide.empty()) {
    return "code " + std::to_string(error.value());
  }
  return Utf8FromWide(wide);
}

}  // namespace tolvane::app
