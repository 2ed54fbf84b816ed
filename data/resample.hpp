// Folding bars into a larger timeframe, and the calendar buckets that place a
// time in a daily, weekly or monthly bar. Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/timeframe.hpp"
#include "series/bar.hpp"

namespace date {
class time_zone;
}

namespace orv::data {

// Whether bars of the base timeframe fold exactly into the target: weeks
// from days or weeks, months only from months, days only from days.
bool timeframe_divides(core::Timeframe target, std::uint32_t base_count, core::TimeUnit base_unit);

// Start of the UTC day, Monday-based week or month bucket holding `t`
// (count 0 counts as 1); intraday units return `t` unchanged.
std::int64_t timeframe_bucket_start(std::int64_t t, std::uint32_t count, core::TimeUnit unit);

// Days since 1970-01-01 of the local calendar date of `t` in `zone` (UTC when null).
std::int64_t local_day_number(std::int64_t t, const date::time_zone* zone);

// Folds oldest-first bars into buckets of `count` units. Intraday buckets are
// anchored at the first bar of each local day, so a session opening at 09:30
// gets hourly bars at 09:30, 10:30, ...
std::vector<series::Bar> resample_bars(std::span<const series::Bar> bars, std::uint32_t count, core::TimeUnit unit,
                                       const date::time_zone* zone);

}  // namespace orv::data
