// The time built-ins' own pieces: time()/time_close() and the zone and
// bars_back arguments, over the zones and civil times of pine/civil_time.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/timeframe.hpp"
#include "pine/error.hpp"
#include "pine/civil_time.hpp"
#include "series/civil_date.hpp"
#include "pine/value.hpp"

namespace orv::pine {

// The error for a timeframe text that does not parse: "<text>" isn't a timeframe.
std::string not_a_timeframe(std::string_view text);

// `bars_back` of time()/time_close(): truncated, never negative.
std::int64_t bars_back_arg(const Value& v);
// The body of time()/time_close() once the bar `bars_back` back is known: its open
// time t, the call's arguments (timeframe, session, timezone, bars_back), the chart
// timeframe and the script zone.
PineResult<Value> bar_time_at(std::int64_t t, const std::vector<Value>& args, core::Timeframe chart,
                              const TimeZone& script_zone, bool is_close);

// The zone a built-in's zone argument names, else the script zone.
TimeZone zone_arg_or(const Value& v, const TimeZone& script_zone);

}  // namespace orv::pine
