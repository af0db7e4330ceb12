#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "disk/disk_error.h"
#include "disk/file_system_win32.h"
#include "disk/hidden_name.h"
#include "disk/interrupt.h"
#include "disk/path.h"

namespace tolvane::disk {

namespace {

std::error_code Win32Error(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

// --- The console table ---------------------------------------------------------------------------
//
// A file being written is hidden and marked for deletion: however the process ends, even killed,
// Windows deletes it. The mark is lifted only the moment before the file is moved onto its name;
// a kill in that moment can leave it (a later run removes it: RemoveLeftoverHiddenFiles). Ctrl+C,
// Ctrl+Break and closing the console run their handler on a thread of their own: it waits for a
// move under way to end and lets no other begin, then lets the process end, which deletes every
// file still marked. Process-wide, like the console events.
//
// Where the program asked for it (StopAtInterrupts), the first event only asks the run to stop:
// it ends the process itself once its finished files are in place. Ctrl+C and Ctrl+Break let it
// take the time it needs; closing the console ends the process a few seconds after the event
// whatever the handler does, so the run has until just before then, and the process then ends
// as it always did.

struct ConsoleTable {
  std::mutex moving;    // held from lifting a file's mark until its move is done
  bool ending = false;  // a console event is ending the process
  HiddenNameOrigin origin;
  std::atomic<bool> stop_at_interrupts{false};
  std::atomic<bool> stop_requested{false};
};

ConsoleTable console_table;

// Windows gives a handler of the close event 5 seconds before it ends the process.
constexpr DWORD kCloseGraceMilliseconds = 4000;

BOOL WINAPI EndAfterAnyMove(DWORD event) {
  if (console_table.stop_at_interrupts.load() && !console_table.stop_requested.exchange(true)) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
      return TRUE;  // handled: the run stops and ends the process
    }
    ::Sleep(kCloseGraceMilliseconds);  // the run ends the process meanwhile, if it can
  }
  const std::lock_guard lock(console_table.moving);
  console_table.ending = true;
  return FALSE;  // the next handler, by default the system's, ends the process
}

HiddenNameOrigin FindOrigin() {
  // Windows numbers processes for the machine, and a process's start time tells a reused number
  // apart, so the machine alone says where a name comes from: its boot tag stays 0.
  char name[256] = {};
  DWORD size = sizeof name;
  HiddenNameOrigin origin;
  if (::GetComputerNameExA(ComputerNamePhysicalDnsFullyQualified, name, &size) && size > 0) {
    origin.host = NameTag(std::string_view(name, size));
    origin.known = true;
  }
  return origin;
}

void Prepare() {
  static std::once_flag once;
  std::call_once(once, [] {
    console_table.origin = FindOrigin();
    ::SetConsoleCtrlHandler(&EndAfterAnyMove, TRUE);
  });
}

bool MarkForDeletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Whether the process numbered `pid` may have made a file created at `created`: it runs, and it
// started before the file was made.
bool MayBeWriter(std::uint64_t pid, const FILETIME& created) {
  if (pid > MAXDWORD) {
    return false;
  }
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) {
    return ::GetLastError() != ERROR_INVALID_PARAMETER;  // refused: it runs, as another user
  }
  bool writer = true;
  FILETIME started, ended, kernel, user;
  DWORD exit_code = 0;
  if (::GetExitCodeProcess(process, &exit_code) && exit_code != STILL_ACTIVE) {
    writer = false;
  } else if (::GetProcessTimes(process, &started, &ended, &kernel, &user)) {
    writer = ::CompareFileTime(&started, &created) <= 0;
  }
  ::CloseHandle(process);
  return writer;
}

// Removes from `directory` the hidden files whose writer is gone, in one listing of those names.
void RemoveLeftoverHiddenFiles(const std::string& directory) {
  const HiddenNameOrigin& here = ThisProcessOrigin();
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA(JoinPath(directory, ".tolvane-*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    const auto name = ParseHiddenName(found.cFileName);
    if (!name || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    const FILETIME created = found.ftCreationTime;
    if (IsLeftOver(
            *name, here, [&](std::uint64_t pid) { return MayBeWriter(pid, created); },
            [] { return false; })) {
      // Refused while a writer still holds it open.
      ::DeleteFileA(JoinPath(directory, found.cFileName).c_str());
    }
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
}

// A name Windows refuses: reserved characters and control characters.
bool IsRefusedName(const std::string& name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c)) {
      return true;
    }
  }
  return name.empty() || name == "." || name == "..";
}

