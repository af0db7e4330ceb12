/*
 * Opens an image with the POSIX calls and reads it by absolute offset, so no file position has to
 * be kept. The size and mode are taken once, by fstat on the open descriptor, and the object
 * returned owns that descriptor and closes it when destroyed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "read/image_file_error.h"
#include "read/stream_db_reader.h"

namespace stream_db {
namespace {

// Must run before another call, such as close, can change errno.
std::error_code LastError() {
  return {errno, std::system_category()};
}

// Read at any offset with pread: the reader's own window does the buffering.
class PosixImageFile final : public ImageSource {
 public:
  PosixImageFile(int fd, const struct stat& st) : fd_(fd), st_(st) {}
  ~PosixImageFile() override { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  PosixImageFile(const PosixImageFile&) = delete;
  PosixImageFile& operator=(const PosixImageFile&) = delete;

  std::uint64_t Size() const override { return static_cast<std::uint64_t>(st_.st_size); }
  // Keeps the read and write bits alone: 0755 becomes 0644.
  std::uint32_t Permissions() const override { return st_.st_mode & 0666; }

  std::size_t Read(std::uint64_t offset, std::span<std::byte> out,
                   std::error_code& error) override {
    std::size_t done = 0;
    // pread may give less than asked, so the rest is asked for from where it stopped. A result
    // below out.size() means the end or an error, and the bytes counted are good either way.
    while (done < out.size()) {
      const ssize_t got =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) {
          continue;
        }
        error = LastError();
        break;
      }
      if (got == 0) {
        break;  // the end, sooner than the size measured: the reader says so
      }
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

 private:
  int fd_;
  struct stat st_;
};

}  // namespace

// O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO.
std::unique_ptr<ImageSource> OpenImageFile(const std::string& path, std::error_code& error) {
  // O_NONBLOCK changes nothing for a regular file, and is left set.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = LastError();
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = LastError();
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                : MakeImageFileError(ImageFileError::NotRegularFile);
    ::close(fd);
    return nullptr;
  }
  error.clear();
  return std::make_unique<PosixImageFile>(fd, st);
}

}  // namespace stream_db
