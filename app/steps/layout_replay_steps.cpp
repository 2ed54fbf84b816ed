// The two frame steps of layout replay: the date start's poll (with the hub's
// answers it waits for), then the replay's own check and step.
#include "app/app.hpp"
#include "app/layout_ops.hpp"
#include "app/steps/steps.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/hub_events_state.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/layout_replay/replay_date_load.hpp"
#include "app/window/window.hpp"
#include "app/ui/context.hpp"

namespace orv::app {

namespace {

void wake_frame(WindowFrame& frame, const ReplayWake& wake) {
    if (!wake.after) return;
    if (*wake.after <= std::chrono::nanoseconds::zero()) frame.ui.request_repaint();
    else frame.ui.request_repaint_after(std::chrono::duration<double>(*wake.after).count());
}

}  // namespace

void replay_load_step(App& app, DialogsState& dialogs, HubEventsState& hub, WindowFrame& frame) {
    // The date dialog asks for a start through its request.
    if (dialogs.replay_start) {
        const LayoutReplayStart start = std::move(*dialogs.replay_start);
        dialogs.replay_start.reset();
        request_replay_date_load(layout_replay_context(app), start.start_ms, start.end_ms);
    }
    for (auto& [session, done] : hub.older_loads)
        on_older_candles_reply(layout_replay_context(app), session, done.before_ms, done.error);
    hub.older_loads.clear();
    for (std::uint64_t session : hub.chart_resets) on_chart_source_changed(layout_replay_context(app), session);
    hub.chart_resets.clear();
    ReplayWake wake;
    poll_replay_date_load(layout_replay_context(app), replay_clock_now(), wake);
    wake_frame(frame, wake);
}

void layout_replay_step(App& app, WindowFrame& frame) {
    ReplayWake wake;
    check_layout_replay(layout_replay_context(app), replay_clock_now(), wake);
    wake_frame(frame, wake);
}

}  // namespace orv::app
