// The end of a frame: the layout and drawing saves, and the move of the
// picked starter card into the chart area after the first-run screen.
#include "app/app.hpp"
#include "app/drawings_store.hpp"
#include "app/later.hpp"
#include "app/steps/steps.hpp"

#include <algorithm>

namespace orv::app {

namespace {

// The exit transition's timing: the chart is ready when it has bars, or 1.5 s
// after the transition began; 0.75 s after that the cover starts to fade and
// 0.45 s later the first run is done.
void onboarding_exit_transition(App& app, WindowFrame& frame) {
    OnboardingState& o = app.onboarding;
    if (o.phase == OnboardingPhase::Done || !o.closing) return;
    const double now = frame.ui.now();
    const float e = static_cast<float>(now - o.closing_at) - static_cast<float>(kOnboardingFadeSeconds);
    if (e < 0.0f) return;
    frame.ui.request_repaint();
    if (!o.ready_at && (!app.active_slot.chart.bars.empty() || e >= 1.5f)) o.ready_at = now;
    const double r = o.ready_at ? now - *o.ready_at : 0.0;
    const double q = std::clamp((r - 0.75) / 0.45, 0.0, 1.0);
    if (q >= 1.0) {
        o = OnboardingState{};
        o.phase = OnboardingPhase::Done;
    }
}

}  // namespace

void end_of_frame_step(App& app, WindowFrame& frame) {
    autosave_layout(app);
    drawings_store_write(app, false);
    onboarding_exit_transition(app, frame);
}

}  // namespace orv::app
