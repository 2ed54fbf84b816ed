// What the chart pane keeps between frames while the user drags a drawing.
#pragma once

#include "app/chart/mod/drawing.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orv::app {

// What a drag moves: the whole drawing, or one handle.
struct DragTarget {
    std::optional<std::size_t> handle;  // none: the whole drawing
    friend bool operator==(const DragTarget&, const DragTarget&) = default;
};

// A position in chart coordinates: a bar time and a price.
struct ChartPoint {
    std::int64_t t = 0;
    double p = 0.0;
    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

struct DrawingDrag {
    std::uint64_t id = 0;
    DrawTool tool = DrawTool::TrendLine;
    DragTarget target;
    ChartPoint last;  // the pointer of the previous frame
};

}  // namespace orv::app
