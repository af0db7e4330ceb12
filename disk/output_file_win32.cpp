#include <windows.h>

#include <atomic>
#include <cstring>

#include "disk/disk_error.h"
#include "disk/file_id_win32.h"
#include "disk/file_system_win32.h"
#include "disk/path.h"

namespace stream_db {

namespace {

std::error_code Win32Error(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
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

// Written under a hidden name beside the target and moved onto it once complete and flushed.
class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(HANDLE handle, std::string temporary_path, std::string target_path,
                  ExistingEntry existing, bool target_is_folder_link)
      : handle_(handle),
        temporary_path_(std::move(temporary_path)),
        target_path_(std::move(target_path)),
        existing_(existing),
        target_is_folder_link_(target_is_folder_link),
        id_(FileIdOfHandle(handle)) {}

  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
    if (!placed_) {
      ::DeleteFileA(temporary_path_.c_str());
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

  std::error_code PutInPlace() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) {
      return LastSystemError();
    }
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
    placed_ = true;
    return {};
  }

  FileId Id() const override { return id_; }

 private:
  HANDLE handle_;
  std::string temporary_path_;
  std::string target_path_;
  ExistingEntry existing_;
  bool target_is_folder_link_;
  FileId id_;
  bool placed_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> Win32FileSystem::CreateOutput(const std::string& path,
                                                          ExistingEntry existing,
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
      error = Win32Error(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    folder_link = reparse_point && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  static std::atomic<unsigned> counter{0};
  const std::string directory = DirectoryOf(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary_path =
        JoinPath(directory, ".tolvane-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                std::to_string(counter++) + ".tmp");
    HANDLE handle = ::CreateFileA(temporary_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return std::make_unique<Win32OutputFile>(handle, std::move(temporary_path), path, existing,
                                               folder_link);
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  error = LastSystemError();
  return nullptr;
}

// Windows can flush a whole volume only with administrator rights: each file is flushed instead.
std::error_code Win32FileSystem::SyncFileSystem(const std::string&) {
  return std::make_error_code(std::errc::not_supported);
}

// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
std::error_code Win32FileSystem::SyncDirectory(const std::string&) {
  return {};
}

}  // namespace stream_db
