#include "cli/texts.h"

#include "cli/printable_name.h"
#include "format/text_encoding.h"

namespace tolvane::cli {

std::string About(std::string_view name, std::string_view text) {
  // TRANSLATORS: a file, or what failed, then what is said of it.
  return Filled(Tr("{0}: {1}"), {name, text});
}

std::string Warning(std::string_view text) {
  return Filled(Tr("warning: {0}"), {text});
}

std::string QuotedList(const std::vector<std::string>& names, std::size_t shown) {
  const std::size_t more = shown < names.size() ? names.size() - shown : 0;
  // TRANSLATORS: between the last two names of a list.
  return format::JoinedList(names, Tr(" and "), Quoted, shown,
                            TrPlural("{0} more", "{0} more", more));
}

}  // namespace tolvane::cli
