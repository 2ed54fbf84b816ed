/*
 * Computes the numbers and texts that the axes show, and lines up a compared symbol with the main
 * chart's bars. The compare functions share one path: cut the symbol's bars with
 * compare_usable_bars, find the last one at or before the main bar's time, and use its close.
 * These lookups are binary searches, so bars must be sorted by rising time.
 */
#include "app/chart/view/axis_values.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/format.hpp"
#include "series/civil_date.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

double nice_axis_ticks(double lo, double hi, float length, float spacing, std::vector<double>& out) {
    out.clear();
    const double span = hi - lo;
    // An empty or non-finite span keeps this step of 1, so no logarithm of zero is taken.
    double step = 1.0;
    if (span > 0.0 && std::isfinite(span)) {
        const float count = std::max(length / spacing, 2.0f);
        const double raw = span / double(count);
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        const double f = raw / magnitude;
        // Rounding the step up keeps ticks from crowding: 0 to 10 over 400 points with spacing 50
        // gives raw 1.25, factor 2 and step 2, so ticks at 0, 2, 4, 6, 8 and 10.
        const double factor = f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 2.5 ? 2.5 : f <= 5.0 ? 5.0 : 10.0;
        step = magnitude * factor;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) return step;
    double v = std::ceil(lo / step) * step;
    // The cap also ends the loop when the step is too small to change v.
    while (v <= hi && out.size() < 200) {
        out.push_back(v);
        v += step;
    }
    return step;
}

double log_axis_ticks(double lo, double hi, float length, std::vector<double>& out) {
    // The logarithm needs a positive low end, so zero and negative lows are raised to a tiny
    // value.
    const double l = std::max(lo, 1e-12);
    std::vector<double> all;
    const double step = nice_axis_ticks(l, hi, length, 48.0f, all);
    out.clear();
    const double ll = std::log(l), span = std::log(hi) - ll;
    auto pos = [&](double v) { return double(length) * (std::log(v) - ll) / span; };
    for (double c : all) {
        // Linear ticks bunch towards the top of a log axis, so each is measured from the last one
        // kept. For 1 to 100 over 400 points the linear ticks are 20, 40, 60, 80 and 100; 60 lies
        // only 35 points above 40 and 100 only 19 above 80, which leaves 20, 40 and 80. The
        // returned step is still the linear 20.
        if (out.empty() || pos(c) - pos(out.back()) >= 40.0) out.push_back(c);
    }
    return step;
}

std::string format_percent_change(bool in_percent, double base, double value, std::uint16_t decimals) {
    if (in_percent) {
        return format_signed_percent((value / base - 1.0) * 100.0);
    }
    if (!std::isfinite(value)) return std::string(kMissing);
    return fmt::format("{:.{}f}", value, decimals);
}

std::string format_short_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0.0 ? "inf" : "-inf";
    return trim_trailing_zeros(format_decimals(value, 4));
}

std::optional<CivilTime> civil_time_in_zone(std::int64_t ms, series::ZoneOffsets& zone) {
    if (!series::has_civil_date(ms)) return std::nullopt;
    std::int64_t secs = ms / 1000, rem = ms % 1000;
    // Division truncates towards zero, so -1 ms first gives second 0 and remainder -1; this turns
    // it into second -1 and 999 ms.
    if (rem < 0) {  // whole seconds toward minus infinity for the civil split
        secs -= 1;
        rem += 1000;
    }
    const auto offset = zone.offset_at(secs);
    if (!offset) return std::nullopt;
    const std::int64_t local = secs + *offset;
    // Days round down as well: local second -1 gives day -1 and second of day 86399, which is
    // 23:59:59 on the day before the epoch.
    const std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const std::int64_t sod = local - days * 86400;
    const series::CivilDate d = series::civil_from_days(days);
    CivilTime c;
    c.year = std::int16_t(d.year);
    c.month = std::uint8_t(d.month);
    c.day = std::uint8_t(d.day);
    c.hour = std::uint8_t(sod / 3600);
    c.minute = std::uint8_t(sod / 60 % 60);
    c.second = std::uint8_t(sod % 60);
    c.nanos = std::int32_t(rem * 1'000'000);
    return c;
}

std::optional<CivilTime> civil_time_in_zone(std::int64_t ms, const date::time_zone* zone) {
    // The cache lasts for this one call, so a loop over many bars should hold its own ZoneOffsets
    // and use the other overload.
    series::ZoneOffsets offsets(zone);
    return civil_time_in_zone(ms, offsets);
}

