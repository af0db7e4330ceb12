#pragma once

// Palm OS keeps one database per name: installing an image whose Name field another database on
// the handheld already has replaces that database, whatever the image's file is called. The Name
// field keeps 31 bytes, so files whose names agree in their first 31 bytes get the same one. These
// tell which images share a name: among those of a run, and with those already in its folder;
// tolvane pack and info and the dialog warn of them, each in its own words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "disk/file_system.h"
#include "pack/name_index.h"
#include "read/image_file.h"

namespace tolvane::pack {

// What is wrong with a handheld name a user chooses (PackOptions::handheld_name), in UTF-8.
enum class HandheldNameProblem {
  None,
  Empty,
  NotUtf8,
  NotInWindows1252,  // `character` has no Windows-1252 form: the handheld cannot show it
  ControlCharacter,  // `character` is a control character, which the handheld shows as nothing
  TooLong,           // `length` bytes in Windows-1252, more than the Name field's kNameMaxLength
};
struct HandheldNameCheck {
  HandheldNameProblem problem = HandheldNameProblem::None;
  char32_t character = 0;  // the first that is refused
  std::size_t length = 0;  // in Windows-1252 bytes, as far as it could be told
};
HandheldNameCheck CheckHandheldName(std::string_view utf8);

// The handheld name of the image of a file stored as `stored_name` (in this platform's file-name
// encoding): its Name field up to the first zero byte, 8-bit Windows-1252.
std::string HandheldNameFor(std::string_view stored_name);

struct FolderImage {
  std::string path;           // the folder joined with the image's file name
  std::string handheld_name;  // its Name field up to the first zero byte, 8-bit Windows-1252
};

// Every image in `folder` (the working directory when empty): each entry named *.pdb that holds
// at least a Name field, in the order the folder lists them. Each is opened without waiting and
// checked on what is opened, and only its first 32 bytes are read; what cannot be read is left
// out. With `error` set, the folder could not be listed (whole): those listed before it failed.
std::vector<FolderImage> ImagesInFolder(disk::FileSystem& disk, const std::string& folder,
                                        std::error_code& error);

// The other images in the folder of `image_path` (an image just written there) with the same
// handheld name: the databases that installing it would replace on the handheld. An entry is the
// image itself when it has its file name or is the same file (another spelling of its name on a
// case-insensitive disk, a hard link). Sorted; empty when there are none or the image cannot be
// read.
std::vector<std::string> OtherImagesWithItsName(disk::FileSystem& disk,
                                                const std::string& image_path);

// Files by the handheld name their images have, and, for a run into a folder, the images already
// there that have the same. The work is linear in the files, and a file costs little more than its
// name: only names that are shared cost more. Files are known by their index in the caller's list.
class HandheldNameGroups {
 public:
  // Files among themselves alone.
  HandheldNameGroups() = default;
  // Files whose images go into `folder`, among themselves and with the images there now.
  HandheldNameGroups(disk::FileSystem& disk, const std::string& folder);
  // Why the folder could not be listed, so that images there may share names unseen; or nothing.
  std::error_code ListingError() const { return listing_error_; }

  // File `file` has an image named `name` (the Name field up to its first zero byte), at
  // `image_path` when it was written into the folder. A file has one image: added again, it
  // counts once.
  void Add(std::size_t file, std::string name, const std::string& image_path = {});

  struct Group {
    std::string name;
    std::vector<std::size_t> files;      // as added
    std::vector<std::string> in_folder;  // the images of the folder with the name, sorted
  };
  // Each name more than one file has, or that an image already in the folder has, in the order
  // the names first came. An image in the folder is not counted when it is one of the files'
  // own: one it replaced under the same file name, or the same file under another spelling.
  std::vector<Group> Shared();

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The files of one name, chained through next_in_group_ by their index.
  struct Chain {
    std::string name;
    std::size_t first;
    std::size_t last;
    std::size_t files;
  };
  std::vector<std::string> OthersInFolder(const std::string& name);
  bool IsWrittenImage(const std::string& path);

  disk::FileSystem* disk_ = nullptr;
  std::error_code listing_error_;
  std::unordered_map<std::string, std::vector<std::string>> in_folder_;
  NameIndex chain_of_;                      // into chains_, by the hash of the name
  std::vector<Chain> chains_;               // in the order their names first came
  std::vector<std::size_t> next_in_group_;  // by file: the next file of its name, or kNone
  std::vector<bool> added_;                 // by file
  std::unordered_set<std::string> written_file_names_;
  std::unordered_map<std::string, std::string> written_by_folded_name_;  // to its image's path
};

}  // namespace tolvane::pack
