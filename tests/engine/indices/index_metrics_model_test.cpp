// The figures of a custom index and its members held to a second account of
// their rules: which format and tone each metric takes, the tones over
// generated columns (ties, missing values, multiples at or below zero), and
// the returns, RSI and distances from the averages over generated daily
// series fed one call at a time (grown, repeated, replaced, cut short),
// judged against the figures of the whole series computed afresh.
#include "engine/indices/index_metrics.hpp"
#include "tests/support/generated_docs.hpp"
#include "tests/support/generated_lists.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace orv::engine::indices::metrics_model {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kDay = 86'400'000;

enum class Format { SignedPercent, Percent, Plain };
enum class Tone { Scaled, RankLowBetter, Rank, Centred };

struct Presentation {
    IndexMetric metric;
    Format format;
    Tone tone;
};

// The presentation table of the fourteen metrics.
constexpr Presentation kTable[kIndexMetricCount] = {
    {IndexMetric::Return1M, Format::SignedPercent, Tone::Scaled},
    {IndexMetric::Return3M, Format::SignedPercent, Tone::Scaled},
    {IndexMetric::Return6M, Format::SignedPercent, Tone::Scaled},
    {IndexMetric::Return1Y, Format::SignedPercent, Tone::Scaled},
    {IndexMetric::PE, Format::Plain, Tone::RankLowBetter},
    {IndexMetric::EvEbitda, Format::Plain, Tone::RankLowBetter},
    {IndexMetric::RevenueGrowth, Format::SignedPercent, Tone::Scaled},
    {IndexMetric::GrossMargin, Format::Percent, Tone::Rank},
    {IndexMetric::EbitdaMargin, Format::Percent, Tone::Rank},
    {IndexMetric::EbitMargin, Format::Percent, Tone::Rank},
    {IndexMetric::PatMargin, Format::Percent, Tone::Rank},
    {IndexMetric::Rsi14, Format::Plain, Tone::Centred},
    {IndexMetric::VsSma50, Format::SignedPercent, Tone::Scaled},
    {IndexMetric::VsSma200, Format::SignedPercent, Tone::Scaled},
};

std::optional<float> tone_of(const Presentation& p, double value, const std::vector<double>& column) {
    if (!std::isfinite(value)) return std::nullopt;
    if (p.tone == Tone::Scaled) {
        double m = 0;
        for (const double c : column)
            if (std::isfinite(c)) m = std::max(m, std::abs(c));
        if (m == 0) return 0.0f;
        return float(std::clamp(value / m, -1.0, 1.0));
    }
    if (p.tone == Tone::Centred) return float(std::clamp((value - 50) / 25, -1.0, 1.0));
    auto key = [&](double v) {
        if (p.tone != Tone::RankLowBetter) return v;
        return v > 0 ? -v : -kInf;
    };
    std::vector<double> keys;
    for (const double c : column)
        if (std::isfinite(c)) keys.push_back(key(c));
    if (keys.size() < 2) return 0.0f;
    const double me = key(value);
    const double b = double(std::ranges::count_if(keys, [&](double k) { return k < me; }));
    const double e = double(std::ranges::count(keys, me));
    return float(std::clamp(2 * (b + (e - 1) / 2) / double(keys.size() - 1) - 1, -1.0, 1.0));
}

TEST(IndexMetricsModel, EachMetricTakesItsFormatAndSign) {
    for (const Presentation& p : kTable) {
        SCOPED_TRACE(std::string(metric_info(p.metric).label));
        const char* want = p.format == Format::SignedPercent ? "+12.34%"
                           : p.format == Format::Percent     ? "12.3%"
                                                             : "12.3";
        EXPECT_EQ(format_signed_change(p.metric, 12.34), want);
        EXPECT_EQ(signed_metric(p.metric), p.format == Format::SignedPercent);
    }
}

// Every metric's tone over the same columns, worked out by hand: a column
// where the rank, the scale and the centre all give different tones.
TEST(IndexMetricsModel, EachMetricTakesItsTone) {
    const std::vector<double> column{4, 8, -2, 0, kNaN};
    for (const Presentation& p : kTable) {
        SCOPED_TRACE(std::string(metric_info(p.metric).label));
        // Scaled: 4 / 8; centred: (4 - 50) / 25, clamped; ranked: 2 of 4 below
        // (-2, 0), so 2 x 2 / 3 - 1; low multiples better: -4 against -8 and
        // two at minus infinity below it, so 2 x 3 / 3 - 1.
        const float want = p.tone == Tone::Scaled    ? 0.5f
                           : p.tone == Tone::Centred ? -1.0f
                           : p.tone == Tone::Rank    ? float(2.0 * 2 / 3 - 1)
                                                     : 1.0f;
        EXPECT_EQ(metric_tone(p.metric, 4, column), want);
    }
}

