#pragma once

// The name of the file an image carries, once extracted, as `tolvane unpack` names it: after the
// image's file, never after the Name field inside it. (To come from the unpacking library once
// the command line's unpacker is one.)

#include <string>
#include <string_view>

namespace stream_db::web {

// "Nord.gif.pdb" gives "Nord.gif" (".pdb" in any letter case); a name that does not end in
// ".pdb", or leaves nothing usable without it, gets ".data" after its whole name.
std::string UnpackedNameFor(std::string_view image_name);

}  // namespace stream_db::web
