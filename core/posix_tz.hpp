// The rule a zone file closes with: a POSIX TZ text ("EST5EDT,M3.2.0,M11.1.0")
// that gives a zone's offsets after the last transition the file lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core {

// A day of the year a change of offset falls on, and its local time.
struct PosixDay {
    enum class Form : std::uint8_t {
        Julian,    // Jn: 1 to 365, February 29 never counted
        Zero,      // n: 0 to 365, February 29 counted in leap years
        MonthWeek  // Mm.w.d: day d (0 Sunday) of week w (5 the last) of month m
    };
    Form form = Form::MonthWeek;
    int n = 0;
    int month = 0, week = 0, weekday = 0;
    // Seconds past local midnight, in the time kept before the change;
    // -167 to 167 hours.
    std::int32_t time = 7200;
};

struct PosixTz {
    std::string std_abbrev, dst_abbrev;
    // Seconds east of UTC (the text writes them west: "EST5" is -18000).
    std::int32_t std_offset = 0, dst_offset = 0;
    bool has_dst = false;
    PosixDay dst_start, dst_end;
};

// The text read, or none when it is not a rule (a zone file's empty closing
// line is none too). A daylight name without dates takes the U.S. dates, as
// the C library does.
std::optional<PosixTz> parse_posix_tz(std::string_view text);

// The period of one offset that holds an instant (in seconds): [begin, end),
// with the open ends at the limits of the type.
struct PosixPeriod {
    std::int64_t begin = 0, end = 0;
    std::int32_t offset = 0;
    bool dst = false;
    std::string_view abbrev;  // into the rule
};
PosixPeriod posix_period(const PosixTz& rule, std::int64_t seconds);

}  // namespace orv::core
