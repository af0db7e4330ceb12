// The browser: no gettext, so po/fr.po is compiled into the library as a table
// (po/catalogue_table.py), and the page chooses the language of each text it asks for.

#include "format/translation_web.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "format/translation.h"

namespace tolvane::format {
namespace {

struct Translation {
  const char* english;
  const char* english_many;  // nullptr for a text without plural forms
  const char* french;
  const char* french_many;
};

// Sorted by the English bytes.
constexpr Translation kFrench[] = {
#include "french_catalogue.inc"
};

bool french = false;

const Translation* Find(const char* english) {
  const auto found = std::lower_bound(std::begin(kFrench), std::end(kFrench), english,
                                      [](const Translation& entry, const char* text) {
                                        return std::strcmp(entry.english, text) < 0;
                                      });
  return found != std::end(kFrench) && std::strcmp(found->english, english) == 0 ? found : nullptr;
}

}  // namespace

void UseLanguage(std::string_view language) {
  french = language == "fr";
}

const char* Tr(const char* english) {
  const Translation* entry = french ? Find(english) : nullptr;
  return entry != nullptr && entry->english_many == nullptr ? entry->french : english;
}

const char* TrPlural(const char* one, const char* many, std::uint64_t count) {
  const Translation* entry = french ? Find(one) : nullptr;
  if (entry == nullptr || entry->english_many == nullptr ||
      std::strcmp(entry->english_many, many) != 0) {
    return count == 1 ? one : many;
  }
  // French takes the singular for 0 and 1 (the catalogue's rule, which the table checks).
  return count > 1 ? entry->french_many : entry->french;
}

// The page has no environment: it chooses each text's language itself, with UseLanguage().
void UseUserLanguage(const std::string&) {}

}  // namespace tolvane::format