std::span<const Bar> compare_usable_bars(const ChartCompare& compare) {
    std::span<const Bar> bars = compare.bars;
    if (!compare.cut) return bars;
    // A bar exactly at the cut is still included.
    auto it = std::upper_bound(bars.begin(), bars.end(), *compare.cut,
                               [](std::int64_t v, const Bar& b) { return v < b.time; });
    return bars.first(std::size_t(it - bars.begin()));
}

std::optional<std::size_t> last_bar_at_or_before(std::span<const Bar> bars, std::int64_t t) {
    // With times 10, 20 and 30, t = 25 lands on the third bar and returns index 1; t = 5 lands on
    // the first and returns none.
    auto it = std::upper_bound(bars.begin(), bars.end(), t, [](std::int64_t v, const Bar& b) { return v < b.time; });
    if (it == bars.begin()) return std::nullopt;
    return std::size_t(it - bars.begin()) - 1;
}

std::optional<Vec2> compare_point_at_bar(const ChartCompare& compare, std::span<const Bar> bars, const BarView& view,
                                         const ScaleWindow& scale, std::size_t n) {
    if (n >= bars.size()) return std::nullopt;
    const auto usable = compare_usable_bars(compare);
    const auto k = last_bar_at_or_before(usable, bars[n].time);
    if (!k) return std::nullopt;
    // The x comes from the main bar, not the compare's own time, so a gap in the compare repeats
    // its previous close.
    return Vec2{view.index_to_x(double(n)), scale.price_to_y(usable[*k].close)};
}

std::optional<std::pair<std::size_t, double>> compare_value_at_bar(const ChartCompare& compare,
                                                                   std::span<const Bar> bars, bool percent_scale,
                                                                   std::optional<double> compare_base, double main_base,
                                                                   std::size_t n) {
    if (n >= bars.size()) return std::nullopt;
    const auto usable = compare_usable_bars(compare);
    const auto k = last_bar_at_or_before(usable, bars[n].time);
    if (!k) return std::nullopt;
    double v = usable[*k].close;
    if (percent_scale) {
        if (!compare_base || *compare_base == 0.0) return std::nullopt;
        // A close of 30 on a base of 20 is up 50%; with a main base of 200 it becomes 300, also up
        // 50%.
        v = v * main_base / *compare_base;
    }
    return std::pair{n, v};
}

std::optional<std::size_t> BarCursor::at(std::int64_t t) {
    // A time earlier than the current bar starts a new search, so falling times still give right
    // answers, only at a higher cost.
    if (!found_ || bars_[k_].time > t) {
        const auto k = last_bar_at_or_before(bars_, t);
        if (!k) return std::nullopt;
        k_ = *k;
        found_ = true;
        return k_;
    }
    while (k_ + 1 < bars_.size() && bars_[k_ + 1].time <= t) ++k_;
    return k_;
}

PercentBase compare_percent_base(std::span<const Bar> bars, const ChartCompare& compare, std::size_t index) {
    if (!compare.pct || index >= bars.size()) return {};
    const auto usable = compare_usable_bars(compare);
    const auto k = last_bar_at_or_before(usable, bars[index].time);
    if (!k) return {};
    const double close = usable[*k].close;
    // A zero close cannot be a base, since the percent change divides by it.
    if (close == 0.0) return {false, 0.0};
    return {true, close};
}

void paint_bar_background_columns(Painter& painter, Mesh& mesh, std::span<const series::Color> colours,
                                  const BarView& view, std::size_t first, std::size_t last, float top, float bottom) {
    if (colours.empty() || first >= colours.size()) return;
    // The range includes `last`, and a colour list shorter than the bars ends it early. The empty
    // check above keeps size() - 1 from wrapping.
    const std::size_t end = std::min(last, colours.size() - 1);
    const float half = view.bar_spacing * 0.5f;
    MeshOut out(painter, mesh);
    for (std::size_t i = first; i <= end; ++i) {
        if (colours[i] == 0) continue;
        // Columns of neighbouring bars meet without a gap: with right_x 500, right_bar 99 and
        // spacing 8, bar 97 is centred at 484 and covers 480 to 488, where bar 98 begins.
        const float x = float(double(view.right_x) - (view.right_bar - double(i)) * double(view.bar_spacing));
        out.rect(x - half, top, x + half, bottom, color_from_rgba_word(colours[i]));
    }
    out.close();
}

}  // namespace orv::app
