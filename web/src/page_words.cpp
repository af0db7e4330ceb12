#include "web/src/page_words.h"

#include "app/pack_messages.h"
#include "format/text_encoding.h"

namespace stream_db::web {

std::string ShownNameField(std::string_view name_field) {
  std::string text;
  for (const char byte : name_field) {
    AppendUtf8(text, Windows1252CodePoint(static_cast<unsigned char>(byte)));
  }
  return ShownName(text);
}

}  // namespace stream_db::web
