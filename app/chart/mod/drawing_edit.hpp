// Applying what the drawing bar did to the selected drawing: an edit replaces
// the drawing with one undo step per burst of edits, the remove button and
// the Delete key take the drawing away.
#pragma once

#include "app/chart/mod/drawing_bar_state.hpp"
#include "app/chart/mod/drawing.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orv::app {

struct Chart;
struct ChartUiState;

// Edits at most one second apart (exactly one second included) of the same
// drawing share one undo step.
inline constexpr double kDrawingEditMergeSeconds = 1.0;

// Puts `working` in place of the drawing with its id when it differs from
// `unchanged`; true when something was written.
bool commit_drawing_edit(Chart& chart, std::optional<LastDrawingEdit>& last, const Drawing& unchanged,
                         const Drawing& working, double now);

// Removes the drawings with these ids as one undo step (none for an empty
// list); the selection, the hover, a drag and an open pin let go of them.
// Every way of deleting drawings comes here. Returns how many went.
std::size_t delete_drawings(Chart& chart, ChartUiState& ui, std::span<const std::uint64_t> ids);
// Every drawing of the chart, the same way.
std::size_t delete_all_drawings(Chart& chart, ChartUiState& ui);

// Removes the chart's selected drawing with an undo step; the selection goes.
void delete_selected_drawing(Chart& chart, ChartUiState& ui);

}  // namespace orv::app
