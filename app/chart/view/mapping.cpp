/*
 * Converts both ways between a pane's screen points and the chart's times and prices.
 * Horizontally, a point becomes a fractional bar index through the view, then a time through
 * slot_time; time_to_bar_index runs the other way. Vertically, y_to_price works back from a height
 * to the price that PriceToY would place there. Bar times must ascend, because the lookup of a
 * time is a binary search.
 */
#include "app/chart/view/mapping.hpp"

#include "app/chart/mod/chart.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {

namespace {
// Must match the 1e-12 in PriceToY's call operator, or a price of 0 would miss the bottom of a log
// window whose lo is 0.
constexpr double kLogFloor = 1e-12;
// With hi equal to lo, a zero span would make per_unit_ infinite and place lo itself at NaN.
constexpr double kSpanFloor = 1e-300;
// The floor first: std::max hands back its first argument when the other is NaN.
double log_floor(double v) { return std::log(std::max(kLogFloor, v)); }
}  // namespace

float ScaleWindow::price_to_y(double v) const { return PriceToY(*this)(v); }

double ScaleWindow::y_to_price(float y) const {
    // 0 at the bottom and 1 at the top, as y grows downward; points outside the window
    // extrapolate.
    const double frac = double(bottom - y) / double(std::max(bottom - top, 1.0f));
    if (!log) return lo + (hi - lo) * frac;
    // Interpolating the logs makes equal distances equal ratios: halfway between 10 and 1000 lies
    // 100, not 505.
    const double l = log_floor(lo), h = log_floor(hi);
    return std::exp(l + (h - l) * frac);
}

PriceToY::PriceToY(const ScaleWindow& w) : bottom_(w.bottom), log_(w.log) {
    double span;
    if (log_) {
        lo_ = log_floor(w.lo);
        span = std::max(kSpanFloor, log_floor(w.hi) - lo_);
    } else {
        lo_ = w.lo;
        span = std::max(kSpanFloor, w.hi - w.lo);
    }
    per_unit_ = double(w.bottom - w.top) / span;
}

std::string format_pane_value(const PaneValueFormat& f, double value) {
    if (f.kind == 0) return format_value_by_kind(Decimals{f.decimals}, value);
    if (f.kind == 1) return format_value_by_kind(Decimals{f.own_decimals}, value);
    return format_value_by_kind(Large{f.market}, value);
}

std::int64_t saturate_ms(double v) {
    if (std::isnan(v)) return 0;
    // The limit is 2^63, one past the largest int64, so equality must saturate too: converting an
    // out-of-range double is undefined.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(v);
}

std::int64_t interval_ms_of(core::Timeframe tf) {
    if (tf.unit == core::TimeUnit::Month) return core::unit_ms(core::TimeUnit::Month);
    return std::int64_t(tf.count) * core::unit_ms(tf.unit);
}

std::int64_t slot_time(std::span<const Bar> bars, std::int64_t interval_ms, std::int64_t k) {
    if (bars.empty()) return 0;
    const std::int64_t n = std::int64_t(bars.size());
    // Slot -3 of one-minute bars lies 180000 ms before the first bar. The product is taken in
    // doubles because an integer one could overflow.
    if (k < 0) return bars.front().time + saturate_ms(double(k) * double(interval_ms));
    if (k > n - 1) return bars.back().time + saturate_ms(double(k - (n - 1)) * double(interval_ms));
    return bars[std::size_t(k)].time;
}

// Between bars the fraction is of the actual gap, not of interval_ms, so a long break still spans
// one index: with bars at 0, 60000 and 300000, time 180000 gives 1.5.
double time_to_bar_index(std::span<const Bar> bars, std::int64_t interval_ms, std::int64_t t) {
    if (bars.empty()) return 0.0;
    const double step = double(std::max<std::int64_t>(interval_ms, 1));
    const std::int64_t t0 = bars.front().time, tn = bars.back().time;
    if (t <= t0) return double(t - t0) / step;
    if (t >= tn) return double(t - tn) / step + double(bars.size() - 1);
    // t lies strictly between the first and last times here, so both bar k and bar k + 1 exist.
    auto it = std::upper_bound(bars.begin(), bars.end(), t, [](std::int64_t v, const Bar& b) { return v < b.time; });
    const std::size_t k = std::size_t(it - bars.begin()) - 1;
    if (bars[k].time == t) return double(k);
    const std::int64_t gap = std::max<std::int64_t>(bars[k + 1].time - bars[k].time, 1);
    return double(k) + double(t - bars[k].time) / double(gap);
}

double PaneMapping::time_to_bar_index(std::int64_t t) const {
    return orv::app::time_to_bar_index(bars, interval_ms, t);
}

std::int64_t PaneMapping::bar_index_to_time(double i) const {
    if (bars.empty()) return 0;
    return slot_time(bars, interval_ms, saturate_ms(std::round(i)));
}

std::int64_t PaneMapping::fractional_index_to_time(double i) const {
    if (bars.empty()) return 0;
    // Floor, not truncation, keeps the fraction within 0 to 1 left of the first bar: -0.25 is
    // three quarters of the way from slot -1 to slot 0.
    const double f = std::floor(i);
    const std::int64_t k = saturate_ms(f);
    const std::int64_t ta = slot_time(bars, interval_ms, k), tb = slot_time(bars, interval_ms, k + 1);
    return ta + saturate_ms(std::round((i - f) * double(tb - ta)));
}

std::pair<std::int64_t, double> PaneMapping::screen_to_time_price(Vec2 p) const {
    return {bar_index_to_time(view.x_to_index(p.x)), scale.y_to_price(p.y)};
}

std::pair<std::int64_t, double> PaneMapping::screen_to_bar_price(Vec2 p) const {
    return {fractional_index_to_time(view.x_to_index(p.x)), scale.y_to_price(p.y)};
}

Vec2 PaneMapping::time_price_to_screen(std::int64_t t, double price) const {
    return {view.index_to_x(time_to_bar_index(t)), scale.price_to_y(price)};
}

PaneMapping pane_mapping_for(const Chart& chart, BarView view, ScaleWindow scale, Rect rect) {
    PaneMapping m;
    m.rect = rect;
    m.decimals = chart_price_decimals(chart);
    m.bars = chart.bars;
    m.interval_ms = interval_ms_of(chart.tf);
    m.view = view;
    m.scale = scale;
    return m;
}

PaneValueFormat price_decimals_for(const Chart& chart, std::uint8_t kind, std::uint8_t own_decimals) {
    PaneValueFormat f;
    f.decimals = chart_price_decimals(chart);
    f.kind = kind;
    f.own_decimals = own_decimals;
    f.market = number_style_group(chart.symbol);
    return f;
}

}  // namespace orv::app
