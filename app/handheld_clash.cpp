#include "app/handheld_clash.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "disk/path.h"
#include "format/name_field.h"
#include "format/stream_db_format.h"
#include "pack/file_packer.h"
#include "read/stream_db_reader.h"

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 on both sides of the library, whatever the process's code page.
fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
// Nothing for a name that has no UTF-8 form (a lone surrogate in a Windows name).
std::optional<std::string> Utf8Of(const fs::path& path) {
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool IsImageName(const std::string& name) {
  if (name.size() < 4) {
    return false;
  }
  std::string suffix = name.substr(name.size() - 4);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return suffix == ".pdb";
}

std::string UpToZero(const char* bytes, std::size_t size) {
  return std::string(bytes, std::find(bytes, bytes + size, '\0'));
}

}  // namespace

std::vector<FolderImage> ReadFolderImages(const std::string& folder) {
  std::vector<FolderImage> images;
  std::error_code error;
  fs::directory_iterator entries(folder.empty() ? fs::path(".") : PathOf(folder), error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::optional<std::string> name = Utf8Of(entries->path().filename());
    if (!name || !IsImageName(*name)) {
      continue;
    }
    const std::string& file_name = *name;
    // The opened file itself is asked what it is, not the listing, which may be out of date.
    std::error_code open_error;
    const auto image = stream_db::OpenImageFile(stream_db::JoinPath(folder, file_name), open_error);
    std::array<std::byte, stream_db::kNameSize> field;
    std::error_code read_error;
    if (!image || image->Read(0, field, read_error) != field.size()) {
      continue;
    }
    images.push_back(
        {file_name, UpToZero(reinterpret_cast<const char*>(field.data()), field.size())});
  }
  return images;
}

std::string NameFieldOfImage(const std::string& image_path) {
  const std::string_view name = stream_db::LastPathComponent(image_path);
  const auto field =
      stream_db::NameFieldFor(name.substr(0, name.size() - stream_db::kOutputSuffix.size()));
  return UpToZero(reinterpret_cast<const char*>(field.data()), field.size());
}

std::vector<std::string> ImagesSharingItsName(const std::vector<FolderImage>& before,
                                              const std::string& image_path) {
  const std::string name_field = NameFieldOfImage(image_path);
  const std::string image_name(stream_db::LastPathComponent(image_path));
  const std::string folder = image_path.substr(0, image_path.size() - image_name.size());
  std::vector<std::string> sharing;
  for (const FolderImage& other : before) {
    if (other.name_field != name_field || other.file_name == image_name) {
      continue;
    }
    // On a disk that ignores case, the image replaced what had another spelling of its name.
    std::error_code ignored;
    if (fs::equivalent(PathOf(folder + other.file_name), PathOf(image_path), ignored)) {
      continue;
    }
    sharing.push_back(other.file_name);
  }
  std::sort(sharing.begin(), sharing.end());  // the listing's order is the disk's
  return sharing;
}
