// The per-frame update: which steps run, and in which order.
#include "app/frame.hpp"

#include "app/app.hpp"
#include "app/active_symbol.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/alerts/alerts.hpp"
#include "app/indices/index_store.hpp"
#include "app/lab/lab_app.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/screener/screener_app.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/steps/first_run.hpp"
#include "app/steps/steps.hpp"
#include "app/layout_ops.hpp"
#include "app/store_write_origin.hpp"

namespace orv::app {

namespace {

// An entry hands its step what the step reads of the App; a step that works
// across the whole App, or calls a feature that still takes it, gets it whole.
constexpr FrameStep kOpening[] = {
    {"workspace writes", [](App& app, WindowFrame&, core::StoreWrite) { workspace_writes_step(app); }},
    {"theme fade", [](App& app, WindowFrame& frame, core::StoreWrite) { theme_fade_step(app.theme, frame.ui); }},
    {"scroll-bar fade", [](App& app, WindowFrame& frame, core::StoreWrite) { scroll_fade_step(app.theme, frame.ui); }},
    {"logo images", [](App& app, WindowFrame& frame, core::StoreWrite) { logo_intake_step(app.logos, frame); }},
};

// Replaces the whole normal route while it is chosen, so panels, alerts, scripts and the rest do
// not run in such a frame. Hub events are listed in both routes and are therefore handled in
// either case.
constexpr FrameStep kFirstRunRoute[] = {
    {"hub events", [](App& app, WindowFrame& frame, core::StoreWrite) { hub_events_step(app, frame); }},
    {"first-run screen",
     [](App& app, WindowFrame& frame, core::StoreWrite can_write) { first_run_step(can_write, app, frame); }},
};

// Steps run in array order, so a step sees what earlier ones changed in the App during this frame,
// while changes made by a later one reach it only in the next frame. Moving an entry shifts that
// timing. An entry that names the write permission hands it to its step; the others leave the
// parameter unnamed and pass none on.
constexpr FrameStep kNormalRoute[] = {
    {"staged still content",
     [](App& app, WindowFrame& frame, core::StoreWrite can_write) { still_content_step(can_write, app, frame); }},
    {"hub events", [](App& app, WindowFrame& frame, core::StoreWrite) { hub_events_step(app, frame); }},
    {"replay load",
     [](App& app, WindowFrame& frame, core::StoreWrite) { replay_load_step(app, app.dialogs, app.hub_state, frame); }},
    {"layout replay", [](App& app, WindowFrame& frame, core::StoreWrite) { layout_replay_step(app, frame); }},
    {"chart scripts",
     [](App& app, WindowFrame& frame, core::StoreWrite) {
         // The braced list fills the scripts' context by position, so its order has to match what
         // that type expects.
         run_chart_scripts({app.chart_scripts, app.hub_state, app.hub, app.active_slot, app.chart_slots,
                            app.active_chart_index, app.python_watch},
                           frame.ui);
     }},
    {"python notice", [](App& app, WindowFrame& frame, core::StoreWrite) { python_notice_step(app, frame); }},
    {"strategy tester", [](App& app, WindowFrame&, core::StoreWrite) { strategy_tester_step(app); }},
    {"paper trading",
     [](App& app, WindowFrame&, core::StoreWrite can_write) {
         // The quotes are refreshed only when the trading step returns true, and within this same
         // step, so the panels later in the frame already see the refreshed state.
         if (paper_trading_step(can_write, paper_context(app))) refresh_watchlist_quotes(app);
     }},
    {"funding rates", [](App& app, WindowFrame& frame, core::StoreWrite) { funding_rates_step(app, frame); }},
    {"background charts",
     [](App& app, WindowFrame& frame, core::StoreWrite can_write) { background_charts_step(can_write, app, frame); }},
    {"screener",
     [](App& app, WindowFrame&, core::StoreWrite can_write) { poll_screener(can_write, screener_context(app)); }},
    {"custom indices",
     [](App& app, WindowFrame&, core::StoreWrite can_write) { custom_indices_frame(can_write, indices_context(app)); }},
    {"strategy lab",
     [](App& app, WindowFrame&, core::StoreWrite can_write) { lab_frame_step(can_write, lab_context(app)); }},
    {"alerts", [](App& app, WindowFrame& frame,
                  core::StoreWrite can_write) { alerts_step(can_write, alerts_context(app), frame); }},
    {"agent tools",
     [](App& app, WindowFrame& frame, core::StoreWrite can_write) { agent_tools_step(can_write, app, frame); }},
    {"market overview",
     [](App& app, WindowFrame& frame, core::StoreWrite) {
         // Gets just the App parts listed here and no write permission. It runs ahead of the
         // global keys and the panels, so a key pressed in this frame reaches it in the next one.
         market_overview_step(app.arrangement, app.shell, app.overview_refresh, app.hub_state, app.hub, frame.ui);
     }},
    {"global keys",
     [](App& app, WindowFrame& frame, core::StoreWrite can_write) { global_keys_step(can_write, app, frame); }},
    {"panels", [](App& app, WindowFrame& frame, core::StoreWrite can_write) { panels_step(can_write, app, frame); }},
    {"drawing bar",
     [](App& app, WindowFrame& frame, core::StoreWrite can_write) { drawing_bar_step(can_write, app, frame); }},
    {"colour window",
     [](App& app, WindowFrame& frame, core::StoreWrite) { colour_window_step(app.dialogs, app.theme, frame); }},
    {"chart images",
     [](App& app, WindowFrame& frame, core::StoreWrite) {
         // Comes after the panels and the drawing bar, and so reads the active slot and the bar's
         // state as those steps left them in this frame.
         chart_images_step(app.chart_images, app.active_slot, app.notes, app.drawing_bar, frame);
     }},
    {"modal dialog", [](App& app, WindowFrame& frame,
                        core::StoreWrite can_write) { modal_step(can_write, app, app.dialogs, app.notes, frame); }},
    {"chart popups",
     [](App& app, WindowFrame& frame, core::StoreWrite can_write) {
         // Runs after the modal dialog's step, so it meets the App as an open dialog has just left
         // it.
         chart_popups_step(can_write, app, app.shell, app.theme, frame);
     }},
    {"toasts",
     [](App& app, WindowFrame& frame, core::StoreWrite) { toasts_step(app.notes, app.theme, app.arrangement, frame); }},
    {"snapshots",
     [](App& app, WindowFrame& frame, core::StoreWrite) {
         // Near the end of the route, so the active slot and the notes are those that the panels,
         // dialogs and toasts of this frame have left behind. The workspace is passed without a
         // write permission.
         snapshot_step(app.snapshot, app.notes, app.active_slot, app.folders, app.workspace, frame);
     }},
    {"end of frame",
     [](App& app, WindowFrame& frame, core::StoreWrite can_write) { end_of_frame_step(can_write, app, frame); }},
};

// Runs the steps one after another on the same App and frame. There is no early exit: a step has
// no return value here with which it could hold back the ones after it.
void run_steps(std::span<const FrameStep> steps, App& app, WindowFrame& frame, core::StoreWrite can_write,
               std::vector<std::string_view>* trace) {
    for (const FrameStep& step : steps) {
        // The name is recorded before the step runs, so if a step throws, the last name in the
        // trace is the one that did.
        if (trace) trace->push_back(step.name);
        step.run(app, frame, can_write);
    }
}

}  // namespace

// The span points at a constant array with static storage, so a caller may keep it for as long as
// the program runs.
std::span<const FrameStep> normal_route_steps() { return kNormalRoute; }

// The trace may be null. Names are appended and the list is not cleared first: a first-run frame
// adds the four opening names and then two more.
void run_frame(App& app, WindowFrame& frame, std::vector<std::string_view>* trace) {
    // The frame owns the right to write the workspace and hands it to its steps.
    const core::StoreWrite can_write = StoreWriteOrigin::grant();
    // The opening steps run in every frame and before the route is chosen, so first_run_route
    // judges the App as they left it.
    run_steps(kOpening, app, frame, can_write, trace);
    // The route is decided once per frame. The two arrays differ in length and so in type; turning
    // one into a span gives the conditional a common type to which the other converts.
    run_steps(first_run_route(app, frame.ui.now()) ? std::span<const FrameStep>(kFirstRunRoute) : kNormalRoute, app,
              frame, can_write, trace);
}

// The same frame as run_frame, with no trace kept.
void app_frame_update(App& app, WindowFrame& frame) { run_frame(app, frame, nullptr); }

}  // namespace orv::app
