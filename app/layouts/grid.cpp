/*
 * Turns a grid choice into chart rectangles in two stages: fractions of the unit square first,
 * then screen positions inside a given area. Even rows of columns come from one helper, while
 * uneven arrangements are written out as literal cells. The order in which cells are added is the
 * chart order, so the screen stage keeps it unchanged.
 */
#include "app/layouts/grid.hpp"

#include <cmath>

namespace orv::app {

namespace {

// Shared by rows and columns, so cells that meet at a third use the identical float and round to
// the same point.
constexpr float k3 = 1.0f / 3.0f, k23 = 2.0f / 3.0f;

// Columns of equal width on one band of rows.
void band(std::vector<UnitCell>& out, int columns, float top, float bottom) {
    for (int i = 0; i < columns; ++i) {
        // Three columns take the shared thirds; other counts divide. With columns = 4, i = 1 gives
        // 0.25 to 0.5, and the last column ends at exactly 1.
        const float l = columns == 3 ? (i == 0 ? 0.0f : i == 1 ? k3 : k23) : float(i) / float(columns);
        const float r = columns == 3 ? (i == 0 ? k3 : i == 1 ? k23 : 1.0f) : float(i + 1) / float(columns);
        out.push_back({l, top, r, bottom});
    }
}

}  // namespace

// The number of cells for each grid must agree with layout_grid_charts in layouts_doc.cpp. There
// is no default case, so a value outside the enumerators yields an empty list.
std::vector<UnitCell> grid_cells(LayoutGrid grid) {
    std::vector<UnitCell> c;
    switch (grid) {
        case LayoutGrid::One: c = {{0, 0, 1, 1}}; break;
        case LayoutGrid::TwoCols: band(c, 2, 0, 1); break;
        case LayoutGrid::TwoRows: c = {{0, 0, 1, 0.5f}, {0, 0.5f, 1, 1}}; break;
        case LayoutGrid::ThreeCols: band(c, 3, 0, 1); break;
        case LayoutGrid::ThreeRows: c = {{0, 0, 1, k3}, {0, k3, 1, k23}, {0, k23, 1, 1}}; break;
        case LayoutGrid::BigLeftTwo: c = {{0, 0, 0.5f, 1}, {0.5f, 0, 1, 0.5f}, {0.5f, 0.5f, 1, 1}}; break;
        case LayoutGrid::BigTopTwo: c = {{0, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}}; break;
        case LayoutGrid::Four: band(c, 2, 0, 0.5f), band(c, 2, 0.5f, 1); break;
        case LayoutGrid::FourCols: band(c, 4, 0, 1); break;
        case LayoutGrid::BigLeftThree:
            c = {{0, 0, 0.5f, 1}, {0.5f, 0, 1, k3}, {0.5f, k3, 1, k23}, {0.5f, k23, 1, 1}};
            break;
        case LayoutGrid::Five: band(c, 3, 0, 0.5f), band(c, 2, 0.5f, 1); break;
        case LayoutGrid::Six: band(c, 3, 0, 0.5f), band(c, 3, 0.5f, 1); break;
        // Three rows of two, where Six is two rows of three.
        case LayoutGrid::SixRows: band(c, 2, 0, k3), band(c, 2, k3, k23), band(c, 2, k23, 1); break;
        case LayoutGrid::Seven: band(c, 4, 0, 0.5f), band(c, 3, 0.5f, 1); break;
        case LayoutGrid::Eight: band(c, 4, 0, 0.5f), band(c, 4, 0.5f, 1); break;
    }
    return c;
}

std::vector<Rect> grid_cell_rects(LayoutGrid grid, Rect area) {
    const float w = area.max.x - area.min.x, h = area.max.y - area.min.y;
    // The exact comparison works because outer edges are exactly 0 or 1; those are not inset.
    auto inner = [](float v) { return v > 0.0f && v < 1.0f; };
    std::vector<Rect> out;
    for (const UnitCell& c : grid_cells(grid)) {
        // Neighbours round their common edge to the same value before the inset. For two columns
        // on an area from x = 0 to 101, the middle 50.5 rounds to 51, so the left cell ends at
        // 50.5 and the right one starts at 51.5.
        float l = std::round(area.min.x + c.l * w), t = std::round(area.min.y + c.t * h);
        float r = std::round(area.min.x + c.r * w), b = std::round(area.min.y + c.b * h);
        if (inner(c.l)) l += 0.5f;
        if (inner(c.t)) t += 0.5f;
        if (inner(c.r)) r -= 0.5f;
        if (inner(c.b)) b -= 0.5f;
        out.push_back({{l, t}, {r, b}});
    }
    return out;
}

}  // namespace orv::app
