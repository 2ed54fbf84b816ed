// Walking a study plot's values over a range of bars, their colours, and the
// chart's cached seasonality year curves.
#pragma once

#include "app/theme.hpp"
#include "series/color.hpp"
#include "series/profile.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv::app {

struct Chart;

struct PlotSource {
    std::span<const double> values;                  // one per bar from `start`
    std::span<const std::uint8_t> colors;            // colour index per value
    std::int64_t start = 0;                          // bar index of values[0]
    std::uint64_t usable = 0;                        // at most values.size()
    std::span<const series::Color> explicit_colors;  // 0: none for that bar
};

struct PlotRange {
    std::uint64_t next = 0;
    std::uint64_t last = 0;  // included
    bool exhausted = false;
};

struct PlotPoint {
    std::uint64_t bar = 0;
    double value = 0;
    bool is_explicit = false;
    std::uint8_t color_index = 0;
    series::Color color = 0;
};

// The next bar of the range with a finite value into `out`; false once the
// range is done. Inline and written through `out`: the painters walk every
// visible value of every plot through it, and the range is kept in registers.
inline bool plot_points_next(PlotRange& range, const PlotSource& source, PlotPoint& out) {
    if (range.exhausted) return false;
    std::uint64_t i = range.next;
    const std::uint64_t last = range.last;
    while (i <= last) {
        const std::uint64_t bar = i;
        const bool at_end = bar == last;
        if (!at_end) ++i;
        const std::int64_t k = std::int64_t(bar) - source.start;
        if (k >= 0 && std::uint64_t(k) < source.usable && std::size_t(k) < source.values.size()) {
            const std::size_t at = std::size_t(k);
            const double value = source.values[at];
            if (std::isfinite(value)) {
                range.next = i;
                range.exhausted = at_end;
                out.bar = bar;
                out.value = value;
                out.is_explicit = false;
                out.color_index = 0;
                out.color = 0;
                if (at < source.explicit_colors.size() && source.explicit_colors[at] != 0) {
                    out.is_explicit = true;
                    out.color = source.explicit_colors[at];
                } else if (at < source.colors.size()) {
                    out.color_index = source.colors[at];
                }
                return true;
            }
        }
        if (at_end) break;
    }
    range.next = i;
    range.exhausted = true;
    return false;
}

inline std::optional<PlotPoint> plot_points_next(PlotRange& range, const PlotSource& source) {
    PlotPoint p;
    if (!plot_points_next(range, source, p)) return std::nullopt;
    return p;
}
// Puts the plot's value at `bar` into `map` (replacing what the bar had) when
// the bar is one of the plot's usable values and the value is finite. Any map
// with `insert_or_assign(bar, value)` takes it: the fill painter keeps a flat
// row of screen heights instead of a tree.
template <class Map>
void record_plot_value(std::uint64_t bar, const PlotSource& source, Map& map) {
    // In 128 bits: neither a bar near the top nor a large offset wraps round.
    const __int128 k = __int128(bar) - source.start;
    if (k < 0 || k >= __int128(source.usable) || k >= __int128(source.values.size())) return;
    const double value = source.values[std::size_t(k)];
    if (std::isfinite(value)) map.insert_or_assign(bar, value);
}

// The point's painter colour from the plot's colour table (at least one colour).
Rgba plot_point_color(std::span<const series::Color> table, const PlotPoint& point);

struct YearCurveCache {
    bool valid = false;
    std::uint64_t data_version = 0;
    std::uint64_t bar_count = 0;
    std::uint64_t years = 0;
    std::vector<series::SeasonalCurve> curves;
};

// Recomputed only when the chart's data, bar count or the years wanted changed.
const std::vector<series::SeasonalCurve>& cached_year_curves(YearCurveCache& cache, const Chart& chart,
                                                             std::uint64_t years);

}  // namespace orv::app
