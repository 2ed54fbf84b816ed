// The lines of a Gann fan cut to the visible window: for each level, the part
// of its line between the window's edges, as screen points with its label.
#pragma once

#include "app/chart/view/mapping.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace orv::app {

struct GannFanLine {
    std::string_view label;
    std::vector<Vec2> points;
};

struct FanLevel {
    std::string_view label;
    double ratio = 1.0;  // of the base slope
};

struct FanWindow {
    double x0 = 0.0, p0 = 0.0;  // the anchor: bar position and price
    double slope = 0.0;         // of the base line, price per bar
    double xl = 0.0, xr = 0.0;  // the bars in view
    double pb = 0.0, pt = 0.0;  // the prices in view, bottom and top
    double direction = 1.0;     // above 0: each line runs left to right
    BarView bars;               // bar positions to screen x
};

// One line per level that shows in the window, in level order. A level whose
// slope is not finite, or whose line stays outside the window, is left out;
// on a flat base only the level of ratio 1 shows, across the whole window,
// while the anchor's price is in view.
std::vector<GannFanLine> fan_line_segments(const FanWindow& w, const ScaleWindow& scale,
                                           std::span<const FanLevel> levels);

}  // namespace orv::app
