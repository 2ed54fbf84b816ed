// Deleting drawings from a chart and from the pane's hold on them.
#include "app/chart/view/drawing_delete.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/pane_state.hpp"

#include <algorithm>
#include <vector>

namespace orv::app {

std::size_t delete_drawings(Chart& chart, ChartUiState& ui, std::span<const std::uint64_t> ids) {
    if (ids.empty()) return 0;
    auto gone = [&](std::uint64_t id) { return std::ranges::find(ids, id) != ids.end(); };
    // The undo step must come before the erase to hold the drawings. Any non-empty list records
    // one, even when no id matches.
    push_drawings_undo(chart);
    const std::size_t n = std::erase_if(chart.drawings, [&](const Drawing& d) { return gone(d.id); });
    ++chart.drawings_revision;
    ++chart.revision;
    auto let_go = [&](std::optional<std::uint64_t>& held) {
        if (held && gone(*held)) held.reset();
    };
    // This test must run before last_clicked_drawing is let go below, or the pin would stay open
    // for a deleted drawing.
    if (ui.last_clicked_drawing && gone(*ui.last_clicked_drawing)) ui.pin_open = false;
    let_go(ui.selected_drawing);
    let_go(ui.hovered_drawing);
    let_go(ui.last_clicked_drawing);
    if (ui.drawing_drag && gone(ui.drawing_drag->id)) ui.drawing_drag.reset();
    return n;
}

std::size_t delete_all_drawings(Chart& chart, ChartUiState& ui) {
    std::vector<std::uint64_t> ids;
    ids.reserve(chart.drawings.size());
    // The ids are copied first because the call erases from the very list being walked.
    for (const Drawing& d : chart.drawings) ids.push_back(d.id);
    return delete_drawings(chart, ui, ids);
}

void delete_selected_drawing(Chart& chart, ChartUiState& ui) {
    if (!ui.selected_drawing) return;
    // A copy is needed: the call resets selected_drawing while it is still comparing against the
    // ids it was given.
    const std::uint64_t id = *ui.selected_drawing;
    (void)delete_drawings(chart, ui, std::span<const std::uint64_t>(&id, 1));
}

}  // namespace orv::app
