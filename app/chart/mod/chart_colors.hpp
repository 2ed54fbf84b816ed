// The colours the chart pane paints with in one frame, from the theme and the
// overrides kept in the chart's style.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "app/theme.hpp"

#include <optional>

namespace orv::app {

struct ChartColors {
    std::optional<Rgba> gradient;  // bottom edge of the background gradient, when on
    Rgba background;
    Rgba grid_vert;
    Rgba grid_horz;
    Rgba crosshair;
    Rgba scale_text;
    Rgba text_strong;
    Rgba text_weak;
    Rgba axis_line;
    Rgba crosshair_label;
    friend bool operator==(const ChartColors&, const ChartColors&) = default;
};

// a + (b - a) * t per premultiplied channel, rounded half away from zero.
Rgba chart_mix(Rgba a, Rgba b, float t);

ChartColors chart_colors(const ChartStyle& style, const ThemePalette& palette);

}  // namespace orv::app
