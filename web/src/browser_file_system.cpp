#include "web/src/browser_file_system.h"

#include <emscripten.h>

#include <charconv>
#include <utility>
#include <vector>

#include "web/src/browser_error.h"

namespace tolvane::disk {

// The packer opens its own file system when none is given; in a browser there is only this one.
std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<web::BrowserFileSystem>();
}

}  // namespace tolvane::disk

namespace tolvane::web {
namespace {

// The host's side. A read fills the views it is given and answers the bytes read, or a negative
// BrowserError; the memory is fixed, so the views stay valid while the host waits for the file.
// A read is first asked for at once (`_now`): a file the Worker holds already is read without
// suspending the library, which costs a whole unwinding and rewinding of its stack; only when
// the host answers kNotYet is the read asked for again, the way that waits.
// clang-format off
EM_JS(double, web_file_size, (int file), {
  return Module.host.fileSize(file);
});
EM_JS(double, web_read_into_now, (int file, const std::uint32_t* spans, int count), {
  return Module.host.readIntoNow(file, Module.host.viewsOf(HEAPU8, HEAPU32, spans, count));
});
EM_ASYNC_JS(double, web_read_into, (int file, const std::uint32_t* spans, int count), {
  return await Module.host.readInto(file, Module.host.viewsOf(HEAPU8, HEAPU32, spans, count));
});
EM_JS(double, web_read_at_now, (int file, double offset, std::byte* out, std::size_t size), {
  return Module.host.readAtNow(file, offset, HEAPU8.subarray(out, out + size));
});
EM_ASYNC_JS(double, web_read_at, (int file, double offset, std::byte* out, std::size_t size), {
  return await Module.host.readAt(file, offset, HEAPU8.subarray(out, out + size));
});
EM_JS(int, web_output_open, (), {
  return Module.host.openOutput();
});
EM_JS(void, web_output_write, (int output, const std::byte* bytes, std::size_t size), {
  Module.host.writeOutput(output, HEAPU8.subarray(bytes, bytes + size));
});
EM_JS(void, web_output_offer, (int output, const char* name, std::size_t size), {
  Module.host.offerOutput(output, UTF8ToString(name, size));
});
EM_JS(void, web_output_drop, (int output), {
  Module.host.dropOutput(output);
});
// clang-format on

// The host's answer to a read that must wait for the browser (NOT_YET in web/site/worker.js).
constexpr double kNotYet = -4;

std::error_code ReadError(double answer) {
  return static_cast<BrowserError>(static_cast<int>(-answer));
}

// Paths are "NUMBER/NAME".
int FileOfPath(const std::string& path, std::string_view& name) {
  int file = -1;
  const auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), file);
  if (error != std::errc() || end == path.data() + path.size() || *end != '/') {
    return -1;
  }
  name = std::string_view(path).substr(static_cast<std::size_t>(end + 1 - path.data()));
  return file;
}

class BrowserSource : public disk::SourceFile {
 public:
  BrowserSource(int file, std::uint64_t size) : file_(file), size_(size) {}
  disk::FileId Id() const override { return {1, static_cast<std::uint64_t>(file_) + 1, 0}; }
  bool IsRegularFile() const override { return true; }
  std::uint64_t Size() const override { return size_; }
  disk::FilePermissions Permissions() const override { return disk::kReadWriteAll; }
  std::size_t ReadInto(std::span<const std::span<std::byte>> buffers,
                       std::error_code& error) override {
    spans_.clear();
    for (const auto& buffer : buffers) {
      spans_.push_back(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer.data())));
      spans_.push_back(static_cast<std::uint32_t>(buffer.size()));
    }
    const int count = static_cast<int>(buffers.size());
    double answer = web_read_into_now(file_, spans_.data(), count);
    if (answer == kNotYet) {
      answer = web_read_into(file_, spans_.data(), count);
    }
    if (answer < 0) {
      error = ReadError(answer);
      return 0;
    }
    return static_cast<std::size_t>(answer);
  }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> out,
                     std::error_code& error) override {
    const auto at = static_cast<double>(offset);
    double answer = web_read_at_now(file_, at, out.data(), out.size());
    if (answer == kNotYet) {
      answer = web_read_at(file_, at, out.data(), out.size());
    }
    if (answer < 0) {
      error = ReadError(answer);
      return 0;
    }
    return static_cast<std::size_t>(answer);
  }
  // A File is a snapshot: the browser refuses to read one whose file changed on the disk since it
  // was picked (NotReadableError), and that comes as the failed read itself.
  std::error_code ChangeSinceOpened() const override { return {}; }

 private:
  int file_;
  std::uint64_t size_;
  std::vector<std::uint32_t> spans_;  // address and length of each buffer, for the host
};

// An output the page gets under its name once committed; dropped before, it is gone.
class BrowserOutput : public disk::OutputFile {
 public:
  explicit BrowserOutput(std::string name) : handle_(web_output_open()), name_(std::move(name)) {}
  ~BrowserOutput() override {
    if (!offered_) {
      web_output_drop(handle_);
    }
  }
  BrowserOutput(const BrowserOutput&) = delete;
  BrowserOutput& operator=(const BrowserOutput&) = delete;

  std::error_code Write(std::span<const std::byte> bytes) override {
    web_output_write(handle_, bytes.data(), bytes.size());
    return {};
  }

 private:
  // Nothing to make durable: the bytes live in the page until it is closed.
  std::error_code Sync() override { return {}; }
  std::error_code SyncFileSystem() override { return {}; }
  std::error_code SyncDirectory() override { return {}; }
  std::error_code PutInPlace() override {
    web_output_offer(handle_, name_.data(), name_.size());
    offered_ = true;
    return {};
  }
  disk::FileId FolderId() const override { return {1, 1, 0}; }
  bool InMemoryOnly() const override { return true; }

  int handle_;
  std::string name_;
  bool offered_ = false;
};

}  // namespace

std::string PathOfFile(int file, std::string_view name) {
  return std::to_string(file) + '/' + std::string(name);
}

std::unique_ptr<disk::SourceFile> BrowserFileSystem::OpenSource(const std::string& path,
                                                                std::error_code& error) {
  std::string_view name;
  const int file = FileOfPath(path, name);
  const double size = file < 0 ? -1 : web_file_size(file);
  if (size < 0) {
    error = BrowserError::Gone;
    return nullptr;
  }
  return std::make_unique<BrowserSource>(file, static_cast<std::uint64_t>(size));
}

std::optional<std::string> BrowserFileSystem::StoredName(const std::string& path,
                                                         const disk::SourceFile&) {
  std::string_view name;
  if (FileOfPath(path, name) < 0) {
    return std::nullopt;
  }
  return std::string(name);
}

std::unique_ptr<disk::OutputFile> BrowserFileSystem::CreateOutput(const std::string& path,
                                                                  disk::ExistingEntry,
                                                                  disk::FilePermissions,
                                                                  std::error_code&) {
  return std::make_unique<BrowserOutput>(path);
}

}  // namespace tolvane::web
