// The chart's own price series in the main pane, in any of the fifteen chart
// types: candles and bars as two meshes, lines as one polyline.
#pragma once

#include "app/chart/view/mapping.hpp"
#include "app/chart/ui/scratch.hpp"

namespace orv::app {

struct Chart;

void paint_main_series(Painter& painter, PaintScratch& scratch, const Chart& chart, const ScaleWindow& scale,
                       const BarView& view, std::size_t first, std::size_t last, float pixels_per_point, Rect rect);

}  // namespace orv::app
