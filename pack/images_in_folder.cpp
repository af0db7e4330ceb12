#include "pack/images_in_folder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "disk/letter_case.h"
#include "disk/path.h"
#include "format/name_field.h"
#include "read/image_file.h"

namespace stream_db {
namespace {

std::string UpToZero(std::span<const std::byte> field) {
  const auto* bytes = reinterpret_cast<const char*>(field.data());
  return std::string(bytes, std::find(bytes, bytes + field.size(), '\0'));
}

// The handheld name in the image at `path`; nothing when it cannot be read.
std::optional<std::string> HandheldNameIn(FileSystem& disk, const std::string& path) {
  std::error_code error;
  const auto image = OpenImage(disk, path, error);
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

std::vector<FolderImage> ImagesInFolder(FileSystem& disk, const std::string& folder) {
  std::vector<FolderImage> images;
  for (const std::string& file_name : disk.ListFolder(folder)) {
    if (!HasImageSuffix(file_name)) {
      continue;
    }
    // What the listing says the entry is may have changed: the opened file itself is asked.
    std::string path = JoinPath(folder, file_name);
    if (auto name = HandheldNameIn(disk, path)) {
      images.push_back({std::move(path), std::move(*name)});
    }
  }
  return images;
}

std::vector<std::string> OtherImagesWithItsName(FileSystem& disk, const std::string& image_path) {
  const auto name = HandheldNameIn(disk, image_path);
  if (!name) {
    return {};
  }
  const std::string_view file_name = LastPathComponent(image_path);
  const std::string folder =
      file_name.size() == image_path.size() ? std::string() : DirectoryOf(image_path);
  std::vector<std::string> others;
  for (auto& image : ImagesInFolder(disk, folder)) {
    if (image.handheld_name != *name || LastPathComponent(image.path) == file_name ||
        disk.SameFile(image.path, image_path)) {
      continue;
    }
    others.push_back(std::move(image.path));
  }
  std::sort(others.begin(), others.end());  // not in the order of the folder's listing
  return others;
}

}  // namespace stream_db
