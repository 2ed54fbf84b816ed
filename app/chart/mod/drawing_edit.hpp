// Applying what the drawing bar did to the selected drawing: an edit replaces
// the drawing with one undo step per burst of edits. Taking drawings away
// also lets the pane's state go of them, so it is view/drawing_delete.hpp.
#pragma once

#include "app/chart/mod/drawing_bar_state.hpp"
#include "app/chart/mod/drawing.hpp"

#include <optional>

namespace orv::app {

struct Chart;

// Edits at most one second apart (exactly one second included) of the same
// drawing share one undo step.
inline constexpr double kDrawingEditMergeSeconds = 1.0;

// Puts `working` in place of the drawing with its id when it differs from
// `unchanged`; true when something was written.
bool commit_drawing_edit(Chart& chart, std::optional<LastDrawingEdit>& last, const Drawing& unchanged,
                         const Drawing& working, double now);

}  // namespace orv::app
