// Applying what the drawing bar did to the selected drawing: an edit replaces
// the drawing with one undo step per burst of edits, the remove button and
// the Delete key take the drawing away.
#pragma once

#include "app/chart/drawing_ui/drawing_bar_state.hpp"
#include "app/chart/mod/drawing.hpp"

#include <optional>

namespace orv::app {

class App;
struct Chart;

// Edits at most one second apart (exactly one second included) of the same
// drawing share one undo step.
inline constexpr double kDrawingEditMergeSeconds = 1.0;

// Puts `working` in place of the drawing with its id when it differs from
// `unchanged`; true when something was written.
bool commit_drawing_edit(Chart& chart, std::optional<LastDrawingEdit>& last, const Drawing& unchanged,
                         const Drawing& working, double now);

// Removes the active chart's selected drawing with an undo step; the selection goes.
void delete_selected_drawing(App& app);

}  // namespace orv::app
