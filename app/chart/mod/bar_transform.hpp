// The transform a chart type applies to the bars (Heikin Ashi, Renko, line
// break, Kagi, point and figure), its parameters for the bars at hand, and
// the key that changes exactly when the chart type or a parameter changes.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "series/bar.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orv::app {

// The most Renko bricks a chart builds: a smaller box would take more memory
// and time than any view of them is worth (and a box below the price's
// precision would never end).
inline constexpr std::size_t kMaxBricks = 500'000;

struct BarTransform {
    enum class Kind : std::uint8_t { None = 0, HeikinAshi = 1, Renko = 2, LineBreak = 3, Kagi = 4, PointFigure = 5 };
    Kind kind = Kind::None;
    double box = 0.0;         // Renko and point-and-figure box, Kagi reversal amount
    std::uint64_t count = 0;  // line-break lines, point-and-figure reversal boxes (at least 1)
    friend bool operator==(const BarTransform&, const BarTransform&) = default;
};

// "A box of 1e-08 would make more than 500,000 bricks; the chart uses 1e-06."
std::string refused_box_text(double refused, double used);

std::string chart_bar_transform_key(const ChartStyle& style);

// The box comes from the style or, when it leaves it open, from the average
// true range of `bars` (oldest first). A Renko box is at least the one that
// keeps the bricks of `bars` within `kMaxBricks`; the style's own box, when it
// was smaller, goes to `refused_box`.
BarTransform bar_transform_params(const ChartStyle& style, std::span<const series::Bar> bars,
                                  std::optional<double>* refused_box = nullptr);

}  // namespace orv::app
