// Deleting drawings: the chart loses them in one undo step and the pane's
// state between frames (the selection, the hover, a drag, an open pin) lets
// go of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orv::app {

struct Chart;
struct ChartUiState;

// Removes the drawings with these ids as one undo step (none for an empty
// list); the selection, the hover, a drag and an open pin let go of them.
// Every way of deleting drawings comes here. Returns how many went.
std::size_t delete_drawings(Chart& chart, ChartUiState& ui, std::span<const std::uint64_t> ids);
// Every drawing of the chart, the same way.
std::size_t delete_all_drawings(Chart& chart, ChartUiState& ui);

// Removes the chart's selected drawing with an undo step; the selection goes.
void delete_selected_drawing(Chart& chart, ChartUiState& ui);

}  // namespace orv::app
