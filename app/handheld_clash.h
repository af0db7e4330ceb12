#pragma once

// Palm OS keeps one database per name: an image whose Name field another image of the folder
// has already replaces that one on the handheld. The dialog says so after packing, as
// `tolvane pack` does.

#include <string>
#include <vector>

struct FolderImage {
  std::string file_name;   // UTF-8
  std::string name_field;  // Windows-1252, up to its first zero byte
};

// Every *.pdb of `folder` (the working directory when empty) with the Name field of its first
// 32 bytes; only those bytes are read, and what cannot be read is left out.
std::vector<FolderImage> ReadFolderImages(const std::string& folder);

// The file names of the images in `before` (the folder as it was before `image_path` was
// written into it) that give the handheld the Name field of `image_path`, in byte order; the
// image itself and what it replaced are left out.
std::vector<std::string> ImagesSharingItsName(const std::vector<FolderImage>& before,
                                              const std::string& image_path);

// The Name field the packer gives the image at `image_path`, up to its first zero byte.
std::string NameFieldOfImage(const std::string& image_path);
