// Tick values of the value axes, the texts of percent changes and short
// decimals, the civil time of a bar in a zone, the percent base of a compared
// symbol and the per-bar background columns of studies.
#pragma once

#include "app/chart/view/mapping.hpp"
#include "series/color.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace date {
class time_zone;
}
namespace orv::series {
class ZoneOffsets;
}

namespace orv::app {

struct ChartCompare;

// Steps of 1, 2, 2.5 or 5 times a power of ten, about `spacing` points apart;
// the values go into `out` (cleared first, at most 200). Returns the step.
double nice_axis_ticks(double lo, double hi, float length, float spacing, std::vector<double>& out);
// The linear ticks thinned to at least 40 points apart on a logarithmic axis.
double log_axis_ticks(double lo, double hi, float length, std::vector<double>& out);

// "+5.00%" style change against `base` in percent mode, else the value with `decimals`.
std::string format_percent_change(bool in_percent, double base, double value, std::uint16_t decimals);
// Four decimals with the trailing zeros and point removed (0.25, 2, 0.3333);
// "NaN", "inf" and "-inf" for values that are no number, so an event's odd
// figure shows as what it is rather than as a missing one.
std::string format_short_decimal(double value);

struct CivilTime {
    std::int16_t year = 1970;
    std::uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::int32_t nanos = 0;
};
// None outside the dated range. The offsets cache makes walking bars in time order cheap.
std::optional<CivilTime> civil_time_in_zone(std::int64_t ms, series::ZoneOffsets& zone);
std::optional<CivilTime> civil_time_in_zone(std::int64_t ms, const date::time_zone* zone);

struct PercentBase {
    bool in_percent = false;
    double base = 0.0;
};
// The compare's close at or before the chart bar's time (within its cut) when
// its own scale shows percent and that close is not 0.
PercentBase compare_percent_base(std::span<const Bar> bars, const ChartCompare& compare, std::size_t index);
// The compare's usable bars: all, or those up to its cut.
std::span<const Bar> compare_usable_bars(const ChartCompare& compare);
// The index of the last bar with time at or before t, if any.
std::optional<std::size_t> last_bar_at_or_before(std::span<const Bar> bars, std::int64_t t);

// A compared symbol at main bar n: drawn at that bar's x with the close of its
// last usable bar at or before the bar's time; none before its first bar.
std::optional<Vec2> compare_point_at_bar(const ChartCompare& compare, std::span<const Bar> bars, const BarView& view,
                                         const ScaleWindow& scale, std::size_t n);
// Its value there, rescaled to the main series (close x main_base / compare_base)
// when the chart shows percent; none without a usable base.
std::optional<std::pair<std::size_t, double>> compare_value_at_bar(const ChartCompare& compare,
                                                                   std::span<const Bar> bars, bool percent_scale,
                                                                   std::optional<double> compare_base, double main_base,
                                                                   std::size_t n);

// The last bar at or before each of a run of rising times: one binary search,
// then steps forward, so walking the visible bars costs no search per bar.
class BarCursor {
public:
    explicit BarCursor(std::span<const Bar> bars) : bars_(bars) {}
    std::optional<std::size_t> at(std::int64_t t);

private:
    std::span<const Bar> bars_;
    std::size_t k_ = 0;
    bool found_ = false;
};

// Columns of the per-bar colours (0: none) over the visible bars, one mesh.
void paint_bar_background_columns(Painter& painter, Mesh& mesh, std::span<const series::Color> colours,
                                  const BarView& view, std::size_t first, std::size_t last, float top, float bottom);

}  // namespace orv::app
