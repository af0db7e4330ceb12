/*
 * Turns a Name field into displayable text, byte by byte, since each Windows-1252 byte is one
 * character.
 */
#include "web/src/page_words.h"

#include "app/pack_messages.h"
#include "format/text_encoding.h"

namespace tolvane::web {

std::string ShownNameField(std::string_view name_field) {
  std::string text;
  for (const char byte : name_field) {
    format::AppendUtf8(text, format::Windows1252CodePoint(static_cast<unsigned char>(byte)));
  }
  return app::ShownName(text);
}

}  // namespace tolvane::web
