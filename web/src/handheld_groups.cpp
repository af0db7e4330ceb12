/*
 * Gathers, one packed file at a time, the handheld names the images got, and words the page's
 * warnings about them in English and French. Add sorts each file under its name and notes apart
 * those whose names lost characters. Current builds both lists of texts afresh from that state and
 * changes nothing, so it can be called between any two calls of Add.
 */
#include "web/src/handheld_groups.h"

#include <algorithm>

#include "app/pack_messages.h"
#include "format/text_encoding.h"

namespace stream_db::web {
namespace {

// As many names as a warning shows; "and N more" says the rest, which their rows show.
constexpr std::size_t kShown = 3;

// Five files a to e give "'a', 'b', 'c' and 2 more" in English: the last joint goes before the
// count when the list is cut, before the last name otherwise.
std::string List(const std::vector<std::string>& files, std::string_view open,
                 std::string_view close, std::string_view last_joint, std::string_view more) {
  const std::size_t shown = std::min(files.size(), kShown);
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) {
    // Compared with the full size, not `shown`, so a cut list keeps its last joint for the count.
    text += i == 0 ? "" : i + 1 == files.size() ? last_joint : ", ";
    text += std::string(open) + ShownName(files[i]) + std::string(close);
  }
  if (shown < files.size()) {
    text += std::string(last_joint) + std::to_string(files.size() - shown) + std::string(more);
  }
  return text;
}

std::string English(const std::vector<std::string>& files) {
  return List(files, "'", "'", " and ", " more");
}

std::string French(const std::vector<std::string>& files) {
  return List(files, "« ", " »", " et ", " autres");
}

}  // namespace

std::string ShownNameField(std::string_view name_field) {
  std::string text;
  for (const char byte : name_field) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    AppendUtf8(text, Windows1252CodePoint(static_cast<unsigned char>(byte)));
  }
  return ShownName(text);
}

void HandheldGroups::Add(std::string_view file, std::string name_field, bool characters_replaced) {
  if (characters_replaced) {
    // Copies the name, which is still needed below, where it may be moved away.
    replaced_.emplace_back(file, name_field);
  }
  // A search in order, rather than a sorted map, keeps groups as their names first came. Names
  // match byte for byte.
  const auto group = std::find_if(groups_.begin(), groups_.end(),
                                  [&](const Group& g) { return g.name_field == name_field; });
  if (group == groups_.end()) {
    groups_.push_back({std::move(name_field), {std::string(file)}});
  } else {
    group->files.emplace_back(file);
  }
}

Warnings HandheldGroups::Current() const {
  Warnings warnings;
  for (const auto& [file, name_field] : replaced_) {
    const std::string shown = ShownNameField(name_field);
    warnings.english.push_back(
        "'" + ShownName(file) +
        "': characters with no Windows-1252 form became '_' in its handheld name '" + shown + "'");
    warnings.french.push_back("« " + ShownName(file) +
                              " » : les caractères sans forme en Windows-1252 sont devenus « _ » "
                              "dans son nom sur l'ordinateur de poche, « " +
                              shown + " ».");
  }
  bool any = false;
  for (const Group& group : groups_) {
    // A name held by one file clashes with nothing.
    if (group.files.size() < 2) {
      continue;
    }
    any = true;
    const std::string shown = ShownNameField(group.name_field);
    const std::string count = std::to_string(group.files.size());
    warnings.english.push_back(count + " files get the same handheld name '" + shown +
                               "': " + English(group.files));
    warnings.french.push_back(count + " fichiers ont le même nom sur l'ordinateur de poche, « " +
                              shown + " » : " + French(group.files) + ".");
  }
  // The advice comes once, after all the groups, however many names are shared.
  if (any) {
    warnings.english.push_back(
        "the handheld keeps one database per name: rename the files so that the first 31 bytes "
        "of their names differ");
    warnings.french.push_back(
        "L'ordinateur de poche ne garde qu'une base par nom : renommez les fichiers pour que les "
        "31 premiers octets de leurs noms diffèrent.");
  }
  return warnings;
}

}  // namespace stream_db::web
