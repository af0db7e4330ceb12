#pragma once

// Palm OS keeps one database per name: installing an image whose Name field another database on
// the handheld already has replaces that database, whatever the image's file is called. The Name
// field keeps 31 bytes, so files whose names agree in their first 31 bytes get the same one. These
// tell which images of a folder an image would replace on the handheld; the command line and the
// dialog both warn of them.

#include <string>
#include <string_view>
#include <vector>

#include "disk/file_system.h"
#include "read/image_file.h"

namespace stream_db {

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
// out.
std::vector<FolderImage> ImagesInFolder(FileSystem& disk, const std::string& folder);

// The other images in the folder of `image_path` (an image just written there) with the same
// handheld name: the databases that installing it would replace on the handheld. An entry is the
// image itself when it has its file name or is the same file (another spelling of its name on a
// case-insensitive disk, a hard link). Sorted; empty when there are none or the image cannot be
// read.
std::vector<std::string> OtherImagesWithItsName(FileSystem& disk, const std::string& image_path);

}  // namespace stream_db
