// Calendar fields of an instant (year ... second, ISO weeks), the trading day's
// start, the wall clock, and timestamp() from fields or a date text.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pine/error.hpp"
#include "pine/natives/time.hpp"
#include "pine/value.hpp"

namespace orv::pine {

enum class CalendarField : std::uint8_t { Year, Month, DayOfMonth, DayOfWeek, WeekOfYear, Hour, Minute, Second };

// The field of `time` (na: the current bar's open time) in the zone the argument
// names, else the script zone; na for a bad time or one outside the calendar.
Value calendar_field(CalendarField field, const Value& time, const Value& zone, std::int64_t bar_time,
                     const TimeZone& script_zone);
// Local midnight of the bar's date in the script zone.
Value time_tradingday(std::int64_t bar_time, const TimeZone& script_zone);
Value timenow();

// timestamp(): a date text alone, or (zone,) year, month, day, hour, minute, second.
PineResult<Value> timestamp(std::span<const Value> args, const TimeZone& script_zone);

}  // namespace orv::pine
