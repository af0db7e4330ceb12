/*
 * Collects unpacked bytes in a temporary file and moves it to its final name once it is complete.
 * CreateUnpackOutput creates the temporary file and hands its handle to the returned object, which
 * takes Write calls and then one Commit. An object destroyed without a successful Commit deletes
 * its temporary file, so an abandoned output puts nothing at the final name.
 */
#include <windows.h>

#include <atomic>

#include "cli/unpack_output.h"
#include "stream_db/path.h"

namespace {

std::error_code LastError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

class Win32UnpackOutput final : public UnpackOutput {
 public:
  Win32UnpackOutput(HANDLE file, std::string temporary_path)
      : file_(file), temporary_path_(std::move(temporary_path)) {}

  ~Win32UnpackOutput() override {
    if (file_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file_);
    }
    if (!committed_) {
      ::DeleteFileA(temporary_path_.c_str());
    }
  }

  std::error_code Write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      // WriteFile takes a 32-bit count, so larger spans go in pieces: 2.5 GiB is written as 1 GiB,
      // 1 GiB and 0.5 GiB.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD wrote = 0;
      if (!::WriteFile(file_, bytes.data(), chunk, &wrote, nullptr)) {
        return LastError();
      }
      bytes = bytes.subspan(wrote);
    }
    return {};
  }

  std::error_code Commit(const std::string& final_path, bool replace) override {
    if (!::FlushFileBuffers(file_)) {
      return LastError();
    }
    const HANDLE file = file_;
    // Cleared before the close, so that the destructor does not close the handle again if
    // CloseHandle fails. The close has to precede the move, as the file was opened with no
    // sharing.
    file_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(file)) {
      return LastError();
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name, in one step.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!::MoveFileExA(temporary_path_.c_str(), final_path.c_str(), flags)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return std::make_error_code(std::errc::file_exists);
      }
      return {static_cast<int>(code), std::system_category()};
    }
    committed_ = true;
    return {};
  }

 private:
  HANDLE file_;
  std::string temporary_path_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<UnpackOutput> CreateUnpackOutput(const std::string& directory,
                                                 std::error_code& error) {
  // The process id keeps processes apart and the atomic counter keeps threads apart.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = stream_db::JoinPath(directory, ".tolvane-unpack-" +
                                                          std::to_string(::GetCurrentProcessId()) +
                                                          "-" + std::to_string(counter++) + ".tmp");
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      error.clear();
      return std::make_unique<Win32UnpackOutput>(file, std::move(path));
    }
    // CREATE_NEW reports a taken name this way, and the next number is tried; another error would
    // not be cured by a new name.
    if (::GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  error = LastError();
  return nullptr;
}