// Written under a hidden name beside the target, marked for deletion, and moved onto the target
// once complete and flushed.
class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(HANDLE handle, std::string temporary_path, std::string target_path,
                  ExistingEntry existing, bool target_is_folder_link, FileId folder_id)
      : handle_(handle),
        temporary_path_(std::move(temporary_path)),
        target_path_(std::move(target_path)),
        existing_(existing),
        target_is_folder_link_(target_is_folder_link),
        folder_id_(folder_id) {}

  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);  // still marked: Windows deletes it
    }
  }

  std::error_code Write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      DWORD wrote = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (!::WriteFile(handle_, bytes.data(), chunk, &wrote, nullptr)) {
        return LastSystemError();
      }
      if (wrote == 0) {
        return Win32Error(ERROR_WRITE_FAULT);  // no progress: waiting would never end
      }
      bytes = bytes.subspan(wrote);
    }
    return {};
  }

  std::error_code Sync() override {
    return ::FlushFileBuffers(handle_) ? std::error_code{} : LastSystemError();
  }

  // Windows can flush a whole volume only with administrator rights: each file is flushed instead.
  std::error_code SyncFileSystem() override {
    return std::make_error_code(std::errc::not_supported);
  }
  bool SyncedOnItsOwn() const override { return true; }

  std::error_code PutInPlace() override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return Win32Error(ERROR_INVALID_HANDLE);
    }
    const std::lock_guard lock(console_table.moving);
    if (console_table.ending) {
      return Win32Error(ERROR_OPERATION_ABORTED);
    }
    // The image is not to stay hidden; then the mark goes, for as short a time as can be before
    // the move, which needs the file closed.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic) ||
        !MarkForDeletion(handle_, false)) {
      return LastSystemError();
    }
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) {
      const std::error_code error = LastSystemError();
      ::DeleteFileA(temporary_path_.c_str());
      return error;
    }
    const std::error_code error = Move();
    if (error) {
      ::DeleteFileA(temporary_path_.c_str());
    }
    return error;
  }

  // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
  std::error_code SyncDirectory() override { return {}; }

  FileId FolderId() const override { return folder_id_; }

 private:
  std::error_code Move() {
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (existing_ == ExistingEntry::Replace) {
      flags |= MOVEFILE_REPLACE_EXISTING;
      // A link to a folder is an entry of its own; removing it leaves the folder it names alone.
      if (target_is_folder_link_ && !::RemoveDirectoryA(target_path_.c_str()) &&
          ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return LastSystemError();
      }
    }
    if (!::MoveFileExA(temporary_path_.c_str(), target_path_.c_str(), flags)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return std::make_error_code(std::errc::file_exists);
      }
      const DWORD now = ::GetFileAttributesA(target_path_.c_str());
      if (code == ERROR_ACCESS_DENIED && now != INVALID_FILE_ATTRIBUTES &&
          (now & FILE_ATTRIBUTE_DIRECTORY)) {
        return make_error_code(DiskError::OutputIsFolder);  // one appeared since the check
      }
      return Win32Error(code);
    }
    return {};
  }

  HANDLE handle_;
  std::string temporary_path_;
  std::string target_path_;
  ExistingEntry existing_;
  bool target_is_folder_link_;
  FileId folder_id_;
};

}  // namespace

void StopAtInterrupts() {
  Prepare();
  console_table.stop_at_interrupts.store(true);
}

bool StopRequested() {
  return console_table.stop_requested.load(std::memory_order_relaxed);
}

void EndAsInterrupted() {
  if (StopRequested()) {
    // The status of a process that Ctrl+C ended.
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  }
}

const HiddenNameOrigin& ThisProcessOrigin() {
  Prepare();
  return console_table.origin;
}

std::unique_ptr<OutputFile> Win32FileSystem::CreateOutput(const std::string& path,
                                                          ExistingEntry existing, FilePermissions,
                                                          std::error_code& error) {
  // What stands at the name decides, before a byte is written; a refused name shows here too.
  if (IsRefusedName(std::string(LastPathComponent(path)))) {
    error = Win32Error(ERROR_INVALID_NAME);
    return nullptr;
  }
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  bool folder_link = false;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) {
      error = Win32Error(code);
      return nullptr;
    }
  } else {
    const bool reparse_point = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if (existing == ExistingEntry::Keep) {
      error = std::make_error_code(std::errc::file_exists);
      return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !reparse_point) {
      error = make_error_code(DiskError::OutputIsFolder);
      return nullptr;
    }
    // A read-only file stays protected, as it would be from being opened for writing.
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !reparse_point) {
      error = make_error_code(DiskError::ReadOnlyFile);
      return nullptr;
    }
    folder_link = reparse_point && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  const std::string directory = DirectoryOf(path);
  const HiddenNameOrigin& origin = ThisProcessOrigin();
  // Once a run and folder: what writers now gone left hidden there.
  const auto folder = folder_ids_.try_emplace(directory, FileId{1, folder_ids_.size() + 1, 0});
  if (folder.second) {
    RemoveLeftoverHiddenFiles(directory);
  }
  static std::atomic<std::uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const HiddenName hidden{origin.host, origin.boot, ::GetCurrentProcessId(), counter++};
    std::string temporary_path = JoinPath(directory, HiddenNameText(hidden));
    HANDLE handle = ::CreateFileA(temporary_path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() != ERROR_FILE_EXISTS) {
        break;
      }
      continue;
    }
    if (!MarkForDeletion(handle, true)) {
      error = LastSystemError();
      ::CloseHandle(handle);
      ::DeleteFileA(temporary_path.c_str());
      return nullptr;
    }
    return std::make_unique<Win32OutputFile>(handle, std::move(temporary_path), path, existing,
                                             folder_link, folder.first->second);
  }
  error = LastSystemError();
  return nullptr;
}

}  // namespace tolvane::disk
