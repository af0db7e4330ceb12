#pragma once

// The programs' texts in the user's language. English is the source: each text is written in
// English where it is used, marked with Tr() (or TrLater() where it is only defined), and
// po/fr.po gives its French. Without a catalogue for the language (on Windows, for a language
// with none, in a program that never chose the user's language) a text is its English.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvane::format {

// `english` in the user's language.
const char* Tr(const char* english);

// The form of a text for `count`: `one` or `many` in English, the language's own rule in a
// catalogue (French takes the singular for 0 and 1).
const char* TrPlural(const char* one, const char* many, std::uint64_t count);

// Marks a text for the catalogue where it is defined; Tr() translates it where it is shown.
constexpr const char* TrLater(const char* english) {
  return english;
}

// `text` with "{0}", "{1}", ... replaced by `values`: a translation may put them in its own order.
std::string Filled(std::string_view text, std::initializer_list<std::string_view> values);

// Takes the language of the texts from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and
// finds the catalogues in `catalogue_folder` (the program's share/locale, as installed and in the
// build tree alike), or when it is empty under the prefix the program was built for. Called once,
// at the start of a program's main; a library never calls it.
void UseUserLanguage(const std::string& catalogue_folder);

}  // namespace tolvane::format
