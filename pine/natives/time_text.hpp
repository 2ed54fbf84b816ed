// Instants written by date patterns ("yyyy-MM-dd HH:mm") and date texts read
// back into instants, for str.format_time, timestamp, format strings and logs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pine/natives/time.hpp"

namespace orv::pine {

// "NaN" for an instant outside the calendar's range.
std::string format_time_text(std::int64_t t, std::string_view pattern, const TimeZone& zone);

// ISO 8601 / RFC 3339 texts and the "20 Feb 2020 15:30 +0200" family; texts
// without an offset are local times in `zone`. None when no form reads the text.
std::optional<std::int64_t> parse_date_text(std::string_view text, const TimeZone& zone);

}  // namespace orv::pine
