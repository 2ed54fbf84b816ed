// The cells of the fifteen chart grids, in the unit square and on screen.
#pragma once

#include <vector>

#include "app/layouts/layout.hpp"
#include "app/ui/painter.hpp"

namespace orv::app {

struct UnitCell {
    float l, t, r, b;  // 0 is the chart area's left or top edge, 1 its right or bottom
};

// The cells in chart order: row by row, left to right (the big cell first).
std::vector<UnitCell> grid_cells(LayoutGrid grid);
// The cells on `area`: edges rounded to whole points, inner edges inset by
// half a point so neighbours are one point apart and the border is touched.
std::vector<Rect> grid_cell_rects(LayoutGrid grid, Rect area);

}  // namespace orv::app
