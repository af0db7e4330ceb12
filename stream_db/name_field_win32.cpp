#include "stream_db/name_field.h"

namespace stream_db {

// Names come from the ANSI file functions, already in the system's 8-bit code page.
std::array<std::byte, kNameSize> NameFieldFor(std::string_view stored_name) {
  return MakeNameField(stored_name);
}

}  // namespace stream_db
