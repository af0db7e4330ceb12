/*
 * Gives each test a folder of its own that vanishes with its object, and helpers that write, read
 * and list what is in it. Failures to open a file are not reported: the tests see them through the
 * contents and names they compare.
 */
#pragma once

// Temporary folders and whole-file reads and writes for tests on the real disk.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace test_files {

class TempDir {
 public:
  TempDir() {
    static unsigned counter = 0;
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("tolvane-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The overload with an error code is used because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the first object still used it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Makes `dir` the working directory for the lifetime of the object.
class WorkingDirectory {
 public:
  // Declare it after the TempDir it enters, so that it is destroyed first: Windows does not remove
  // a folder that is a process's working directory.
  explicit WorkingDirectory(const std::filesystem::path& dir)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

inline std::vector<std::uint8_t> Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Bytes that differ from block to block, so that a block out of place shows.
inline std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Without the block term the values would repeat every 256 bytes and all blocks would be
    // alike. With it, byte 0 is 0 and byte 4096 is 13.
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 4096 * 13) & 0xFF);
  }
  return bytes;
}

inline std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order, so sorting is what lets tests compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_files
