#pragma once

// How the command line puts its texts together, in the user's language (format/translation.h):
// each message is one marked sentence with "{0}" where a name or a figure goes, and these few
// pieces join them as the language writes them.

#include <string>
#include <string_view>
#include <vector>

#include "format/translation.h"

namespace tolvane::cli {

using format::Filled;
using format::Tr;
using format::TrLater;
using format::TrPlural;

// "NAME: TEXT", as the language writes a colon: what a message says of a file, or a reason after
// what failed.
std::string About(std::string_view name, std::string_view text);

// "warning: TEXT".
std::string Warning(std::string_view text);

// "'a', 'b' and 'c'", each quoted; with `shown` less than their number, the first `shown` and
// "and N more".
std::string QuotedList(const std::vector<std::string>& names, std::size_t shown = SIZE_MAX);

// How many names a message lists before "and N more", unless asked for all (-v): the files that
// share a handheld name, those an interrupt left.
inline constexpr std::size_t kNamesShown = 3;

}  // namespace tolvane::cli
