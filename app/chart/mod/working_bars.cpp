// Dividend adjustment and the chart-type transforms.
#include "app/chart/mod/working_bars.hpp"

#include "app/chart/mod/brick_builder.hpp"
#include "app/chart/mod/chart.hpp"
#include "series/bar_compare.hpp"
#include "series/bar_fields.hpp"
#include "series/civil_date.hpp"
#include "series/ta.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {
namespace {

using series::Bar;

std::vector<Bar> heikin_ashi(std::vector<Bar> bars) {
    double prev_open = 0.0, prev_close = 0.0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar raw = bars[i];
        bars[i] = i == 0 ? heikin_ashi_bar(raw, raw.open, raw.close) : heikin_ashi_bar(raw, prev_open, prev_close);
        prev_open = bars[i].open;
        prev_close = bars[i].close;
    }
    return bars;
}

// Prices are adjusted for dividends, which a later bar can change for every
// earlier one.
bool adjusts(const Chart& chart) {
    return chart.adj && chart.corporate_events && !chart.corporate_events->dividends.empty();
}

}  // namespace

Bar heikin_ashi_bar(const Bar& raw, double prev_open, double prev_close) {
    Bar b;
    b.time = raw.time;
    b.volume = raw.volume;
    b.close = series::ohlc4_of(raw.open, raw.high, raw.low, raw.close);
    b.open = (prev_open + prev_close) * 0.5;
    b.high = series::nan_max(series::nan_max(raw.high, b.open), b.close);
    b.low = series::nan_min(series::nan_min(raw.low, b.open), b.close);
    return b;
}

std::vector<Bar> adjust_for_dividends(std::span<const Bar> raw,
                                      std::span<const std::pair<std::int64_t, double>> dividends,
                                      const date::time_zone* zone) {
    std::vector<Bar> out(raw.begin(), raw.end());
    if (dividends.empty() || raw.empty()) return out;
    const std::size_t n = raw.size();
    // Day keys in ms of each bar's local day; they never decrease along the bars.
    std::vector<std::int64_t> day(n);
    series::ZoneOffsets offsets(zone);
    constexpr std::int64_t kDay = 86'400'000;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = raw[i].time;
        const std::int64_t seconds = t >= 0 ? t / 1000 : -((-t + 999) / 1000);
        const std::int64_t offset = offsets.offset_at(seconds).value_or(0);
        // Keys past the 64-bit range take the smallest value.
        std::int64_t local = 0, key = 0;
        if (__builtin_add_overflow(t, offset * 1000, &local) ||
            __builtin_mul_overflow(series::floor_days(local), kDay, &key))
            key = std::numeric_limits<std::int64_t>::min();
        day[i] = key;
    }
    // Each dividend's factor lands on its last bar before the ex-day; a bar's
    // factor is the product of the factors on it and on every later bar.
    std::vector<double> at(n, 1.0);
    bool any = false;
    for (const auto& [t, amount] : dividends) {
        const auto it = std::lower_bound(day.begin(), day.end(), t);
        if (it == day.begin()) continue;
        const std::size_t k = std::size_t(it - day.begin()) - 1;
        if (k + 1 == n) continue;
        const double c = raw[k].close;
        if (!(amount < c) || !(amount > 0.0) || !(c > 0.0)) continue;
        at[k] *= 1.0 - amount / c;
        any = true;
    }
    if (!any) return out;
    double factor = 1.0;
    for (std::size_t i = n; i-- > 0;) {
        factor *= at[i];
        if (factor == 1.0) continue;
        out[i].open *= factor;
        out[i].high *= factor;
        out[i].low *= factor;
        out[i].close *= factor;
    }
    return out;
}

std::vector<Bar> transform_bars(std::vector<Bar> bars, const BarTransform& transform) {
    using Kind = BarTransform::Kind;
    switch (transform.kind) {
        case Kind::None: return bars;
        case Kind::HeikinAshi: return heikin_ashi(std::move(bars));
        case Kind::Renko:
        case Kind::LineBreak:
        case Kind::Kagi:
        case Kind::PointFigure: {
            std::vector<Bar> out;
            build_bricks(bars, transform, out);
            return out;
        }
    }
    return bars;
}

std::vector<Bar> build_adjusted_bars(Chart& chart) {
    std::vector<Bar> stage;
    const bool adjust = adjusts(chart);
    if (adjust) stage = adjust_for_dividends(chart.raw_bars, chart.corporate_events->dividends, chart.exchange_zone);
    else {
        // As much room as the source bars have, so bars that join live (a
        // replay's next candles) do not move the whole series.
        stage.reserve(chart.raw_bars.capacity());
        stage.assign(chart.raw_bars.begin(), chart.raw_bars.end());
    }
    chart.transform_key = chart_bar_transform_key(chart.style);
    const BarTransform transform = bar_transform_params(chart.style, stage, &chart.refused_box);
    using Kind = BarTransform::Kind;
    const bool boxed =
        transform.kind == Kind::Renko || transform.kind == Kind::Kagi || transform.kind == Kind::PointFigure;
    chart.transform_param = boxed ? transform.box : 0.0;
    chart.bricks.reset();
    if (transform.kind == Kind::None || transform.kind == Kind::HeikinAshi)
        return transform_bars(std::move(stage), transform);
    std::vector<Bar> out;
    BrickCursor cursor;
    // Adjusted prices change with later bars, so only unadjusted ones are extended bar by bar.
    if (build_bricks(stage, transform, out, adjust ? nullptr : &cursor) && !adjust) {
        cursor.raw_count = chart.raw_bars.size();
        cursor.raw_last_time = chart.raw_bars.empty() ? 0 : chart.raw_bars.back().time;
        chart.bricks = std::move(cursor);
    }
    return out;
}

std::optional<std::size_t> extend_working_bricks(Chart& chart, bool appended) {
    if (!chart.bricks || adjusts(chart) || chart_bar_transform_key(chart.style) != chart.transform_key)
        return std::nullopt;
    BrickCursor& k = *chart.bricks;
    const std::vector<Bar>& raw = chart.raw_bars;
    // The cursor must stand at the raw bars before this one went in.
    const std::size_t before = appended ? raw.size() - 1 : raw.size();
    if (raw.empty() || before != k.raw_count) return std::nullopt;
    if (before > 0 && raw[before - 1].time != k.raw_last_time) return std::nullopt;
    std::vector<Bar>& out = chart.bars;
    if (appended) {
        // The bar that was newest is settled: the mark moves past it.
        k.before_last = k.after_last;
        k.elements_before_last = out.size();
        k.last_element = out.empty() ? std::nullopt : std::optional<Bar>(out.back());
    }
    if (k.elements_before_last > out.size()) return std::nullopt;
    // Back to the elements before the newest raw bar, which then goes in again.
    const std::size_t from = k.elements_before_last == 0 ? 0 : k.elements_before_last - 1;
    const std::vector<Bar> old(out.begin() + std::ptrdiff_t(from), out.end());
    out.resize(k.elements_before_last);
    if (k.last_element && !out.empty()) out.back() = *k.last_element;
    BrickBuilder builder = k.before_last;
    if (!builder.add(raw.back(), out)) return std::nullopt;
    k.after_last = builder;
    k.raw_count = raw.size();
    k.raw_last_time = raw.back().time;
    std::size_t same = 0;
    while (same < old.size() && from + same < out.size() && series::same_bar(out[from + same], old[same])) ++same;
    return from + same;
}

}  // namespace orv::app
