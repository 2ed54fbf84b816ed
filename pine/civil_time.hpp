// Time zones, civil dates, calendar periods, timeframe steps and sessions as
// Pine sees them: instants are ms since 1970 UTC, zones are UTC, a fixed
// offset or an IANA zone, and local times convert back by the compatible
// rule. The symbol context holds the exchange's zone; the runtime steps bars
// by it and the built-ins (natives/time.hpp) read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/timeframe.hpp"
#include "series/civil_date.hpp"

namespace date {
class time_zone;
}

namespace orv::pine {

// UTC when neither an IANA zone nor an offset is set.
struct TimeZone {
    const date::time_zone* iana = nullptr;
    std::int32_t fixed_seconds = 0;

    static TimeZone utc() { return {}; }
    static TimeZone fixed(std::int32_t seconds) { return {nullptr, seconds}; }
    static TimeZone named(const date::time_zone* z) { return {z, 0}; }
    friend bool operator==(const TimeZone&, const TimeZone&) = default;
};

// The script zone: the symbol's exchange zone, UTC when unknown.
inline TimeZone zone_or_utc(const date::time_zone* z) { return z ? TimeZone::named(z) : TimeZone::utc(); }

inline constexpr std::int32_t kMaxFixedOffset = 93'599;  // seconds, under 26 hours

// A script's zone argument: an IANA name, "UTC"/"GMT", or "UTC+5:30" style offsets.
std::optional<TimeZone> parse_timezone_arg(std::string_view text);

// Offset of the zone at an instant, in seconds; none outside the database's reach.
std::optional<std::int32_t> offset_at(const TimeZone& zone, std::int64_t t);
// The zone's abbreviation at an instant ("EST", "CEST"); "UTC" or "+0530" style for
// the other zones.
std::string zone_abbreviation(const TimeZone& zone, std::int64_t t);

// Days in a month (1 ... 12) of a proleptic Gregorian year.
unsigned days_in_month(std::int64_t year, unsigned month);
// ISO weekday of a day number: 1 Monday ... 7 Sunday.
constexpr unsigned iso_weekday(std::int64_t days) { return series::weekday_monday0(days) + 1; }

struct CivilTime {
    std::int64_t year = 1970;
    unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    std::int64_t days = 0;    // local day number
    std::int32_t offset = 0;  // seconds east of UTC in force at the instant
};
// Local date and time of an instant; none outside series::has_civil_date.
std::optional<CivilTime> civil_time_at(const TimeZone& zone, std::int64_t t);
// A local time (ms since local 1970-01-01 00:00) to an instant: a time in a gap is
// read with the offset before the jump, a repeated time takes the earlier instant.
// None when the result lies outside the dated range.
std::optional<std::int64_t> local_to_instant(const TimeZone& zone, std::int64_t local_ms);

// ISO 8601 week number 1 ... 53 of a local day number.
unsigned iso_week_number(std::int64_t days);

std::int64_t period_start(std::uint32_t count, core::TimeUnit unit, std::int64_t t, const TimeZone& zone);
std::int64_t add_timeframe(std::uint32_t count, core::TimeUnit unit, std::int64_t t, const TimeZone& zone);
std::string timeframe_text(std::uint32_t count, core::TimeUnit unit, std::uint8_t version);

// Whether the bar opening at t lies in a Pine session text ("0930-1600:23456").
bool in_session(std::string_view session, std::int64_t t, const TimeZone& zone);

}  // namespace orv::pine
