#include "engine/indices/index_metrics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace orv::engine::indices::metrics_tests {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t day = 86'400'000;

TEST(IndexMetrics, FiguresAreWrittenByTheirMetricsFormat) {
    struct Case {
        IndexMetric m;
        double v;
        const char* text;
    };
    const Case cases[] = {
        {IndexMetric::Return1M, 12.34, "+12.34%"}, {IndexMetric::GrossMargin, 12.34, "12.3%"},
        {IndexMetric::PE, 12.34, "12.3"},          {IndexMetric::Return1M, 0.0, "0.00%"},
        {IndexMetric::Return1M, -0.4, "-0.40%"},   {IndexMetric::Rsi14, 55.55, "55.5"},
        {IndexMetric::VsSma200, nan, "\u2014"},    {IndexMetric::PatMargin, 23.44, "23.4%"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_signed_change(c.m, c.v), c.text) << int(c.m) << " " << c.v;
}

TEST(IndexMetrics, TonesScaleRankOrCentreByMetric) {
    const std::vector<double> zeros{0, 0, 0}, pe{10, 20, -5}, single{7, nan};
    EXPECT_EQ(metric_tone(IndexMetric::Return1M, 0.0, zeros), 0.0f);
    EXPECT_EQ(metric_tone(IndexMetric::Rsi14, 80, {}), 1.0f);
    EXPECT_EQ(metric_tone(IndexMetric::Rsi14, 37.5, {}), -0.5f);
    EXPECT_EQ(metric_tone(IndexMetric::PE, 10, pe), 1.0f);
    EXPECT_EQ(metric_tone(IndexMetric::PE, -5, pe), -1.0f);
    EXPECT_EQ(metric_tone(IndexMetric::GrossMargin, 7, single), 0.0f);
    EXPECT_FALSE(metric_tone(IndexMetric::Return1M, nan, zeros));
    const std::vector<double> returns{-4, 2, 1};
    EXPECT_EQ(metric_tone(IndexMetric::Return1M, 2, returns), 0.5f);
}

std::vector<series::Bar> daily(std::int64_t start, int n) {
    std::vector<series::Bar> bars;
    for (int i = 0; i < n; ++i) {
        const double c = 100.0 + i;
        bars.push_back({start + i * day, c, c, c, c, 0});
    }
    return bars;
}

std::int64_t utc(int y, unsigned m, unsigned d) {
    namespace c = std::chrono;
    const c::sys_days at{c::year{y} / c::month{m} / c::day{d}};
    return std::int64_t(at.time_since_epoch().count()) * day;
}

TEST(SeriesStats, FortyFiveBarsGiveTheMonthAndTheRsiOnly) {
    const auto bars = daily(utc(2024, 1, 1), 45);
    std::optional<SeriesStatsState> state;
    MetricMap m;
    update_series_stats(bars, state, m);
    EXPECT_TRUE(std::isfinite(m[IndexMetric::Return1M]));
    EXPECT_TRUE(std::isnan(m[IndexMetric::Return3M]));
    EXPECT_TRUE(std::isnan(m[IndexMetric::Return1Y]));
    EXPECT_TRUE(std::isnan(m[IndexMetric::VsSma50]));
    EXPECT_TRUE(std::isfinite(m[IndexMetric::Rsi14]));
    EXPECT_EQ(state->committed, 44u);
}

TEST(SeriesStats, TheMonthBackFromTheEndOfMarchIsTheEndOfFebruary) {
    // Bars from 1 Jan to 31 Mar 2024: a month back from 31 Mar is 29 Feb.
    const auto bars = daily(utc(2024, 1, 1), 91);
    ASSERT_EQ(bars.back().time, utc(2024, 3, 31));
    std::optional<SeriesStatsState> state;
    MetricMap m;
    update_series_stats(bars, state, m);
    const double feb29 = 100.0 + double((utc(2024, 2, 29) - utc(2024, 1, 1)) / day);
    EXPECT_DOUBLE_EQ(m[IndexMetric::Return1M], (bars.back().close / feb29 - 1.0) * 100.0);
}

TEST(SeriesStats, ExtendingByABarEqualsComputingAfresh) {
    const auto bars = daily(utc(2020, 1, 1), 400);
    std::optional<SeriesStatsState> grown;
    MetricMap a;
    update_series_stats(std::span(bars).first(300), grown, a);
    update_series_stats(std::span(bars).first(300), grown, a);
    for (std::size_t n = 301; n <= bars.size(); ++n) update_series_stats(std::span(bars).first(n), grown, a);
    std::optional<SeriesStatsState> fresh;
    MetricMap b;
    update_series_stats(bars, fresh, b);
    for (std::size_t i = 0; i < kIndexMetricCount; ++i) {
        if (std::isnan(b.v[i])) EXPECT_TRUE(std::isnan(a.v[i])) << i;
        else EXPECT_DOUBLE_EQ(a.v[i], b.v[i]) << i;
    }
    // A replaced series (other times at the folded place) starts over.
    auto moved = bars;
    for (auto& bar : moved) bar.time += day / 2;
    MetricMap c;
    update_series_stats(moved, grown, c);
    EXPECT_EQ(grown->last_time, moved[moved.size() - 2].time);
}

}  // namespace
}  // namespace orv::engine::indices::metrics_tests
