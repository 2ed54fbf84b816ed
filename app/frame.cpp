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

namespace orv::app {

namespace {

// An entry hands its step what the step reads of the App; a step that works
// across the whole App, or calls a feature that still takes it, gets it whole.
constexpr FrameStep kOpening[] = {
    {"workspace writes", [](App& app, WindowFrame&) { workspace_writes_step(app); }},
    {"theme fade", [](App& app, WindowFrame& frame) { theme_fade_step(app.theme, frame.ui); }},
    {"scroll-bar fade", [](App& app, WindowFrame& frame) { scroll_fade_step(app.theme, frame.ui); }},
    {"logo images", [](App& app, WindowFrame& frame) { logo_intake_step(app.logos, frame); }},
};

constexpr FrameStep kFirstRunRoute[] = {
    {"hub events", &hub_events_step},
    {"first-run screen", &first_run_step},
};

constexpr FrameStep kNormalRoute[] = {
    {"staged still content", &still_content_step},
    {"hub events", &hub_events_step},
    {"replay load", [](App& app, WindowFrame& frame) { replay_load_step(app, app.dialogs, app.hub_state, frame); }},
    {"layout replay", &layout_replay_step},
    {"chart scripts",
     [](App& app, WindowFrame& frame) {
         run_chart_scripts({app.chart_scripts, app.hub_state, app.hub, app.active_slot, app.chart_slots,
                            app.active_chart_index, app.python_watch},
                           frame.ui);
     }},
    {"python notice", &python_notice_step},
    {"strategy tester", [](App& app, WindowFrame&) { strategy_tester_step(app); }},
    {"paper trading",
     [](App& app, WindowFrame&) {
         if (paper_trading_step(paper_context(app))) refresh_watchlist_quotes(app);
     }},
    {"funding rates", &funding_rates_step},
    {"background charts", &background_charts_step},
    {"screener", [](App& app, WindowFrame&) { poll_screener(screener_context(app)); }},
    {"custom indices", [](App& app, WindowFrame&) { custom_indices_frame(indices_context(app)); }},
    {"strategy lab", [](App& app, WindowFrame&) { lab_frame_step(lab_context(app)); }},
    {"alerts", [](App& app, WindowFrame& frame) { alerts_step(alerts_context(app), frame); }},
    {"agent tools", &agent_tools_step},
    {"market overview",
     [](App& app, WindowFrame& frame) {
         market_overview_step(app.arrangement, app.shell, app.overview_refresh, app.hub_state, app.hub, frame.ui);
     }},
    {"global keys", &global_keys_step},
    {"panels", &panels_step},
    {"drawing bar", &drawing_bar_step},
    {"colour window", [](App& app, WindowFrame& frame) { colour_window_step(app.dialogs, app.theme, frame); }},
    {"chart images",
     [](App& app, WindowFrame& frame) {
         chart_images_step(app.chart_images, app.active_slot, app.notes, app.drawing_bar, frame);
     }},
    {"modal dialog", [](App& app, WindowFrame& frame) { modal_step(app, app.dialogs, app.notes, frame); }},
    {"chart popups", [](App& app, WindowFrame& frame) { chart_popups_step(app, app.shell, app.theme, frame); }},
    {"toasts", [](App& app, WindowFrame& frame) { toasts_step(app.notes, app.theme, app.arrangement, frame); }},
    {"snapshots",
     [](App& app, WindowFrame& frame) {
         snapshot_step(app.snapshot, app.notes, app.active_slot, app.folders, app.workspace, frame);
     }},
    {"end of frame", &end_of_frame_step},
};

void run_steps(std::span<const FrameStep> steps, App& app, WindowFrame& frame, std::vector<std::string_view>* trace) {
    for (const FrameStep& step : steps) {
        if (trace) trace->push_back(step.name);
        step.run(app, frame);
    }
}

}  // namespace

std::span<const FrameStep> normal_route_steps() { return kNormalRoute; }

void run_frame(App& app, WindowFrame& frame, std::vector<std::string_view>* trace) {
    run_steps(kOpening, app, frame, trace);
    run_steps(first_run_route(app, frame.ui.now()) ? std::span<const FrameStep>(kFirstRunRoute) : kNormalRoute, app,
              frame, trace);
}

void app_frame_update(App& app, WindowFrame& frame) { run_frame(app, frame, nullptr); }

}  // namespace orv::app
