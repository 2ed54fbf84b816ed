// The fourteen figures shown for a custom index and each of its members:
// their names, how they are written and coloured, and the bar-based ones kept
// current from a daily series one new bar at a time.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "series/bar.hpp"
#include "series/ta.hpp"

namespace orv::engine::indices {

enum class IndexMetric : std::uint8_t {
    Return1M,
    Return3M,
    Return6M,
    Return1Y,
    PE,
    EvEbitda,
    RevenueGrowth,
    GrossMargin,
    EbitdaMargin,
    EbitMargin,
    PatMargin,
    Rsi14,
    VsSma50,
    VsSma200
};
inline constexpr std::size_t kIndexMetricCount = 14;

struct MetricInfo {
    std::string_view label;        // "1M return"
    std::string_view short_label;  // the table column's "1M"
    std::string_view group;        // "Returns"
    std::string_view description;  // the column's hover text
};
const MetricInfo& metric_info(IndexMetric m);
// Returns, revenue growth and the distances from the averages: written with a sign.
bool signed_metric(IndexMetric m);

// One figure per metric; NaN where it is not available.
struct MetricMap {
    std::array<double, kIndexMetricCount> v;
    MetricMap() { v.fill(std::numeric_limits<double>::quiet_NaN()); }
    double operator[](IndexMetric m) const { return v[static_cast<std::size_t>(m)]; }
    double& operator[](IndexMetric m) { return v[static_cast<std::size_t>(m)]; }
    bool any() const {
        for (double x : v)
            if (!std::isnan(x)) return true;
        return false;
    }
};

// "+1.25%", "23.4%", "18.2" or "—", by the metric's format.
std::string format_signed_change(IndexMetric m, double value);
// -1..1: how the value stands against the column of the same metric (NaN
// entries stand for missing ones); none for a value that is not a number.
std::optional<float> metric_tone(IndexMetric m, double value, std::span<const double> column);

// What a series' figures keep between calls: the closed bars folded so far.
struct SeriesStatsState {
    series::RsiState rsi = series::rsi_new(14);
    series::SmaState sma50 = series::sma_new(50);
    series::SmaState sma200 = series::sma_new(200);
    std::uint64_t committed = 0;
    std::int64_t last_time = std::numeric_limits<std::int64_t>::min();
};

// Returns over 1, 3, 6 and 12 months, RSI (14) and the distances from the 50
// and 200 bar averages into `metrics`. Only bars added since the last call
// are folded; the last bar, which may still change, is evaluated on a copy.
// A replaced series (shorter, or another time at the folded position) starts over.
void update_series_stats(std::span<const series::Bar> bars, std::optional<SeriesStatsState>& state, MetricMap& metrics);

}  // namespace orv::engine::indices
