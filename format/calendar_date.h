#pragma once

// The image's dates as people read them, for tolvane info and the page alike.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::format {

// A Palm time stamp (seconds since 1904-01-01 00:00:00 UTC) as "1904-01-01 00:00:00 UTC" or, with
// 'T' and "Z", as ISO 8601: `separator` goes between the day and the time, `suffix` after.
std::string CalendarDate(std::uint32_t palm_time, char separator, std::string_view suffix);

}  // namespace tolvane::format
