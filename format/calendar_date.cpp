/*
 * Splits a time stamp into a UTC day and a time within it, then prints both at fixed width.
 */
#include "format/calendar_date.h"

#include <chrono>
#include <cstdio>

#include "format/stream_db_format.h"

namespace tolvane::format {

std::string CalendarDate(std::uint32_t palm_time, char separator, std::string_view suffix) {
  using namespace std::chrono;
  // Widened to 64 bits first, so that a stamp before 1970 goes negative instead of wrapping.
  const sys_seconds time{seconds{std::int64_t{palm_time} - kPalmEpochOffset}};
  // floor, unlike a truncating cast, keeps the time of day from going negative: -1 second is
  // 23:59:59 on 1969-12-31.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), separator,
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text + std::string(suffix);
}

}  // namespace tolvane::format
