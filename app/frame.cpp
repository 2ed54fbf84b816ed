// The per-frame update: which steps run, and in which order.
#include "app/frame.hpp"

#include "app/app.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/alerts/alerts.hpp"
#include "app/indices/index_store.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/screener/screener_app.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/steps/first_run.hpp"
#include "app/steps/steps.hpp"
#include "app/layout_ops.hpp"

namespace orv::app {

namespace {

constexpr FrameStep kOpening[] = {
    {"workspace writes", &workspace_writes_step},
    {"theme fade", &theme_fade_step},
    {"scroll-bar fade", &scroll_fade_step},
    {"logo images", &logo_intake_step},
};

constexpr FrameStep kFirstRunRoute[] = {
    {"hub events", &hub_events_step},
    {"first-run screen", &first_run_step},
};

constexpr FrameStep kNormalRoute[] = {
    {"staged still content", &still_content_step},
    {"hub events", &hub_events_step},
    {"replay load", &replay_load_step},
    {"layout replay", &layout_replay_step},
    {"chart scripts", &chart_scripts_step},
    {"python notice", &python_notice_step},
    {"strategy tester", &strategy_tester_step},
    {"paper trading",
     [](App& app, WindowFrame&) {
         if (paper_trading_step(paper_context(app))) refresh_watchlist_quotes(app);
     }},
    {"funding rates", &funding_rates_step},
    {"background charts", &background_charts_step},
    {"screener", [](App& app, WindowFrame&) { poll_screener(screener_context(app)); }},
    {"custom indices", [](App& app, WindowFrame&) { custom_indices_frame(indices_context(app)); }},
    {"strategy lab", &strategy_lab_step},
    {"alerts", [](App& app, WindowFrame& frame) { alerts_step(alerts_context(app), frame); }},
    {"agent tools", &agent_tools_step},
    {"market overview", &market_overview_step},
    {"global keys", &global_keys_step},
    {"panels", &panels_step},
    {"drawing bar", &drawing_bar_step},
    {"colour window", &colour_window_step},
    {"chart images", &chart_images_step},
    {"modal dialog", &modal_step},
    {"chart popups", &chart_popups_step},
    {"toasts", &toasts_step},
    {"snapshots", &snapshot_step},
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
