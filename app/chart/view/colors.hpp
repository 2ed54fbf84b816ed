// Painting helpers on top of the chart's colours: a colour scaled by a factor
// and the text colour on a filled badge.
#pragma once

#include "app/chart/mod/chart_colors.hpp"

namespace orv::app {

// Every channel, alpha included, times k (rounded, clamped).
Rgba scale_colour(Rgba c, float k);
// Text on a filled badge: dark on a light fill (luma above 160), else white.
Rgba text_on_fill(Rgba fill);

inline constexpr Rgba kDarkText{19, 23, 34, 255};

}  // namespace orv::app
