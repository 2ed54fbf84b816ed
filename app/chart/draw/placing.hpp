// Placing a new drawing at the first click of a tool, and moving a drawing a
// frame at a time, whole or by one handle, with each tool's own rules.
#pragma once

#include "app/chart/view/drag_state.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart/view/mapping.hpp"

#include <cstdint>
#include <optional>

namespace orv::app {

// The new drawing at a click (t, p): one anchor for one-point tools, an
// entry, target and stop for positions, otherwise two equal anchors.
// `price_span` is the pane's visible price range.
Drawing initial_drawing_points(std::uint64_t id, DrawTool tool, std::int64_t t, double p, const DrawStyle& style,
                               const PaneMapping& mapping, double price_span);

// One frame of a drag from `previous` to `current` (chart coordinates).
void drag_drawing(Drawing& d, DragTarget target, ChartPoint previous, ChartPoint current, const PaneMapping& mapping);

}  // namespace orv::app
