/*
 * Fills the centre of the window with an open settings page, the market map, a single chart or the
 * grid of charts. chart_grid_panel tries them in that order and returns after the first that
 * applies. In the grid it first finds the hovered cell and lets a press change the active chart,
 * then paints the charts one by one through with_chart_at, and last shares the crosshair time and
 * the view. settings_pages_context bundles what the settings pages need from App, partly as
 * callbacks that write back to it.
 */
#include "app/shell/chart_grid.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/modal_state.hpp"
#include "app/shell_state.hpp"

#include "app/app.hpp"
#include "app/dialogs/chart_settings.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/editor/documents.hpp"
#include "app/save_now.hpp"
#include "app/settings/general_page.hpp"
#include "app/transfer/export_page.hpp"
#include "app/window_actions.hpp"
#include "app/overview/overview_map_panel.hpp"
#include "app/chart/ui/pane.hpp"
#include "app/chart_slots.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/layout_replay/layout_replay_bar.hpp"
#include "app/layout_replay/replay_date_load.hpp"
#include "app/layouts/grid.hpp"
#include "app/layout_ops.hpp"
#include "app/shell/settings_frame.hpp"
#include "app/shell/settings_pages.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"

namespace orv::app {

namespace {

void paint_chart_cell(core::StoreWrite can_write, App& app, PanelEnv& env, Rect cell) {
    // Nothing of the chart takes the pointer outside its cell: squeezed to no
    // height under a maximised bottom panel, its axis and legend would
    // otherwise lie over the top bar and the tab strip.
    ClipScope clip_cell(env.painter, cell);
    // Painting the pane returns its actions, and they are applied straight away, while active_slot
    // still stands for the chart that was painted.
    apply_pane_actions(can_write, app, chart_pane(app, env.ui, env.painter, cell));
    clip_cell.end();
    // A tool that did its work hands the pointer back, unless the user stays in drawing mode.
    if (app.active_slot.ui.tool_finished && !app.arrangement.stay_drawing) app.arrangement.tool = DrawTool::Cross;
}

// The attempt fills `wake`. When its `after` is set, another frame is asked for at once, so the
// next attempt does not wait for input.
void start_layout_replay_on_pick(App& app, PanelEnv& env) {
    ReplayWake wake;
    try_start_layout_replay(app, replay_clock_now(), wake);
    if (wake.after) env.ui.request_repaint();
}

// The layout replay's floating bar, its actions carried out on the layout at once.
void layout_replay_bar(App& app, PanelEnv& env, Rect area) {
    const std::function<bool()> has_next = [&app] {
        // Looked up when the bar asks, from the replay's time at that moment, so the answer holds
        // after a step as well.
        return next_layout_replay_time(app, app.layout_replay.replay.time).has_value();
    };
    // Both functions are named locals and so last until show_layout_replay_bar returns; they
    // capture `app` by reference and must not be kept beyond that.
    const std::function<void(LayoutReplayBarAction, const ReplayClock&, ReplayWake&)> act =
        [&app](LayoutReplayBarAction action, const ReplayClock& clock, ReplayWake& wake) {
            switch (action) {
                case LayoutReplayBarAction::PlayPause: layout_replay_play_pause(app, clock, wake); break;
                case LayoutReplayBarAction::Step: layout_replay_tick(app, clock, wake); break;
                case LayoutReplayBarAction::CycleSpeed: layout_replay_cycle_speed(app, clock, wake); break;
                case LayoutReplayBarAction::CancelDateLoad: cancel_replay_date_load(app); break;
                case LayoutReplayBarAction::Exit: exit_layout_replay(app); break;
            }
        };
    show_layout_replay_bar(
        {app.layout_replay, app.active_slot.chart, app.shell.open_requests, app.modal.has_value(), has_next, act}, env,
        area);
}

}  // namespace

// The callbacks capture `app` by reference, so the context must not outlive it. They capture
// `can_write` by copy, because the parameter is gone once this function returns.
SettingsPagesContext settings_pages_context(core::StoreWrite can_write, App& app) {
    return {app.settings,
            app.active_slot.chart,
            {app.workspace, app.hub, app.demo_mode},
            app.logos,
            app.shell.open_requests,
            [&app, can_write](PanelEnv& env, WidgetUi& ui) {
                // Built inside the callback, so values such as whether the cache is being cleared
                // are read afresh at each draw.
                const GeneralPageContext cx{app.workspace,
                                            app.folders,
                                            app.chart_scripts.get(),
                                            app.settings,
                                            app.logos,
                                            app.shell.popup_request,
                                            app.shell.open_requests,
                                            app.dialogs.cache_clearing.has_value(),
                                            app.demo_mode,
                                            &app.notes};
                // The page only reports a chosen theme. It is applied here, after the page has
                // drawn, because that takes the App, which the page's context does not hold.
                if (auto theme = general_settings_page(can_write, cx, env, ui).theme)
                    app.apply_theme(can_write, env.ui, *theme);
            },
            [&app, can_write](PanelEnv& env, WidgetUi& ui) {
                // Whether another window is open is settled now, for this draw; counting the
                // unsaved documents and saving the workspace wait until the page calls for them.
                const ExportPageContext cx{
                    app.export_page,
                    app.workspace.dir,
                    app.dropped_files,
                    other_window_open(app),
                    [&app] { return std::uint64_t(std::ranges::count_if(app.editor.docs, doc_unsaved)); },
                    [&app, can_write] { return save_workspace_now(can_write, app); },
                };
                // The flag is only ever raised here, so a later draw without a request does not
                // take back an earlier one.
                if (export_import_page(cx, env, ui).restart) app.restart = true;
            },
            [&app, can_write](DialogEnv& env, ChartStyle& style, bool& replaced) {
                return chart_settings_template_menu(
                    can_write, env, ChartSettingsContext{app.active_slot.chart, app.workspace, app.shell.open_requests},
                    style, replaced);
            }};
}

void chart_grid_panel(core::StoreWrite can_write, App& app, PanelEnv& env, Rect area, bool overview_only) {
    // The settings pages take the charts' place while they are open.
    if (app.shell.settings_page) {
        const SettingsPagesContext pages = settings_pages_context(can_write, app);
        if (settings_view_frame(
                {app.shell.settings_page, app.still.settings}, env, area,
                [&](std::uint8_t page, bool, WidgetUi& ui) { settings_pages(can_write, pages, env, page, ui); }))
            close_settings_page(app);
        return;
    }
    // So does the market map.
    if (overview_only && area.height() >= 60.0f) {
        // With less than 60 of height the map is passed over and the code goes on to the charts.
        overview_map_panel(can_write, app, env, area);
        return;
    }
    const std::size_t charts = app.chart_slots.size();
    if (charts <= 1 || app.layout.maximized) {
        // A chart shown alone has no other to share a crosshair with. Clearing both times removes
        // the line that an earlier grid frame may have left.
        app.layout.shared_crosshair_time.reset();
        app.active_slot.ui.synced_time.reset();
        paint_chart_cell(can_write, app, env, area);
        if (charts > 1) {
            // The other charts still exist behind a maximised one, so view syncing and the layout
            // replay go on for them too.
            sync_views_from_chart(app, app.active_chart_index);
            layout_replay_bar(app, env, area);
            start_layout_replay_on_pick(app, env);
        }
        return;
    }
    layout_replay_bar(app, env, area);
    const std::vector<Rect> cells = grid_cell_rects(app.layout.grid, area);
    // The gaps between cells show the border colour.
    env.painter.rect_filled(area, env.palette[kBorder], 0.0f);
    const Vec2 at = pointer_position();
    // Stays empty while the pointer is unknown, in a gap between cells, or in a cell that has no
    // chart.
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
        !env.ui.popup_was_open() && !toolkit_popup_open() &&
        !layout_replay_bar_contains(app.layout_replay, app.modal.has_value(), env.ui, at))
        set_active_chart(app, *hovered);
    // Read once before the loop, so each cell is painted with the time of the last frame,
    // whichever cell is hovered now.
    const std::optional<std::int64_t> shared = app.layout.shared_crosshair_time;
    const bool share = app.layout.sync.crosshair;
    std::optional<std::int64_t> hovered_time;
    // Cells and charts may differ in number, so both bounds are needed: four cells with three
    // charts paint three and leave the fourth in the border colour.
    for (std::uint64_t i = 0; i < cells.size() && i < charts; ++i) {
        const Rect cell = cells[i];
        with_chart_at(app, i, [&](App& a) {
            // The chart under the pointer is left out, as the shared time comes from it. An empty
            // `hovered` differs from every index, so then each chart gets the time if sharing is
            // on.
            a.active_slot.ui.synced_time = share && hovered != i ? shared : std::nullopt;
            paint_chart_cell(can_write, a, env, cell);
            if (hovered == i) hovered_time = a.active_slot.ui.hovered_time;
        });
    }
    // The others show the moved crosshair in the next frame.
    if (hovered_time != app.layout.shared_crosshair_time) {
        // Done only on a change, so a pointer at rest does not keep the window redrawing. When the
        // pointer leaves the charts the time becomes empty, and the shared crosshair is cleared in
        // the same way.
        app.layout.shared_crosshair_time = hovered_time;
        env.ui.request_repaint();
    }
    const std::uint64_t active = app.active_chart_index;
    // With more charts than cells the active one may have no cell, and then no frame is drawn.
    if (active < cells.size()) {
        const Rect c = cells[active];
        // Moved in by half the stroke's width of 1.5, so a line centred on this rectangle stays
        // within the cell. It comes after all cells are painted, so none of them covers it.
        env.painter.rect_stroke({{c.min.x + 0.75f, c.min.y + 0.75f}, {c.max.x - 0.75f, c.max.y - 0.75f}},
                                env.palette[kAccent], 0.0f, 1.5f);
    }
    // The chart under the pointer leads the others' views while they follow.
    sync_views_from_chart(app, hovered.value_or(active));
    // Comes after the cells are painted, so a pick made in one of them can start the replay in the
    // same frame.
    start_layout_replay_on_pick(app, env);
}

}  // namespace orv::app
