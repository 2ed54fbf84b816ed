// The mapping of one chart pane between the chart's world (bar indices, bar
// times in ms, prices) and screen points. A small value, rebuilt whenever it
// is needed and never kept across frames; it borrows the chart's bars.
#pragma once

#include "app/format.hpp"
#include "app/ui/painter.hpp"
#include "core/timeframe.hpp"
#include "series/bar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace orv::app {

struct Chart;
using series::Bar;

// Horizontal placement: the fractional bar index at the plot's right edge.
struct BarView {
    double right_bar = 0.0;
    float right_x = 0.0f;
    float bar_spacing = 8.0f;

    float index_to_x(double i) const { return right_x - float(double(bar_spacing) * (right_bar - i)); }
    // The x of whole bar position i, for the loops over bars: positions lie
    // far below 2^63, where the signed conversion gives the same double as
    // the unsigned one in one instruction instead of a branch and four.
    float bar_to_x(std::uint64_t i) const { return index_to_x(double(std::int64_t(i))); }
    double x_to_index(float x) const { return right_bar - double((right_x - x) / bar_spacing); }
};

inline constexpr double kMaxScreenY = 1'000'000.0;

// Vertical placement of prices in one pane.
struct ScaleWindow {
    double lo = 0.0;
    double hi = 1.0;
    float top = 0.0f;
    float bottom = 1.0f;
    bool log = false;

    float price_to_y(double v) const;
    double y_to_price(float y) const;
};

// `price_to_y` with the window's constants worked out once, for loops over bars.
class PriceToY {
public:
    explicit PriceToY(const ScaleWindow& w);
    // Inlined always: called through a painter's context, the compiler would
    // otherwise leave a call per value in the fills' loops.
    [[gnu::always_inline]] float operator()(double v) const {
        const double x = log_ ? std::log(v > 1e-12 ? v : 1e-12) : v;
        const double y = bottom_ - (x - lo_) * per_unit_;
        // (y first: a NaN passes through both unchanged.)
        return float(std::min(std::max(y, -kMaxScreenY), kMaxScreenY));
    }

private:
    // Pixels per price unit, divided out once: the painters place every
    // visible value of every plot through this.
    double lo_, per_unit_, bottom_;
    bool log_;
};

// How a pane prints its values: kind 0 with the chart's decimals, 1 with its
// own decimals, 2 and above as a large number in the market's grouping.
struct PaneValueFormat {
    std::uint64_t decimals = 2;
    std::uint8_t kind = 0;
    std::uint8_t own_decimals = 0;
    MarketGroup market = MarketGroup::Ordinary;
};

std::string format_pane_value(const PaneValueFormat& format, double value);

struct PaneMapping {
    Rect rect;
    std::uint8_t decimals = 2;
    std::span<const Bar> bars;
    std::int64_t interval_ms = 60'000;
    BarView view;
    ScaleWindow scale;

    double time_to_bar_index(std::int64_t t) const;
    std::int64_t bar_index_to_time(double i) const;
    std::int64_t fractional_index_to_time(double i) const;
    // The time of the nearest bar slot and the price under a point.
    std::pair<std::int64_t, double> screen_to_time_price(Vec2 p) const;
    // The exact, interpolated time and the price under a point.
    std::pair<std::int64_t, double> screen_to_bar_price(Vec2 p) const;
    Vec2 time_price_to_screen(std::int64_t t, double price) const;
};

// Double to ms: NaN gives 0, values beyond the range the extremes.
std::int64_t saturate_ms(double v);
// The length of one bar; any month interval counts 30 days.
std::int64_t interval_ms_of(core::Timeframe tf);
// The time of whole bar slot k, extrapolated by the interval outside the bars.
std::int64_t slot_time(std::span<const Bar> bars, std::int64_t interval_ms, std::int64_t k);
double time_to_bar_index(std::span<const Bar> bars, std::int64_t interval_ms, std::int64_t t);

PaneMapping pane_mapping_for(const Chart& chart, BarView view, ScaleWindow scale, Rect rect);
PaneValueFormat price_decimals_for(const Chart& chart, std::uint8_t kind, std::uint8_t own_decimals);

// std::round of a float (halves away from zero, the sign of a zero kept)
// without the library call the painters would make once per bar: exact below
// 2^23, where every float with a fraction lies; beyond, already whole.
inline float round_half_away(float v) {
    if (!(std::fabs(v) < 8388608.0f)) return v;  // whole, infinite or NaN: itself
    const float whole = float(std::int32_t(v));  // toward zero
    const float fraction = v - whole;            // exact
    if (fraction >= 0.5f) return whole + 1.0f;
    if (fraction <= -0.5f) return whole - 1.0f;
    return whole == 0.0f ? std::copysign(0.0f, v) : whole;
}

// A coordinate on the physical pixel grid.
inline float snap_to_pixel(float v, float pixels_per_point) {
    // One pixel per point (most screens) skips the exact multiply and divide by one.
    if (pixels_per_point == 1.0f) return round_half_away(v);
    return float(std::round(double(v) * pixels_per_point) / pixels_per_point);
}

}  // namespace orv::app
