#include "app/app.hpp"
#include "app/frame.hpp"
#include "app/main/frame_pacing.hpp"
#include "app/main/main.hpp"
#include "base/diag.hpp"
#include "tests/support/headless_frame.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace orv::app {
namespace {

using Trace = std::vector<std::string_view>;

struct FrameOrder : ::testing::Test {
    test::TempDir dir;
    test::HeadlessFrame frames{{1440, 900}};
    std::unique_ptr<App> app;

    void SetUp() override {
        base::set_log_path(dir / "log");
        std::optional<core::Workspace> slot;
        CreationContext context{frames.ui(), frames.fonts(), nullptr};
        auto made = create_app(context, slot, dir.path(), true);
        ASSERT_TRUE(made) << made.error();
        app.reset(static_cast<App*>(made->release()));
    }

    Trace trace_one_frame() {
        Trace trace;
        frames.begin_frame();
        WindowFrame frame{frames.ui(), frames.fonts(), 1440, 900};
        run_frame(*app, frame, &trace);
        frames.end_frame();
        return trace;
    }
};

const Trace kOpening{"theme fade", "scroll-bar fade", "logo images"};

Trace with_opening(std::initializer_list<std::string_view> rest) {
    Trace t = kOpening;
    t.insert(t.end(), rest);
    return t;
}

TEST_F(FrameOrder, TheNormalFrameRunsEveryStepInItsOrder) {
    app->onboarding.phase = OnboardingPhase::Done;
    EXPECT_EQ(trace_one_frame(),
              with_opening({"staged still content", "hub events", "replay load", "layout replay", "chart scripts",
                            "python notice", "strategy tester", "paper trading", "funding rates", "background charts",
                            "screener", "custom indices", "strategy lab", "alerts", "agent tools", "market overview",
                            "global keys", "panels", "drawing bar", "colour window", "chart images", "modal dialog", "chart popups",
                            "toasts", "snapshots",
                            "end of frame"}));
}

TEST_F(FrameOrder, TheFirstRunScreenTakesTheFrameUntilItsFadeOutEnds) {
    const Trace first_run = with_opening({"hub events", "first-run screen"});
    struct Case {
        OnboardingPhase phase;
        bool closing;
        double closed_seconds_ago;
        bool first_run_route;
    };
    const Case cases[] = {
        {OnboardingPhase::NotShown, false, 0.0, true},
        {OnboardingPhase::Shown, false, 0.0, true},
        {OnboardingPhase::Shown, true, 0.2, true},    // still fading out
        {OnboardingPhase::Shown, true, 0.5, false},   // the fade-out is over
        {OnboardingPhase::Done, false, 0.0, false},
    };
    for (const Case& c : cases) {
        app->onboarding.phase = c.phase;
        app->onboarding.closing = c.closing;
        // The frame's clock is one frame step ahead of the fixture's last frame.
        app->onboarding.closing_at = frames.now() + 1.0 / 60.0 - c.closed_seconds_ago;
        const Trace trace = trace_one_frame();
        if (c.first_run_route) EXPECT_EQ(trace, first_run) << int(c.phase) << " " << c.closed_seconds_ago;
        else EXPECT_EQ(trace.size(), kOpening.size() + normal_route_steps().size()) << int(c.phase);
    }
}

// With nothing changing and no input the window asks for no further frame:
// the loop waits instead of drawing. The chart's bar-close countdown, which
// ticks each second, still gets its frame each second.
TEST_F(FrameOrder, AnIdleWindowAsksForNoFrameButATickingCountdownGetsItsSecond) {
    app->onboarding.phase = OnboardingPhase::Done;
    for (const bool countdown : {false, true}) {
        app->active_slot.chart.style.countdown = countdown;
        // The opening's fades and first answers settle over a few seconds.
        for (int i = 0; i < 600; ++i) frames.app_frame(*app);
        EXPECT_FALSE(frames.ui().repaint_requested()) << countdown;
        const double due = frames.ui().next_repaint_at();
        EXPECT_EQ(frame_needed({.now = frames.now() + 1.0, .repaint_due = due}), countdown)
            << "countdown " << countdown << ": a frame is asked for " << due - frames.now() << " s after the last";
    }
}

}  // namespace
}  // namespace orv::app
