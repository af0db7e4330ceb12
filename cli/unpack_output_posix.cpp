#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "cli/unpack_output.h"
#include "stream_db/path.h"

namespace {

std::error_code LastError() {
  return {errno, std::system_category()};
}

// Ctrl-C, a hang-up or a kill while a file is being written would leave its temporary file
// behind. While one exists, those signals remove it first, then end the process as they would
// have. A signal the process ignores stays ignored.
class RemoveOnSignal {
 public:
  explicit RemoveOnSignal(const std::string& path) {
    if (path.size() >= sizeof path_) {
      return;
    }
    std::memcpy(path_, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction current {};
      if (::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        installed_[i] = ::sigaction(kSignals[i], &action, &previous_[i]) == 0;
      }
    }
  }

  ~RemoveOnSignal() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      if (installed_[i]) {
        ::sigaction(kSignals[i], &previous_[i], nullptr);
      }
    }
    path_[0] = '\0';
  }

  RemoveOnSignal(const RemoveOnSignal&) = delete;
  RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

  static void OnSignal(int signal_number) {
    if (path_[0] != '\0') {
      ::unlink(path_);
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);  // delivered once this handler returns
  }

  // One file is written at a time; the handler may only read what it needs from static memory.
  static inline char path_[4096] = {};
  std::array<bool, kSignals.size()> installed_{};
  std::array<struct sigaction, kSignals.size()> previous_{};
};

class PosixUnpackOutput final : public UnpackOutput {
 public:
  PosixUnpackOutput(int fd, std::string temporary_path)
      : fd_(fd), temporary_path_(std::move(temporary_path)), remove_on_signal_(temporary_path_) {}

  ~PosixUnpackOutput() override {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    if (!committed_) {
      ::unlink(temporary_path_.c_str());
    }
  }

  // Blocks arrive 4096 bytes at a time; they go to the disk in larger writes.
  std::error_code Write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      const std::size_t count = std::min(bytes.size(), buffer_.size() - buffered_);
      std::memcpy(buffer_.data() + buffered_, bytes.data(), count);
      buffered_ += count;
      bytes = bytes.subspan(count);
      if (buffered_ == buffer_.size()) {
        if (const auto error = Flush()) {
          return error;
        }
      }
    }
    return {};
  }

  std::error_code Commit(const std::string& final_path, bool replace) override {
    if (const auto error = Flush()) {
      return error;
    }
    // On the disk before it has its name: a crash must not leave an empty file under it.
    if (::fsync(fd_) != 0) {
      return LastError();
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      return LastError();
    }
    if (const auto error = PutInPlace(final_path, replace)) {
      return error;
    }
    committed_ = true;
    return {};
  }

 private:
  std::error_code Flush() {
    std::size_t done = 0;
    while (done < buffered_) {
      const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffered_ - done);
      if (wrote < 0) {
        if (errno == EINTR) {
          continue;
        }
        return LastError();
      }
      done += static_cast<std::size_t>(wrote);
    }
    buffered_ = 0;
    return {};
  }

  std::error_code PutInPlace(const std::string& final_path, bool replace) {
    const char* from = temporary_path_.c_str();
    const char* to = final_path.c_str();
    if (replace) {
      return ::rename(from, to) == 0 ? std::error_code{} : LastError();
    }
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
      return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
      return LastError();
    }
#endif
    // Where the file system cannot rename without replacing: a hard link fails on any existing
    // entry, links included, and the temporary name is then dropped.
    if (::link(from, to) != 0) {
      return LastError();
    }
    ::unlink(from);
    return {};
  }

  int fd_;
  std::string temporary_path_;
  RemoveOnSignal remove_on_signal_;
  bool committed_ = false;
  std::array<std::byte, 64 * 1024> buffer_{};
  std::size_t buffered_ = 0;
};

}  // namespace

std::unique_ptr<UnpackOutput> CreateUnpackOutput(const std::string& directory,
                                                 std::error_code& error) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Short and fixed in length, so that it fits in any directory the final name fits in.
    std::string path =
        stream_db::JoinPath(directory, ".tolvane-unpack-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(counter++) + ".tmp");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      error.clear();
      return std::make_unique<PosixUnpackOutput>(fd, std::move(path));
    }
    if (errno != EEXIST) {
      break;
    }
  }
  error = LastError();
  return nullptr;
}
