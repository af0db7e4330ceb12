#include "web/src/page_words.h"

#include <algorithm>

#include "app/pack_messages.h"
#include "format/text_encoding.h"

namespace stream_db::web {
namespace {

std::string FrenchQuoted(const std::string& text) {
  return "« " + ShownName(text) + " »";
}

}  // namespace

std::string ShownNameField(std::string_view name_field) {
  std::string text;
  for (const char byte : name_field) {
    AppendUtf8(text, Windows1252CodePoint(static_cast<unsigned char>(byte)));
  }
  return ShownName(text);
}

std::string FrenchLostCharactersText(std::string_view file, const std::string& name_field) {
  return FrenchQuoted(std::string(file)) +
         " : les caractères sans forme en Windows-1252 sont devenus « _ » dans son nom sur "
         "l'ordinateur de poche, « " +
         ShownNameField(name_field) + " ».";
}

std::string FrenchNameGroupText(const std::vector<std::string>& files,
                                const std::string& name_field, std::size_t shown) {
  // The joiner counts the rest in English: here the named ones are joined, and the rest counted.
  const std::size_t named = std::min(shown, files.size());
  const std::vector<std::string> named_files(files.begin(),
                                             files.begin() + static_cast<std::ptrdiff_t>(named));
  std::string list = JoinedList(named_files, named < files.size() ? ", " : " et ", FrenchQuoted);
  if (named < files.size()) {
    list += " et " + std::to_string(files.size() - named) + " autres";
  }
  return std::to_string(files.size()) + " fichiers ont le même nom sur l'ordinateur de poche, « " +
         ShownNameField(name_field) + " » : " + list + ".";
}

}  // namespace stream_db::web
