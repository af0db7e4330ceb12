#include "pack/handheld_names.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "disk/letter_case.h"
#include "disk/path.h"
#include "format/name_field.h"
#include "format/text_encoding.h"
#include "read/image_file.h"

namespace tolvane::pack {
namespace {

std::string UpToZero(std::span<const std::byte> field) {
  const auto* bytes = reinterpret_cast<const char*>(field.data());
  return std::string(bytes, std::find(bytes, bytes + field.size(), '\0'));
}

// The handheld name in the image at `path`; nothing when it cannot be read.
std::optional<std::string> HandheldNameIn(disk::FileSystem& disk, const std::string& path) {
  std::error_code error;
  const auto image = read::OpenImage(disk, path, error);
  std::array<std::byte, format::kNameSize> field;
  if (!image || image->Read(0, field, error) != field.size()) {
    return std::nullopt;
  }
  return UpToZero(field);
}

}  // namespace

HandheldNameCheck CheckHandheldName(std::string_view utf8) {
  HandheldNameCheck check;
  if (utf8.empty()) {
    check.problem = HandheldNameProblem::Empty;
    return check;
  }
  for (std::size_t i = 0; i < utf8.size(); ++check.length) {
    const auto c = format::DecodeUtf8(utf8, i);
    if (!c) {
      check.problem = HandheldNameProblem::NotUtf8;
      return check;
    }
    // Windows-1252 holds no C1 control: those are told as not in it, like any other.
    if (*c < 0x20 || *c == 0x7F) {
      check.problem = HandheldNameProblem::ControlCharacter;
      check.character = *c;
      return check;
    }
    if (!format::Windows1252Byte(*c)) {
      check.problem = HandheldNameProblem::NotInWindows1252;
      check.character = *c;
      return check;
    }
  }
  if (check.length > format::kNameMaxLength) {
    check.problem = HandheldNameProblem::TooLong;
  }
  return check;
}

std::string HandheldNameFor(std::string_view stored_name) {
  return UpToZero(format::NameFieldFor(stored_name));
}

std::vector<FolderImage> ImagesInFolder(disk::FileSystem& disk, const std::string& folder,
                                        std::error_code& error) {
  std::vector<FolderImage> images;
  for (const std::string& file_name : disk.ListFolder(folder, error)) {
    if (!read::HasImageSuffix(file_name)) {
      continue;
    }
    // What the listing says the entry is may have changed: the opened file itself is asked.
    std::string path = disk::JoinPath(folder, file_name);
    if (auto name = HandheldNameIn(disk, path)) {
      images.push_back({std::move(path), std::move(*name)});
    }
  }
  return images;
}

std::vector<std::string> OtherImagesWithItsName(disk::FileSystem& disk,
                                                const std::string& image_path) {
  const auto name = HandheldNameIn(disk, image_path);
  if (!name) {
    return {};
  }
  const std::string_view file_name = disk::LastPathComponent(image_path);
  const std::string folder =
      file_name.size() == image_path.size() ? std::string() : disk::DirectoryOf(image_path);
  std::vector<std::string> others;
  std::error_code unlisted;  // the dialog warns of what it finds, and of nothing else
  for (auto& image : ImagesInFolder(disk, folder, unlisted)) {
    if (image.handheld_name != *name || disk::LastPathComponent(image.path) == file_name ||
        disk.SameFile(image.path, image_path)) {
      continue;
    }
    others.push_back(std::move(image.path));
  }
  std::sort(others.begin(), others.end());  // not in the order of the folder's listing
  return others;
}

HandheldNameGroups::HandheldNameGroups(disk::FileSystem& disk, const std::string& folder)
    : disk_(&disk) {
  for (auto& image : ImagesInFolder(disk, folder, listing_error_)) {
    in_folder_[image.handheld_name].push_back(std::move(image.path));
  }
}

void HandheldNameGroups::Add(std::size_t file, std::string name, const std::string& image_path) {
  if (added_.size() <= file) {
    added_.resize(file + 1, false);
    next_in_group_.resize(file + 1, kNone);
  }
  if (added_[file]) {
    return;  // the same file again: one database, not two
  }
  added_[file] = true;
  const std::size_t hash = std::hash<std::string>()(name);
  std::size_t known = kNone;
  chain_of_.Find(hash, [&](std::uint32_t i) {
    known = chains_[i].name == name ? i : kNone;
    return known != kNone;
  });
  if (known == kNone) {
    chain_of_.Add(hash, static_cast<std::uint32_t>(chains_.size()));
    chains_.push_back({std::move(name), file, file, 1});
  } else {
    Chain& chain = chains_[known];
    next_in_group_[chain.last] = file;
    chain.last = file;
    ++chain.files;
  }
  if (in_folder_.empty() || image_path.empty()) {
    return;  // no image was there before: nothing to tell the run's own images from
  }
  const std::string_view file_name = disk::LastPathComponent(image_path);
  written_file_names_.insert(std::string(file_name));
  written_by_folded_name_.emplace(disk::FoldLetterCase(file_name), image_path);
}

std::vector<HandheldNameGroups::Group> HandheldNameGroups::Shared() {
  std::vector<Group> shared;
  for (const Chain& chain : chains_) {
    std::vector<std::string> others = OthersInFolder(chain.name);
    if (others.empty() && chain.files < 2) {
      continue;
    }
    Group& group = shared.emplace_back(Group{chain.name, {}, std::move(others)});
    for (std::size_t file = chain.first; file != kNone; file = next_in_group_[file]) {
      group.files.push_back(file);
    }
  }
  return shared;
}

std::vector<std::string> HandheldNameGroups::OthersInFolder(const std::string& name) {
  std::vector<std::string> others;
  const auto found = in_folder_.find(name);
  if (found == in_folder_.end()) {
    return others;
  }
  for (const auto& path : found->second) {
    if (!written_file_names_.count(std::string(disk::LastPathComponent(path))) &&
        !IsWrittenImage(path)) {
      others.push_back(path);
    }
  }
  std::sort(others.begin(), others.end());  // not in the order of the folder's listing
  return others;
}

// Another spelling of the name of an image written, on a folder that ignores letter case, may
// be that very image. Only names that clash are asked.
bool HandheldNameGroups::IsWrittenImage(const std::string& path) {
  const auto written =
      written_by_folded_name_.find(disk::FoldLetterCase(disk::LastPathComponent(path)));
  return written != written_by_folded_name_.end() && disk_->SameFile(path, written->second);
}

}  // namespace tolvane::pack
