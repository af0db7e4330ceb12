#include <windows.h>

#include <algorithm>

#include "read/image_file_error.h"
#include "read/stream_db_reader.h"

namespace stream_db {
namespace {

// In the words the other platforms use where Windows has the same reason.
std::error_code ErrorOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return std::make_error_code(std::errc::permission_denied);
    default:
      return {static_cast<int>(code), std::system_category()};
  }
}

// Read at any offset: the reader's own window does the buffering.
class Win32ImageFile final : public ImageSource {
 public:
  Win32ImageFile(HANDLE handle, std::uint64_t size) : handle_(handle), size_(size) {}
  ~Win32ImageFile() override { ::CloseHandle(handle_); }
  Win32ImageFile(const Win32ImageFile&) = delete;
  Win32ImageFile& operator=(const Win32ImageFile&) = delete;

  std::uint64_t Size() const override { return size_; }

  std::size_t Read(std::uint64_t offset, std::span<std::byte> out,
                   std::error_code& error) override {
    std::size_t done = 0;
    while (done < out.size()) {
      OVERLAPPED at{};
      const std::uint64_t position = offset + done;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
      const auto wanted = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(handle_, out.data() + done, wanted, &got, &at)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_HANDLE_EOF) {
          error = ErrorOf(code);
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
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ImageSource> OpenImageFile(const std::string& path, std::error_code& error) {
  // A folder opens too (FILE_FLAG_BACKUP_SEMANTICS), so that it is named for what it is. Opening
  // waits for nothing; what the handle is, is asked of the handle itself.
  HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ErrorOf(::GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) {
    error = ErrorOf(::GetLastError());
    ::CloseHandle(handle);
    return nullptr;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (::GetFileType(handle) != FILE_TYPE_DISK) {
    error = MakeImageFileError(ImageFileError::NotRegularFile);
  } else {
    error.clear();
    return std::make_unique<Win32ImageFile>(
        handle, (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  }
  ::CloseHandle(handle);
  return nullptr;
}

}  // namespace stream_db
