// Chart slot exchange, the layout-wide strategy tester step, the chart pane
// over the active slot, chart closes into the live quotes over every chart and
// the latest price of a symbol on the active one.
#include "app/chart_slots.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/side/side_state.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/compares.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/hub_events.hpp"
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alert_lines.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart/drawing_ui/drawing_bar.hpp"
#include "app/chart/draw/chart_images_state.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/dialogs/strategy_props/strategy_props.hpp"
#include "app/editor/script_actions.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/modal_state.hpp"
#include "app/open_requests.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/shell_state.hpp"
#include "app/ui/context.hpp"
#include "data/demo.hpp"
#include "base/clock.hpp"
#include "data/hub_messages.hpp"
#include "app/scripting/props_cache.hpp"
#include "app/strategy/tester.hpp"
#include "app/scripting/chart_scripts.hpp"

#include <iterator>
#include <utility>

namespace orv::app {

// Lets code written for the active chart work on any chart, by exchanging whole slots. During the
// operation active_chart_index keeps its value, so it doesn't name the chart that is in the active
// slot. The operation must not shrink chart_slots, since the way back writes to the same index.
void with_chart_at(App& app, std::uint64_t index, const std::function<void(App&)>& op) {
    // The active chart is already in place, so nothing is moved and a failure passes straight
    // through.
    if (index == app.active_chart_index) {
        op(app);
        return;
    }
    if (index >= app.chart_slots.size() || !app.chart_slots[index]) return;
    ChartSlot held = std::move(*app.chart_slots[index]);
    // The entry is empty while its chart is away, so a walk over chart_slots inside the operation
    // finds no half-moved chart there.
    app.chart_slots[index].reset();
    // From here held keeps the chart that was active, which can't be reached through app until the
    // restore.
    std::swap(app.active_slot, held);
    // The second swap brings the operation's chart back into held with its changes, and the move
    // then returns it to its own entry.
    auto restore = [&] {
        std::swap(app.active_slot, held);
        app.chart_slots[index] = std::move(held);
    };
    try {
        op(app);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void run_strategy_testers(App& app, std::int64_t now_ms) {
    TesterContext context;
    context.now_ms = now_ms;
    // The tester asks for a script's properties by id, and the answer comes through the cache
    // shared by all charts of this step.
    context.load_props = [&app](std::string_view id) {
        return cached_strategy_props(app.strategy_props, app.workspace, id);
    };
    // Reads the slot from its argument's active place, so the same step serves the active chart
    // and those that with_chart_at moves in.
    auto step = [&](App& a) {
        ChartSlot& slot = a.active_slot;
        run_script_strategy(slot.chart, slot.strategy_state, slot.scripts, context);
    };
    step(app);
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index) with_chart_at(app, i, step);
}

void rerun_strategy_scripts(App& app, std::string_view script_id) {
    // With no entries in chart_slots the loop still visits index 0, which reaches the active chart
    // when its index is 0.
    const std::uint64_t charts = std::max<std::uint64_t>(app.chart_slots.size(), 1);
    for (std::uint64_t i = 0; i < charts; ++i) {
        with_chart_at(app, i, [&](App& a) {
            ChartSlot& slot = a.active_slot;
            bool runs_it = false;
            for (ChartScript& script : slot.scripts) {
                // One chart may hold the script more than once; each copy is reloaded, and the run
                // key is cleared once after them.
                if (script.path != script_id) continue;
                runs_it = true;
                // Python strategies are replayed by the tester with the new
                // properties; the others read them when compiled.
                if (script.language != ScriptLang::Python && a.chart_scripts)
                    load_chart_script(*a.chart_scripts, slot.chart, script);
            }
            // The run key does not see property changes; clearing it makes the
            // next frame recompute the runs, Python replays included.
            if (runs_it) slot.strategy_state.run_key = {};
        });
    }
}

void apply_strategy_props(core::StoreWrite can_write, App& app, std::string_view script_id,
                          const base::json::Value& json) {
    // The store comes first because the rerun compiles scripts that read their properties at that
    // moment.
    store_strategy_props(can_write, StrategyPropsStore{app.workspace, app.notes, app.strategy_props}, script_id, json);
    rerun_strategy_scripts(app, script_id);
}

void open_slot_sessions(ChartSlot& slot, const base::Sender<data::HubRequest>& hub) {
    Chart& chart = slot.chart;
    // The flag makes repeated calls harmless: a slot's data is asked for once. An id that the
    // chart already has is kept, and only 0 is replaced.
    if (!slot.data_requested) {
        if (chart.request_id == 0) chart.request_id = data::next_session_id();
        request_chart_data(hub, chart);
        slot.data_requested = true;
    }
    // Compares have no flag of their own. A request id other than 0 means already asked for, so a
    // new id is set as the request goes out. They open on the chart's own timeframe.
    for (ChartCompare& c : chart.compares) {
        if (c.request_id != 0) continue;
        c.request_id = data::next_session_id();
        data::send_hub_request(hub, open_chart_request(c.symbol, chart.tf, c.request_id, false));
    }
}

void open_chart_sessions(App& app) {
    // Without a hub no slot is marked as requested, so a later call with a hub still opens them
    // all.
    if (!app.hub) return;
    open_slot_sessions(app.active_slot, app.hub->requests);
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index && app.chart_slots[i])
            open_slot_sessions(*app.chart_slots[i], app.hub->requests);
}

std::uint64_t add_study_with_defaults(App& app, const series::BuiltinEntry& entry) {
    return add_study_with_defaults(app.active_slot.chart, entry, app.workspace.indicator_defaults);
}

void apply_study_template(App& app, std::string_view name) {
    // Templates are grouped by kind. Within the indicators the first one with the name is applied
    // and the search ends.
    const auto kind = app.workspace.templates.find("indicators");
    if (kind == app.workspace.templates.end()) return;
    for (const core::TemplateEntry& t : kind->second)
        if (t.name == name) {
            apply_study_template(app.active_slot.chart, t.json);
            return;
        }
}

void chart_add_compare(App& app, core::Symbol symbol, CompareMode mode) {
    // A compare needs a data session, so without a hub the chart stays as it is.
    if (app.hub) chart_add_compare(app.active_slot.chart, std::move(symbol), mode, app.hub->requests);
}

void remove_compare(App& app, std::size_t index) {
    if (app.hub) remove_compare(app.active_slot.chart, index, app.hub->requests);
}

std::vector<QuoteUpdate> sync_chart_closes_to_quotes(App& app) {
    apply_hub_events(app);
    // Demo mode leaves only after the hub events have been applied; just the quote step is
    // skipped.
    if (app.demo_mode) return {};
    HubTargets targets{charts_in_order(app), &app.hub_state, app.demo_mode, 0, {}, &app.side.hotlists, nullptr};
    // The closes go into the hub's quotes first, and the updates that come back are then spread
    // one by one over the same targets. The caller receives the same list.
    std::vector<QuoteUpdate> updates = chart_closes_into_quotes(targets.charts, app.hub_state);
    for (const QuoteUpdate& u : updates) spread_live_price(targets, u.symbol_id, u.last, u.prev_close);
    return updates;
}

std::optional<double> latest_price(const App& app, std::string_view symbol_id) {
    return latest_price(app.active_slot.chart, app.hub_state, symbol_id);
}

// Gathers the frame's context from the application and paints the pane. The user's requests are
// only returned here, and apply_pane_actions carries them out.
std::vector<PaneAction> chart_pane(App& app, UiContext& ui, Painter& painter, Rect area) {
    PaneContext context{app.theme.theme};
    // An open dialog, study menu or compare menu turns off interaction with the pane beneath it.
    context.interactive = !app.modal && !app.dialogs.study_menu && !app.dialogs.compare_menu;
    context.several_charts = app.chart_slots.size() > 1;
    context.layout_replay_pick = layout_replay_waits_for_pick(layout_replay_context(app));
    const Arrangement& tools = app.arrangement;
    context.tool = tools.tool;
    context.tool_style = new_drawing_style(app.drawing_styles, tools.tool);
    context.magnet = tools.magnet;
    context.lock_drawings = tools.lock_drawings;
    context.hide_drawings = tools.hide_drawings;
    // A demo chart's newest bar is the demo's at its own instant (which the
    // tests fix): its countdown and the alert lines count from that instant.
    context.now_ms = app.demo_mode ? data::demo_now_ms() : base::system_clock().now_ms();
    context.now = std::chrono::steady_clock::now();
    context.images = &app.chart_images.host;
    context.logos = &app.logos;
    // The alert lines, then the paper account's over them. The other charts
    // of a layout take the active place to be drawn: they get their own
    // symbol's paper lines.
    const Chart& shown = app.active_slot.chart;
    std::vector<PriceLine> lines = alert_lines_for(app.alerts.runtime.alerts, shown.symbol.id, context.now_ms);
    // The stored marks belong to one symbol. For another one the lines are built for this frame,
    // with a latest price read from the active slot, which holds the chart being drawn.
    if (app.paper.marks_symbol == shown.symbol.id) {
        lines.insert(lines.end(), app.paper.marks.begin(), app.paper.marks.end());
    } else {
        std::vector<PriceLine> own = paper_marks_for(app.paper.active, shown, latest_price(app, shown.symbol.id));
        lines.insert(lines.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    context.price_lines = lines;
    return chart_pane_view(ui, painter, area, app.active_slot.chart, app.active_slot.ui, context);
}

// Carries out the requests in the order they were made. Most work on the active slot, so the chart
// that produced them must still be there when this runs.
void apply_pane_actions(core::StoreWrite can_write, App& app, const std::vector<PaneAction>& actions) {
    for (const PaneAction& a : actions) {
        // The meaning of arg depends on the kind: a study for RemoveStudy, a candle's signed value
        // for LayoutReplayStart, a position in the list for RemoveCompare and an order for the
        // paper actions.
        switch (a.kind) {
            case PaneActionKind::LoadOlderHistory:
                // The request id tells the hub which session to extend with older bars.
                if (app.hub) app.hub->requests.send(data::req::LoadMoreHistory{app.active_slot.chart.request_id});
                break;
            case PaneActionKind::RemoveStudy: remove_study(app.active_slot.chart, a.arg); break;
            case PaneActionKind::LayoutReplayStart:
                pick_layout_replay_candle(layout_replay_context(app), std::int64_t(a.arg));
                break;
            case PaneActionKind::OpenStudySettings:
                // Settings are queued as open requests, while the price alert below sets the modal
                // dialog at once.
                app.shell.open_requests.push_back(OpenRequest::study_settings(a.arg));
                break;
            case PaneActionKind::ChartSettings:
                app.shell.open_requests.push_back(OpenRequest::of(OpenKind::ChartSettings));
                break;
            case PaneActionKind::AddPriceAlert:
                app.modal = modal_dialog(price_alert_dialog_frame(alert_dialog_context(app), a.value));
                break;
            // Setting the menu request also makes the pane non-interactive from its next frame,
            // since chart_pane tests it.
            case PaneActionKind::StudyMenu: app.dialogs.study_menu = StudyMenuRequest{a.arg, a.pos.x, a.pos.y}; break;
            case PaneActionKind::CompareMenu:
                app.dialogs.compare_menu = CompareMenuRequest{std::size_t(a.arg), a.pos.x, a.pos.y};
                break;
            case PaneActionKind::OpenStudySource: open_study_script_in_editor(app, a.arg); break;
            case PaneActionKind::RemoveCompare:
                if (app.hub) remove_compare(app.active_slot.chart, std::size_t(a.arg), app.hub->requests);
                break;
            case PaneActionKind::MovePaperOrder: paper_move_order(can_write, paper_context(app), a.arg, a.value); break;
            case PaneActionKind::CancelPaperOrder: paper_cancel_order(can_write, paper_context(app), a.arg); break;
            case PaneActionKind::ClosePaperPosition:
                // The position is found by the active chart's symbol, so this action needs no
                // argument.
                paper_close_position(can_write, paper_context(app), app.active_slot.chart.symbol.id);
                break;
            default:
                // Dialogs, menus and the chart grid take their
                // requests here as those parts join the window.
                break;
        }
    }
}

void show_drawing_bar(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    const bool covered = app.modal || app.shell.settings_page || app.arrangement.overview;
    const DrawingBarHost host{app.active_slot.chart, app.active_slot.ui, app.active_chart_index, covered,
                              app.theme.theme,       app.drawing_bar,    app.chart_images,       app.drawing_styles,
                              app.workspace,         app.notes};
    // The bar runs before the dialog is set, so it is still uncovered in this frame; from the next
    // call the modal dialog counts as covering it.
    if (const auto drawing = show_drawing_bar(can_write, host, frame).alert_on_drawing)
        app.modal = modal_dialog(drawing_alert_dialog_frame(alert_dialog_context(app), *drawing));
}

}  // namespace orv::app
