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
};

void lab_band_view(Painter& painter, const ThemePalette& palette, Rect rect, const BandSeries& s,
                   const std::function<std::string(double)>& x_label);

}  // namespace orv::app
