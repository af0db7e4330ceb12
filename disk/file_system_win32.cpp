/*
 * Implements source reading and name lookup on the Win32 API. OpenSource opens a path, asks the
 * handle for its attributes, type and times, and passes all of it to a Win32SourceFile, which owns
 * the handle from then on. That object reads through the handle and later compares a fresh query
 * with the values kept from the open, to tell whether the file changed meanwhile. StoredName and
 * FoldsLetterCase work on paths instead, asking the folder's entries.
 */
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "disk/disk_error.h"
#include "disk/file_id_win32.h"
#include "disk/file_system_win32.h"
#include "disk/letter_case.h"
#include "disk/path.h"

namespace tolvane::disk {
namespace {

// FindFirstFileA takes these two characters as a pattern, and Windows allows neither in a file
// name.
bool HasWildcard(const std::string& path) {
  return path.find_first_of("*?") != std::string::npos;
}

// The times a write and a change of status set, in 100 ns steps; all zero where the file system
// keeps none.
struct ChangeTimes {
  std::int64_t last_write = 0;
  std::int64_t change = 0;
  bool operator==(const ChangeTimes&) const = default;
};

std::optional<ChangeTimes> ChangeTimesOf(HANDLE handle) {
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  return ChangeTimes{basic.LastWriteTime.QuadPart, basic.ChangeTime.QuadPart};
}

class Win32SourceFile final : public SourceFile {
 public:
  // Takes over the handle, which the destructor closes.
  Win32SourceFile(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info, bool regular,
                  ChangeTimes times)
      : handle_(handle),
        info_(info),
        regular_(regular),
        id_(FileIdOfHandle(handle)),
        times_(times) {}
  // A copy would close the same handle a second time.
  Win32SourceFile(const Win32SourceFile&) = delete;
  Win32SourceFile& operator=(const Win32SourceFile&) = delete;
  ~Win32SourceFile() override { ::CloseHandle(handle_); }

  FileId Id() const override { return id_; }
  bool IsRegularFile() const override { return regular_; }
  bool IsFolder() const override { return info_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY; }
  std::uint64_t Size() const override {
    // High part 1 and low part 16 make 4 GiB + 16 bytes.
    return (std::uint64_t{info_.nFileSizeHigh} << 32) | info_.nFileSizeLow;
  }
  FilePermissions Permissions() const override { return kReadWriteAll; }

  std::error_code ChangeSinceOpened() const override {
    BY_HANDLE_FILE_INFORMATION now;
    if (!::GetFileInformationByHandle(handle_, &now)) {
      return LastSystemError();
    }
    const auto times = ChangeTimesOf(handle_);
    if (!times) {
      return LastSystemError();
    }
    // Tested before the change time, because a write moves that too: a status change is reported
    // when nothing compared here differs.
    if (now.dwVolumeSerialNumber != info_.dwVolumeSerialNumber ||
        now.nFileIndexHigh != info_.nFileIndexHigh || now.nFileIndexLow != info_.nFileIndexLow ||
        now.nFileSizeHigh != info_.nFileSizeHigh || now.nFileSizeLow != info_.nFileSizeLow ||
        times->last_write != times_.last_write) {
      return make_error_code(DiskError::WrittenWhileRead);
    }
    if (times->change != times_.change) {
      return make_error_code(DiskError::StatusChangedWhileRead);
    }
    return {};
  }

  // Reads on from the handle's current position. ReadFile may return less than was asked, so each
  // buffer is filled in a loop, and a read of 0 bytes marks the end. With buffers of 4 and 8 bytes
  // and 10 bytes left, the first adds 4, the second gets 6, and the result is 10. Bytes read
  // before an error are still counted.
  std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                       std::error_code& error) override {
    std::size_t total = 0;
    for (const auto& buffer : buffers) {
      std::size_t filled = 0;
      while (filled < buffer.size()) {
        DWORD got = 0;
        if (!::ReadFile(handle_, buffer.data() + filled, static_cast<DWORD>(buffer.size() - filled),
                        &got, nullptr)) {
          error = LastSystemError();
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

  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out,
                     std::error_code& error) override {
    std::size_t done = 0;
    while (done < out.size()) {
      // The handle was opened for synchronous use, so OVERLAPPED serves here to carry the offset,
      // split into two 32-bit halves: position 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
      OVERLAPPED at{};
      const std::uint64_t position = offset + done;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      const auto wanted = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(handle_, out.data() + done, wanted, &got, &at)) {
        // A read at an offset at or past the end fails with this code instead of returning 0
        // bytes; it is the end of the file, not an error.
        if (::GetLastError() != ERROR_HANDLE_EOF) {
          error = LastSystemError();
        }
        break;
      }
      if (got == 0) {
        break;  // the end, sooner than the size measured: the reader says so
      }
      done += got;
    }
    return done;
  }

 private:
  HANDLE handle_;
  BY_HANDLE_FILE_INFORMATION info_;
  bool regular_;
  FileId id_;
  ChangeTimes times_;  // at the open
};

// The identity of the entry at `path` itself: a link or junction is not followed.
std::optional<FileId> EntryId(const std::string& path) {
  // Access 0 suffices to query the identity without asking to read or write, and
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well.
  HANDLE handle = ::CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  const FileId id = FileIdOfHandle(handle);
  ::CloseHandle(handle);
  return id;
}

}  // namespace

std::unique_ptr<SourceFile> Win32FileSystem::OpenSource(const std::string& path,
                                                        std::error_code& error) {
  if (HasWildcard(path)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  // A folder opens too (FILE_FLAG_BACKUP_SEMANTICS), so that it is named for what it is. Opening
  // waits for nothing; what the handle is, is asked of the handle itself.
  HANDLE handle = ::CreateFileA(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastSystemError();
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) {
    error = LastSystemError();
    ::CloseHandle(handle);
    return nullptr;
  }
  // The disk type rules out pipes and consoles, but a folder's handle has it too, so the attribute
  // is tested as well.
  const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK &&
                       !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // A pipe or a device may have no times; it is refused as no regular file anyway.
  const ChangeTimes times = ChangeTimesOf(handle).value_or(ChangeTimes{});
  return std::make_unique<Win32SourceFile>(handle, info, regular, times);
}

// Looks the entry up by its path alone; the opened source is not consulted. The result is the last
// component as the folder spells it, without the folder: asking for "a/PHOTO.JPG" where
// "Photo.jpg" is stored gives "Photo.jpg".
std::optional<std::string> Win32FileSystem::StoredName(const std::string& path, const SourceFile&) {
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

bool Win32FileSystem::FoldsLetterCase(const std::string& directory,
                                      const std::string& present_name) {
  const std::string other = WithLetterCaseChanged(present_name);
  if (other == present_name) {
    return false;  // no letter to tell by
  }
  const auto present = EntryId(JoinPath(directory, present_name));
  const auto other_id = EntryId(JoinPath(directory, other));
  // Both spellings must lead to one known identity. Without the IsKnown test, two files with no
  // identity would compare equal as all zeros; testing one side is enough, since the other must
  // equal it. If the other spelling is missing or is a different file, the folder keeps letter
  // case apart.
  return present && other_id && present->IsKnown() && *present == *other_id;
}

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace tolvane::disk
