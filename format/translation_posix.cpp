// glibc's gettext, with the catalogue compiled from po/ at build time.

#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include "format/translation.h"

namespace tolvane::format {
namespace {

constexpr char kDomain[] = "tolvane";

}  // namespace

const char* Tr(const char* english) {
  return ::dgettext(kDomain, english);
}

const char* TrPlural(const char* one, const char* many, std::uint64_t count) {
  // Past what gettext counts in, every language takes its form for many.
  const auto shown = count > 1000000 ? 1000000 + count % 1000000 : count;
  return ::dngettext(kDomain, one, many, static_cast<unsigned long>(shown));
}

void UseUserLanguage(const std::string& catalogue_folder) {
  // Only the messages and the characters follow the user: numbers in the output (sizes, --json)
  // keep one form for scripts.
  ::setlocale(LC_MESSAGES, "");
  ::setlocale(LC_CTYPE, "");
  ::bindtextdomain(kDomain,
                   catalogue_folder.empty() ? TOLVANE_LOCALE_DIR : catalogue_folder.c_str());
  // The catalogue is UTF-8, as are the names the program prints.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
}

}  // namespace tolvane::format
