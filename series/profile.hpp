// Computations the chart and the screener call directly: new-session flags,
// the volume-at-price profile, yearly seasonality curves and the monthly
// seasonality table; and the four catalogue rows the chart draws itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "series/study.hpp"

namespace date {
class time_zone;
}

namespace orv::series {

struct VolumeProfile {
    std::vector<double> up;    // volume of bars with close >= open, per row
    std::vector<double> down;  // volume of bars with close < open, per row
    double low = 0.0;          // bottom of row 0
    double row_height = 0.0;
    std::size_t poc = 0;
    std::size_t va_low = 0;
    std::size_t va_high = 0;
};

struct SeasonalCurve {
    std::vector<std::pair<double, double>> points;  // (position in the year 0..1, percent change)
    std::int16_t year = 0;
};

struct SeasonalityRow {
    double months[12];
    double total = 0.0;
    std::int16_t year = 0;
};

// One byte per bar: 1 where a bar opens a new calendar day in `zone` (intraday
// units), every bar for day, week and month units. The one rule of the chart,
// the tester, the lab, the screener and alerts; they pass the exchange's zone.
std::vector<std::uint8_t> new_day_flags(const Bar* bars, std::size_t count, TimeUnit unit, std::string_view zone);
// The same flags brought up to date from bar `from` on (earlier ones kept), as
// bars arrive; a null zone is UTC.
void refresh_day_flags(std::vector<std::uint8_t>& flags, std::span<const Bar> bars, std::size_t from, TimeUnit unit,
                       const date::time_zone* zone);
std::optional<VolumeProfile> volume_profile_rows(const Bar* bars, std::size_t count, std::size_t rows,
                                                 double value_area);
std::vector<SeasonalCurve> seasonality_curves(const Bar* bars, std::size_t count, std::string_view zone,
                                              std::size_t years);
std::vector<SeasonalityRow> seasonality_rows(const Bar* bars, std::size_t count);

}  // namespace orv::series
