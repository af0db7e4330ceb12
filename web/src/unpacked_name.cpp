/*
 * Derives an extracted file's name from its image's name alone.
 */
#include "web/src/unpacked_name.h"

#include "pack/images_in_folder.h"

namespace stream_db::web {

std::string UnpackedNameFor(std::string_view image_name) {
  if (HasImageSuffix(image_name)) {
    const std::string_view stem = image_name.substr(0, image_name.size() - 4);
    // ".pdb", "..pdb" and "...pdb" would leave "", "." and "..".
    if (!stem.empty() && stem != "." && stem != "..") {
      return std::string(stem);
    }
  }
  return std::string(image_name) + ".data";
}

}  // namespace stream_db::web
