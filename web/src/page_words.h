#pragma once

// What the page says in French where tolvane speaks English only: the warnings about handheld
// names, worded as the command line words them (cli/handheld_names.h), and a Name field as text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stream_db::web {

// The Name field (8-bit Windows-1252) as UTF-8 text, control characters shown as U+FFFD.
std::string ShownNameField(std::string_view name_field);

// « Москва.gif » : les caractères sans forme en Windows-1252 sont devenus « _ » ...
std::string FrenchLostCharactersText(std::string_view file, const std::string& name_field);

// 2 fichiers ont le même nom sur l'ordinateur de poche, « N » : « a » et « b ». The first `shown`
// files are named, the rest counted.
std::string FrenchNameGroupText(const std::vector<std::string>& files,
                                const std::string& name_field, std::size_t shown);

inline constexpr const char* kFrenchRenameTheFiles =
    "L'ordinateur de poche ne garde qu'une base par nom : renommez les fichiers pour que les 31 "
    "premiers octets de leurs noms diffèrent.";

}  // namespace stream_db::web
