// The small picture of a chart type drawn on the chart type button and in its menu.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "app/ui/painter.hpp"

namespace orv::app {

void paint_chart_type_icon(Painter& painter, Rect square, ChartType type, Rgba colour);

}  // namespace orv::app
