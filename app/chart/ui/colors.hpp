// The chart's colours for one frame, from the theme and the style's overrides,
// and the one conversion from the packed study/style colour to the painter's.
#pragma once

#include "app/theme.hpp"
#include "series/color.hpp"

#include <optional>

namespace orv::app {

struct ChartStyle;

// Straight 0xRRGGBBAA to premultiplied: each channel c*a/255 rounded exactly.
Rgba premultiply(series::Color c);
// a + (b - a) * t per channel, rounded half away from zero and clamped.
Rgba mix_colours(Rgba a, Rgba b, float t);
// Every channel, alpha included, times k (rounded, clamped).
Rgba scale_colour(Rgba c, float k);
// Text on a filled badge: dark on a light fill (luma above 160), else white.
Rgba text_on_fill(Rgba fill);

inline constexpr Rgba kDarkText{19, 23, 34, 255};

struct ChartColors {
    std::optional<Rgba> gradient;
    Rgba background;
    Rgba grid_vert;
    Rgba grid_horz;
    Rgba crosshair;
    Rgba scale_text;
    Rgba text_strong;
    Rgba text_weak;
    Rgba axis_line;
    Rgba crosshair_label;
};

ChartColors chart_colors(const ChartStyle& style, const ThemePalette& palette);

}  // namespace orv::app
