/*
 * Swaps an edited copy into the chart's list, pushing the undo step before the swap; each edit
 * moves the stored time, so a run of edits 0.9 s apart stays one step however long it lasts.
 */
#include "app/chart/mod/drawing_edit.hpp"

#include "app/chart/mod/chart.hpp"

namespace orv::app {

bool commit_drawing_edit(Chart& chart, std::optional<LastDrawingEdit>& last, const Drawing& unchanged,
                         const Drawing& working, double now) {
    if (drawing_eq(working, unchanged)) return false;
    const bool merges = last && last->id == working.id && now - last->at <= kDrawingEditMergeSeconds;
    if (!merges) push_drawings_undo(chart);
    last = LastDrawingEdit{working.id, now};
    for (Drawing& d : chart.drawings) {
        if (d.id != working.id) continue;
        d = drawing_clone(working);
        break;
    }
    ++chart.drawings_revision;
    return true;
}

}  // namespace orv::app
