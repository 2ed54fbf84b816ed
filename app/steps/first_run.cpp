// The frame while the first-run screen is up.
#include "app/app.hpp"
#include "app/frame.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

bool first_run_route(const App& app, double now) {
    const OnboardingState& o = app.onboarding;
    if (o.phase == OnboardingPhase::Done) return false;
    return !o.closing || now - o.closing_at < kOnboardingFadeSeconds;
}

void first_run_step(App&, WindowFrame&) {}

}  // namespace orv::app
