// The lab's result chart: one curve over an x axis with an optional shaded
// percentile band and a dashed reference line, thinned to about two points
// per pixel so curves of any length draw in bounded time.
#pragma once

#include "app/ui/painter.hpp"
#include "app/theme.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::app {

// The indices drawn for n points on a plot `width` points wide: every
// stride-th from the first, then the last.
std::vector<std::size_t> band_thin_indices(std::size_t n, float width);

struct BandSeries {
    std::span<const double> xs;
    std::span<const double> values;
    Rgba colour;
    std::span<const double> lower;  // empty: no band
    std::span<const double> upper;
    double reference = 0.0;
    std::optional<Vec2> pointer{};  // when over the chart
};

// The point a hover at x value `target` reads: the first whose x is not
// below it, the last when all are.
std::size_t band_hover_index(std::span<const double> xs, std::size_t n, double target);
// The read-out box for text of `text_size` beside a pointer at `pointer_x`:
// right of the pointer, or left of it when it would pass `right`.
Rect band_readout_box(Vec2 text_size, float pointer_x, float top, float right);

void lab_band_view(Painter& painter, const ThemePalette& palette, Rect rect, const BandSeries& s,
                   const std::function<std::string(double)>& x_label);

}  // namespace orv::app
