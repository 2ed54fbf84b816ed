// The calendar logic behind the replay date dialog: reading a typed date,
// whether it may be chosen, the instants its day begins and ends in the
// chart's zone, and the month shown with its days.
#pragma once

#include "core/calendar.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace orv::app {

// "YYYY-MM-DD" and nothing else; none for text that is not a real date.
std::optional<core::CivilDate> parse_replay_date(std::string_view text);
std::string replay_date_text(core::CivilDate d);

// The first instant of the day and of the next day in `zone` (null: UTC), in
// ms; none when the zone cannot place them or the day's start falls on
// another date.
struct ReplayDay {
    std::int64_t day_start = 0;
    std::int64_t next_day_start = 0;
};
std::optional<ReplayDay> replay_day_bounds(const date::time_zone* zone, core::CivilDate d);

// The civil date of `now_ms` in `zone`.
std::optional<core::CivilDate> replay_today(const date::time_zone* zone, std::int64_t now_ms);

// The dialog's validity test: the text reads as a date no later than today
// whose day the zone can place. Its bounds when valid.
std::optional<ReplayDay> valid_replay_date(std::string_view text, const date::time_zone* zone, std::int64_t now_ms);

// The month grid: the first day of a month, one month before or after (none
// past the representable dates), its length and the empty cells before day 1
// with weeks starting on Monday.
core::CivilDate replay_month_of(core::CivilDate d);
std::optional<core::CivilDate> replay_month_step(core::CivilDate month, int delta);
unsigned replay_month_length(core::CivilDate month);
unsigned replay_month_lead_cells(core::CivilDate month);

// The zone's name for the dialog's heading: its IANA name, "UTC" for UTC,
// otherwise "chart time".
std::string replay_zone_name(const date::time_zone* zone);

}  // namespace orv::app
