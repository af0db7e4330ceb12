#include "pack/images_in_folder.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <span>

#include "disk/letter_case.h"
#include "disk/path.h"
#include "format/name_field.h"
#include "read/stream_db_reader.h"

namespace stream_db {
namespace {

std::string UpToZero(std::span<const std::byte> field) {
  const auto* bytes = reinterpret_cast<const char*>(field.data());
  return std::string(bytes, std::find(bytes, bytes + field.size(), '\0'));
}

// The handheld name in the image at `path`; nothing when it cannot be read.
std::optional<std::string> HandheldNameIn(const std::string& path) {
  std::error_code error;
  const auto image = OpenImageFile(path, error);
  std::array<std::byte, kNameSize> field;
  if (!image || image->Read(0, field, error) != field.size()) {
    return std::nullopt;
  }
  return UpToZero(field);
}

}  // namespace

std::string HandheldNameFor(std::string_view stored_name) {
  return UpToZero(NameFieldFor(stored_name));
}

bool HasImageSuffix(std::string_view file_name) {
  constexpr std::string_view kSuffix = ".pdb";
  return file_name.size() >= kSuffix.size() &&
         FoldLetterCase(file_name.substr(file_name.size() - kSuffix.size())) == kSuffix;
}

std::vector<FolderImage> ImagesInFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<FolderImage> images;
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string file_name = entries->path().filename().string();
    if (!HasImageSuffix(file_name)) {
      continue;
    }
    // What the listing says the entry is may have changed: the opened file itself is asked.
    std::string path = JoinPath(folder, file_name);
    if (auto name = HandheldNameIn(path)) {
      images.push_back({std::move(path), std::move(*name)});
    }
  }
  return images;
}

std::vector<std::string> OtherImagesWithItsName(const std::string& image_path) {
  const auto name = HandheldNameIn(image_path);
  if (!name) {
    return {};
  }
  const std::string_view file_name = LastPathComponent(image_path);
  const std::string folder =
      file_name.size() == image_path.size() ? std::string() : DirectoryOf(image_path);
  std::vector<std::string> others;
  for (auto& image : ImagesInFolder(folder)) {
    std::error_code not_same;
    if (image.handheld_name != *name || LastPathComponent(image.path) == file_name ||
        std::filesystem::equivalent(image.path, image_path, not_same)) {
      continue;
    }
    others.push_back(std::move(image.path));
  }
  std::sort(others.begin(), others.end());  // not in the order of the folder's listing
  return others;
}

}  // namespace stream_db
