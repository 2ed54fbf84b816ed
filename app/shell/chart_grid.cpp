#include "app/shell/chart_grid.hpp"

#include "app/app.hpp"
#include "app/chart/ui/pane.hpp"
#include "app/chart_slots.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/layout_replay/layout_replay_bar.hpp"
#include "app/multi/grid.hpp"
#include "app/multi/layout_ops.hpp"

namespace orv::app {

namespace {

void paint_chart_cell(App& app, PanelEnv& env, Rect cell) {
    env.painter.push_clip(cell);
    apply_pane_actions(app, chart_pane(app, env.ui, env.painter, cell));
    env.painter.pop_clip();
}

}  // namespace

void chart_grid_panel(App& app, PanelEnv& env, Rect area, bool) {
    env.painter.rect_filled(area, env.palette[kBackground], 0.0f);
    {
        ReplayWake wake;
        try_start_layout_replay(app, replay_clock_now(), wake);
        if (wake.after) env.ui.request_repaint();
    }
    show_layout_replay_bar(app, env, area);
    const std::size_t charts = app.chart_slots.size();
    if (charts <= 1 || app.layout.maximized) {
        paint_chart_cell(app, env, area);
        return;
    }
    const std::vector<Rect> cells = grid_cell_rects(app.layout.grid, area);
    // The gaps between cells show the border colour.
    env.painter.rect_filled(area, env.palette[kBorder], 0.0f);
    std::optional<std::uint64_t> pressed;
    const bool press = primary_pressed_now() && pointer_known();
    const Vec2 at = pointer_position();
    std::optional<std::uint64_t> hovered;
    for (std::uint64_t i = 0; i < cells.size() && i < charts; ++i) {
        const Rect cell = cells[i];
        if (press && cell.contains(at)) pressed = i;
        if (pointer_known() && cell.contains(at)) hovered = i;
        with_chart_at(app, i, [&](App& a) { paint_chart_cell(a, env, cell); });
    }
    const std::uint64_t active = app.active_chart_index;
    if (active < cells.size()) env.painter.rect_stroke(cells[active], env.palette[kAccent], 0.0f, 1.0f);
    // The chart under the pointer leads the others' views while they follow.
    sync_views_from_chart(app, hovered.value_or(active));
    if (pressed && *pressed != active) set_active_chart(app, *pressed);
}

}  // namespace orv::app
