// The small picture of a chart type drawn on the chart type button and in its menu.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>

namespace orv::app {

// Line art on a 16 × 16 grid over the square's width, in one colour (the
// area fill in that colour at 35 %).
void paint_chart_type_icon(Painter& painter, Rect square, ChartType type, Rgba colour);

}  // namespace orv::app
