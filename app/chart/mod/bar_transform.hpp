// The transform a chart type applies to the bars (Heikin Ashi, Renko, line
// break, Kagi, point and figure), its parameters for the bars at hand, and
// the key that changes exactly when the chart type or a parameter changes.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "series/bar.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace orv::app {

struct BarTransform {
    enum class Kind : std::uint8_t { None = 0, HeikinAshi = 1, Renko = 2, LineBreak = 3, Kagi = 4, PointFigure = 5 };
    Kind kind = Kind::None;
    double box = 0.0;         // Renko and point-and-figure box, Kagi reversal amount
    std::uint64_t count = 0;  // line-break lines, point-and-figure reversal boxes (at least 1)
    friend bool operator==(const BarTransform&, const BarTransform&) = default;
};

std::string chart_bar_transform_key(const ChartStyle& style);

// The box comes from the style or, when it leaves it open, from the average
// true range of `bars` (oldest first).
BarTransform bar_transform_params(const ChartStyle& style, std::span<const series::Bar> bars);

}  // namespace orv::app