RC_GTEST_PROP(IndexMetricsModel, TonesAreTheRankScaleOrCentreOfTheColumn, ()) {
    const Presentation& p = kTable[*orv::test::gen_any_of(kIndexMetricCount)];
    const auto gen_value =
        rc::gen::element(-20.0, -3.0, -1.0, 0.0, -0.0, 0.5, 1.0, 2.0, 5.0, 10.0, 37.5, 62.5, 80.0, kNaN, kInf, -kInf);
    const auto column = *orv::test::gen_list(6, gen_value);
    const double value =
        column.empty() || *orv::test::gen_any_of(3) == 0 ? *gen_value : column[*orv::test::gen_any_of(column.size())];
    const auto want = tone_of(p, value, column);
    const auto got = metric_tone(p.metric, value, column);
    RC_ASSERT(got.has_value() == want.has_value());
    if (want) RC_ASSERT(std::abs(*got - *want) <= 1e-6f);
}

// The same time of day `months` calendar months before, the day cut to the
// month's last.
std::int64_t months_back(std::int64_t ms, int months) {
    using namespace std::chrono;
    const auto day_start = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    const year_month_day ymd{day_start};
    const year_month ym = year_month{ymd.year(), ymd.month()} - std::chrono::months{months};
    const auto d = std::min(ymd.day(), (ym / last).day());
    return (sys_days{ym / d} - day_start).count() * kDay + ms;
}

double close_at_or_before(const std::vector<series::Bar>& bars, std::int64_t t) {
    double close = kNaN;
    for (const auto& b : bars)
        if (b.time <= t) close = b.close;
    return close;
}

// The figures of a whole series, written into what the earlier calls left.
void figures_of(const std::vector<series::Bar>& bars, MetricMap& m) {
    if (bars.empty()) return;
    const auto& last = bars.back();
    const std::pair<IndexMetric, int> returns[] = {{IndexMetric::Return1M, 1},
                                                   {IndexMetric::Return3M, 3},
                                                   {IndexMetric::Return6M, 6},
                                                   {IndexMetric::Return1Y, 12}};
    for (const auto& [id, months] : returns) {
        const std::int64_t at = months_back(last.time, months);
        if (at < bars.front().time) continue;
        const double reference = close_at_or_before(bars, at);
        if (std::isfinite(reference) && reference != 0) m[id] = (last.close / reference - 1) * 100;
    }
    series::RsiState rsi = series::rsi_new(14);
    double r = kNaN;
    for (const auto& b : bars) r = series::rsi_update(rsi, b.close);
    m[IndexMetric::Rsi14] = r;
    for (const auto& [id, length] : {std::pair{IndexMetric::VsSma50, 50u}, std::pair{IndexMetric::VsSma200, 200u}}) {
        if (bars.size() < length) continue;
        double sum = 0;
        for (std::size_t i = bars.size() - length; i < bars.size(); ++i) sum += bars[i].close;
        const double avg = sum / length;
        if (std::isfinite(avg) && avg != 0) m[id] = (last.close / avg - 1) * 100;
    }
}

bool near(double want, double got) {
    if (std::isnan(want) || std::isnan(got)) return std::isnan(want) && std::isnan(got);
    return std::abs(want - got) <= 1e-9 * std::max(1.0, std::abs(want));
}

