#pragma once

// The browser's form of the programs' texts (format/translation.h): the page has no environment to
// take a language from, and shows each message in both of its languages, so the library is told
// which language to speak before it puts a text together.

#include <string_view>

namespace tolvane::format {

// From now on Tr() and TrPlural() speak `language` ("fr" for the French of po/fr.po, compiled into
// the library); any other language is English.
void UseLanguage(std::string_view language);

}  // namespace tolvane::format
