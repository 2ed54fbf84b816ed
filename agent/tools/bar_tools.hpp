// The chart's bars as the agent reads them: CSV rows picked by count and
// time range, found by bisection over the ascending bar times.
#pragma once

#include "series/bar.hpp"

#include "data/json.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orv::agent {

// UTC "2024-03-15T14:00:00Z", with a fraction only when there is one; empty
// outside the years -9999 to 9999.
std::string fmt_iso_time_ms(std::int64_t ms);
// Shortest text that reads back to `v`, never with an exponent; "NaN", "inf", "-inf".
std::string plain_number(double v);

// The number of leading bars whose time is at or before `time` (all of them
// without a time), by bisection: the bars must be in ascending time.
std::size_t count_bars_through(std::span<const series::Bar> bars, std::optional<std::int64_t> time);

struct BarsRequest {
    std::size_t count = 100;
    std::optional<std::int64_t> from, to;
};

// The request the arguments make (count 0 gives 1, at most 1000; anything
// but a non-negative integer gives 100).
BarsRequest bars_request(const nlohmann::json& args);

// The CSV text (header, rows, and a note when history starts after `from`),
// prices at `decimals` digits as the chart shows them.
std::string bars_csv(std::span<const series::Bar> bars, const BarsRequest& request, int decimals);

}  // namespace orv::agent