// Daily bars from a start before or after 1970, at midnight or another time
// of day, on every day or with gaps, now and then a close of 0.
std::vector<series::Bar> gen_series(std::size_t most) {
    const std::int64_t start_day = *rc::gen::element<std::int64_t>(-400, -3, 19'723, 19'753, 19'782);
    const std::int64_t time_of_day = *rc::gen::element<std::int64_t>(0, 0, 1, kDay - 1, 13 * 3'600'000);
    const std::size_t n = *orv::test::gen_any_of(most + 1);
    std::vector<series::Bar> bars;
    std::int64_t d = start_day;
    double close = 100;
    for (std::size_t i = 0; i < n; ++i) {
        close = *orv::test::gen_any_of(60) == 0 ? 0.0 : 90.0 + double(*orv::test::gen_any_of(21));
        bars.push_back({d * kDay + time_of_day, close, close, close, close, 0});
        d += *rc::gen::element<std::int64_t>(1, 1, 1, 2, 3);
    }
    return bars;
}

RC_GTEST_PROP(IndexMetricsModel, SeriesFiguresFedCallByCallAreThoseOfTheWholeSeries, ()) {
    auto full = gen_series(430);
    std::optional<SeriesStatsState> state;
    MetricMap got, want;
    std::size_t n = *orv::test::gen_any_of(full.size() + 1);
    const std::size_t calls = 1 + *orv::test::gen_any_of(6);
    for (std::size_t call = 0; call < calls; ++call) {
        // Now and then the series is replaced: restated in its closes (where
        // the caller drops the state), or moved by an hour for one call
        // (which the state sees by itself).
        if (call > 0 && *orv::test::gen_any_of(6) == 0) {
            for (auto& b : full) b.close = b.close * 2;
            state.reset();
        }
        std::vector<series::Bar> shown(full.begin(), full.begin() + std::ptrdiff_t(n));
        if (call > 0 && *orv::test::gen_any_of(6) == 0)
            for (auto& b : shown) b.time += 3'600'000;
        figures_of(shown, want);
        update_series_stats(shown, state, got);
        for (std::size_t i = 0; i < kIndexMetricCount; ++i)
            if (!near(want.v[i], got.v[i]))
                RC_FAIL(fmt::format("call {} over {} bars, figure {}: {} wanted, {} given", call, n, i, want.v[i],
                                    got.v[i]));
        switch (*orv::test::gen_any_of(5)) {
            case 0: break;  // the same series again
            case 1: n = *orv::test::gen_any_of(n + 1); break;
            case 2: n -= std::min(n, 1 + *orv::test::gen_any_of(2)); break;  // a bar or two fewer
            default: n = std::min(full.size(), n + *orv::test::gen_any_of(4)); break;
        }
    }
}

std::vector<series::Bar> daily(std::int64_t first_day, std::size_t n) {
    std::vector<series::Bar> bars;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = 100.0 + double(i % 7) * 3;
        bars.push_back({(first_day + std::int64_t(i)) * kDay, c, c, c, c, 0});
    }
    return bars;
}

// The calendar's first and last days count as any other (a day 3,000,000
// days either side of 1970 is still one of its dates), and a reference on
// the first bar itself is inside the series.
TEST(IndexMetricsModel, AReturnReachesBackToTheFirstBarAndToTheCalendarsEnds) {
    struct Row {
        const char* name;
        std::int64_t last_day;
        std::size_t bars;
        IndexMetric id;
    };
    // 2024-02-15 back to 2024-01-15 (31 days); 2024-07-15 back to 2024-01-15 (182).
    const Row rows[] = {
        {"a month back to the first bar", 19'768, 32, IndexMetric::Return1M},
        {"six months back to the first bar", 19'919, 183, IndexMetric::Return6M},
        {"at the calendar's last day", 3'000'000, 40, IndexMetric::Return1M},
        {"at the calendar's first day", -3'000'000, 40, IndexMetric::Return1M},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto bars = daily(r.last_day - std::int64_t(r.bars) + 1, r.bars);
        std::optional<SeriesStatsState> state;
        MetricMap got, want;
        update_series_stats(bars, state, got);
        figures_of(bars, want);
        ASSERT_TRUE(std::isfinite(want[r.id]));
        EXPECT_DOUBLE_EQ(got[r.id], want[r.id]);
    }
}

// Only a shorter series or another time at the folded place starts the
// state over: closes restated at the same times stay as they were folded,
// so a caller that restates a history drops the state itself.
TEST(IndexMetricsModel, FoldedClosesStayFoldedWhileTheTimesMatch) {
    for (const std::size_t n : {2u, 3u, 60u, 230u}) {
        SCOPED_TRACE(n);
        const std::size_t more = std::max<std::size_t>(n + 1, 20);
        const auto bars = daily(19'723, more);
        const std::vector<series::Bar> shown(bars.begin(), bars.begin() + std::ptrdiff_t(n));
        std::optional<SeriesStatsState> state;
        MetricMap first;
        update_series_stats(shown, state, first);
        // The same times with every close doubled: the same series again,
        // then with more bars.
        auto restated = bars;
        for (auto& b : restated) b.close *= 2;
        restated[n - 1].close = bars[n - 1].close;
        MetricMap again;
        update_series_stats(std::span(restated).first(n), state, again);
        // What was folded stays as it was given; the rest is the new series.
        auto folded = restated;
        for (std::size_t i = 0; i + 1 < n; ++i) folded[i].close = bars[i].close;
        MetricMap grown, want;
        update_series_stats(restated, state, grown);
        figures_of(folded, want);
        for (const IndexMetric id : {IndexMetric::Rsi14, IndexMetric::VsSma50, IndexMetric::VsSma200}) {
            EXPECT_TRUE(near(first[id], again[id])) << int(id) << ": " << first[id] << " then " << again[id];
            EXPECT_TRUE(near(want[id], grown[id])) << int(id) << ": " << want[id] << " wanted, " << grown[id];
        }
    }
}

}  // namespace
}  // namespace orv::engine::indices::metrics_model
