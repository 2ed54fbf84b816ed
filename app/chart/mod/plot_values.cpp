// Plot values and the year-curve cache.
#include "app/chart/mod/plot_values.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_colors.hpp"

#include <date/tz.h>

namespace orv::app {

// Gives a plot point its paint colour and keeps a chart's seasonality curves between calls; a
// point's explicit colour wins, an empty table gives transparent, and an index past the table
// falls back to its first colour.
Rgba plot_point_color(std::span<const series::Color> table, const PlotPoint& point) {
    if (point.is_explicit) return color_from_rgba_word(point.color);
    if (table.empty()) return Rgba{0, 0, 0, 0};
    return color_from_rgba_word(point.color_index < table.size() ? table[point.color_index] : table[0]);
}

const std::vector<series::SeasonalCurve>& cached_year_curves(YearCurveCache& cache, const Chart& chart,
                                                             std::uint64_t years) {
    // All four must match; a cache not yet filled misses through `valid`, whatever its other
    // fields hold.
    if (cache.valid && cache.data_version == chart.data_version && cache.bar_count == chart.bars.size() &&
        cache.years == years)
        return cache.curves;
    const bool intraday = chart.tf.unit == core::TimeUnit::Second || chart.tf.unit == core::TimeUnit::Minute ||
                          chart.tf.unit == core::TimeUnit::Hour;
    // Daily and longer bars use UTC, as do intraday bars of a chart without an exchange zone.
    const std::string zone = intraday && chart.exchange_zone ? std::string(chart.exchange_zone->name()) : "UTC";
    cache.curves = series::seasonality_curves(chart.bars.data(), chart.bars.size(), zone, std::size_t(years));
    cache.valid = true;
    cache.data_version = chart.data_version;
    cache.bar_count = chart.bars.size();
    cache.years = years;
    // The reference points into `cache`, so a later call that recomputes replaces the curves
    // behind it.
    return cache.curves;
}

}  // namespace orv::app
