// The seasonality chart: each chosen year's change since the previous year's
// close over one January-to-December axis, the average as a dashed line, a
// label per year at the right and a read-out of the day under the pointer.
#pragma once

#include "app/theme.hpp"
#include "app/ui/painter.hpp"
#include "app/seasonality/seasonality_lists.hpp"

#include <optional>
#include <vector>

namespace orv::app {

// Paints into `area`; `pointer` is where the pointer is, when over it. `current_year` gets the thick line.
void seasonality_chart(Painter& painter, const ThemePalette& p, const std::vector<SeasonalYear>& years, Rect area,
                       std::optional<Vec2> pointer, int current_year);

}  // namespace orv::app
