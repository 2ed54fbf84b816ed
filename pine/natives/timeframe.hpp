// The timeframe.* built-ins: the chart timeframe as text and numbers, unit
// tests, conversions to and from seconds, and new-period detection.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/timeframe.hpp"
#include "pine/error.hpp"
#include "pine/natives/time.hpp"
#include "pine/value.hpp"

namespace orv::pine {

Value timeframe_period(core::Timeframe chart, std::uint8_t version);
Value timeframe_multiplier(core::Timeframe chart);
// "timeframe.isintraday" ... "timeframe.isticks"; none for any other name.
std::optional<bool> timeframe_unit_test(std::string_view name, core::Timeframe chart);

// A non-empty text is parsed ("<text>" isn't a timeframe. when it does not);
// anything else is the chart timeframe.
PineResult<core::Timeframe> timeframe_arg(const Value& v, core::Timeframe chart);
PineResult<Value> timeframe_in_seconds(const Value& tf, core::Timeframe chart);
Value timeframe_from_seconds(const Value& seconds, std::uint8_t version);
// `previous` is the call site's period start from its last call, none before the first.
PineResult<Value> timeframe_change(std::optional<std::int64_t>& previous, const Value& tf, core::Timeframe chart,
                                   std::int64_t bar_time, const TimeZone& script_zone);

}  // namespace orv::pine
