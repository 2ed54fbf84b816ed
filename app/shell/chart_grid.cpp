#include "app/shell/chart_grid.hpp"

#include "app/app.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/modal_state.hpp"
#include "app/shell_state.hpp"
#include "app/overview/overview_map_panel.hpp"
#include "app/chart/ui/pane.hpp"
#include "app/chart_slots.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/layout_replay/layout_replay_bar.hpp"
#include "app/layouts/grid.hpp"
#include "app/layout_ops.hpp"
#include "app/shell/settings_frame.hpp"
#include "app/shell/settings_pages.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"

namespace orv::app {

namespace {

void paint_chart_cell(App& app, PanelEnv& env, Rect cell) {
    // Nothing of the chart takes the pointer outside its cell: squeezed to no
    // height under a maximised bottom panel, its axis and legend would
    // otherwise lie over the top bar and the tab strip.
    ClipScope clip_cell(env.painter, cell);
    apply_pane_actions(app, chart_pane(app, env.ui, env.painter, cell));
    clip_cell.end();
    // A tool that did its work hands the pointer back, unless the user stays in drawing mode.
    if (app.active_slot.ui.tool_finished && !app.arrangement.stay_drawing) app.arrangement.tool = DrawTool::Cross;
}

void start_layout_replay_on_pick(App& app, PanelEnv& env) {
    ReplayWake wake;
    try_start_layout_replay(app, replay_clock_now(), wake);
    if (wake.after) env.ui.request_repaint();
}

}  // namespace

void chart_grid_panel(App& app, PanelEnv& env, Rect area, bool overview_only) {
    // The settings pages take the charts' place while they are open.
    if (app.shell.settings_page) {
        settings_view_frame(app, env, area,
                            [&](std::uint8_t page, bool, WidgetUi& ui) { settings_pages(app, env, page, ui); });
        return;
    }
    // So does the market map.
    if (overview_only && area.height() >= 60.0f) {
        overview_map_panel(app, env, area);
        return;
    }
    const std::size_t charts = app.chart_slots.size();
    if (charts <= 1 || app.layout.maximized) {
        app.layout.shared_crosshair_time.reset();
        app.active_slot.ui.synced_time.reset();
        paint_chart_cell(app, env, area);
        if (charts > 1) {
            sync_views_from_chart(app, app.active_chart_index);
            show_layout_replay_bar(app, env, area);
            start_layout_replay_on_pick(app, env);
        }
        return;
    }
    show_layout_replay_bar(app, env, area);
    const std::vector<Rect> cells = grid_cell_rects(app.layout.grid, area);
    // The gaps between cells show the border colour.
    env.painter.rect_filled(area, env.palette[kBorder], 0.0f);
    const Vec2 at = pointer_position();
    std::optional<std::uint64_t> hovered;
    if (pointer_known())
        for (std::uint64_t i = 0; i < cells.size() && i < charts; ++i)
            if (cells[i].contains(at)) {
                hovered = i;
                break;
            }
    // A press in another chart's cell makes it active before anything is
    // painted; a press while a pop-up is open only closes the pop-up.
    if (hovered && *hovered != app.active_chart_index && any_button_pressed_now() && !app.modal &&
        !env.ui.popup_was_open() && !toolkit_popup_open() && !layout_replay_bar_contains(app, env.ui, at))
        set_active_chart(app, *hovered);
    const std::optional<std::int64_t> shared = app.layout.shared_crosshair_time;
    const bool share = app.layout.sync.crosshair;
    std::optional<std::int64_t> hovered_time;
    for (std::uint64_t i = 0; i < cells.size() && i < charts; ++i) {
        const Rect cell = cells[i];
        with_chart_at(app, i, [&](App& a) {
            a.active_slot.ui.synced_time = share && hovered != i ? shared : std::nullopt;
            paint_chart_cell(a, env, cell);
            if (hovered == i) hovered_time = a.active_slot.ui.hovered_time;
        });
    }
    // The others show the moved crosshair in the next frame.
    if (hovered_time != app.layout.shared_crosshair_time) {
        app.layout.shared_crosshair_time = hovered_time;
        env.ui.request_repaint();
    }
    const std::uint64_t active = app.active_chart_index;
    if (active < cells.size()) {
        const Rect c = cells[active];
        env.painter.rect_stroke({{c.min.x + 0.75f, c.min.y + 0.75f}, {c.max.x - 0.75f, c.max.y - 0.75f}},
                                env.palette[kAccent], 0.0f, 1.5f);
    }
    // The chart under the pointer leads the others' views while they follow.
    sync_views_from_chart(app, hovered.value_or(active));
    start_layout_replay_on_pick(app, env);
}

}  // namespace orv::app
