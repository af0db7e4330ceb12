/*
 * Opens, identifies, reads and replaces files through the ANSI Win32 calls, behind the FileSystem
 * interface that MakeRealFileSystem hands out. A source's attributes, size and identity are
 * captured when it is opened, and the returned object owns the handle until it is destroyed. An
 * output goes through a temporary file: CreateOutput makes it, Write appends to it, and Commit
 * closes it and renames it over the target, so the target is not touched before Commit.
 */
#include <windows.h>

#include <atomic>
#include <string>

#include "stream_db/file_system.h"
#include "stream_db/path.h"

namespace stream_db {
namespace {

// Has to run right after the call that failed: a later Win32 call, such as the CloseHandle of a
// clean-up, can overwrite the thread's last error.
std::error_code LastError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

bool HasWildcard(const std::string& path) {
  return path.find_first_of("*?") != std::string::npos;
}

class Win32SourceFile final : public SourceFile {
 public:
  Win32SourceFile(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info, bool regular)
      : handle_(handle), info_(info), regular_(regular) {}
  ~Win32SourceFile() override { ::CloseHandle(handle_); }

  FileId Id() const override {
    // Volume serial number and 64-bit index together identify the file whatever path led to it. A
    // high half of 1 and a low half of 2 give the index 0x100000002.
    return {info_.dwVolumeSerialNumber,
            (std::uint64_t{info_.nFileIndexHigh} << 32) | info_.nFileIndexLow};
  }
  bool IsRegularFile() const override { return regular_; }
  std::uint64_t Size() const override {
    return (std::uint64_t{info_.nFileSizeHigh} << 32) | info_.nFileSizeLow;
  }

  // Fills the buffers in order and returns the bytes read in total. A short count with `error`
  // untouched means the end of the file; a failed read sets `error` and still counts the bytes
  // that came before it.
  std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                       std::error_code& error) override {
    std::size_t total = 0;
    for (const auto& buffer : buffers) {
      std::size_t filled = 0;
      while (filled < buffer.size()) {
        DWORD got = 0;
        if (!::ReadFile(handle_, buffer.data() + filled, static_cast<DWORD>(buffer.size() - filled),
                        &got, nullptr)) {
          error = LastError();
          return total + filled;
        }
        if (got == 0) {
          return total + filled;
        }
        filled += got;
      }
      total += filled;
    }
    return total;
  }

 private:
  HANDLE handle_;
  BY_HANDLE_FILE_INFORMATION info_;
  bool regular_;
};

// Written under a temporary name beside the target and moved onto it once complete, so that an
// existing image is never left half overwritten.
class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(HANDLE handle, std::string temporary_path, std::string target_path)
      : handle_(handle),
        temporary_path_(std::move(temporary_path)),
        target_path_(std::move(target_path)) {}

  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
    // Covers an output abandoned before Commit as well as a Commit that failed. The handle is
    // closed first because it was opened without sharing, which would block the deletion.
    if (!committed_) {
      ::DeleteFileA(temporary_path_.c_str());
    }
  }

  std::error_code Write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      DWORD wrote = 0;
      // The 1 GiB cap keeps the cast to the 32-bit DWORD exact.
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (!::WriteFile(handle_, bytes.data(), chunk, &wrote, nullptr)) {
        return LastError();
      }
      bytes = bytes.subspan(wrote);
    }
    return {};
  }

  std::error_code Commit() override {
    HANDLE handle = handle_;
    // Forgotten before the close is tried, so that the destructor does not close the same handle a
    // second time.
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) {
      return LastError();
    }
    // The exclusive handle must be closed by now or the rename would fail. MOVEFILE_COPY_ALLOWED
    // is not given, so a move across volumes fails too; the temporary file therefore lives in the
    // target's directory.
    if (!::MoveFileExA(temporary_path_.c_str(), target_path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return LastError();
    }
    committed_ = true;
    return {};
  }

 private:
  HANDLE handle_;
  std::string temporary_path_;
  std::string target_path_;
  bool committed_ = false;
};

// Keeps the separator: "C:\maps\a.pdb" gives "C:\maps\", and "C:a.pdb" gives "C:", which still
// means that drive's current directory.
std::string DirectoryOf(const std::string& path) {
  const auto separator = path.find_last_of("\\/:");
  if (separator == std::string::npos) {
    return std::string();
  }
  return path.substr(0, separator + 1);
}

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<SourceFile> OpenSource(const std::string& path, std::error_code& error) override {
    if (HasWildcard(path)) {
      error = std::make_error_code(std::errc::invalid_argument);
      return nullptr;
    }
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = LastError();
      return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) {
      error = LastError();
      ::CloseHandle(handle);
      return nullptr;
    }
    const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return std::make_unique<Win32SourceFile>(handle, info, regular);
  }

  std::optional<std::string> StoredName(const std::string& path, const SourceFile&) override {
    if (HasWildcard(path)) {
      return std::nullopt;  // the query would match other files
    }
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      return std::nullopt;
    }
    ::FindClose(search);
    return std::string(found.cFileName);
  }

  std::optional<FileId> ExistingFileId(const std::string& path) override {
    // Access 0 asks for metadata alone, so a file that may not be read can still be identified;
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened as well.
    HANDLE handle =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    if (!ok) {
      return std::nullopt;
    }
    return FileId{info.dwVolumeSerialNumber,
                  (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path,
                                           std::error_code& error) override {
    // A read-only image stays protected, as it would be from being opened for writing.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before the mask is
    // tested; it is the usual answer for a target that does not exist yet.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
      error = std::make_error_code(std::errc::permission_denied);
      return nullptr;
    }
    static std::atomic<unsigned> counter{0};
    const std::string directory = DirectoryOf(path);
    // The process id separates running programs and the shared counter separates calls within one.
    // CREATE_NEW refuses a name already taken, and the next number is tried; another error ends
    // the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temporary_path =
          JoinPath(directory, "~tolvane-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(counter++) + ".tmp");
      HANDLE handle = ::CreateFileA(temporary_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        return std::make_unique<Win32OutputFile>(handle, std::move(temporary_path), path);
      }
      if (::GetLastError() != ERROR_FILE_EXISTS) {
        break;
      }
    }
    error = LastError();
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

// Windows has no file-size signal.
void IgnoreFileSizeLimitSignal() {}

}  // namespace stream_db
