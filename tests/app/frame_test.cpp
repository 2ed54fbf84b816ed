#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "data/hub_messages.hpp"
#include "app/frame.hpp"
#include "app/window/frame_pacing.hpp"
#include "app/main/main.hpp"
#include "base/diag.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/app_end.hpp"
#include "tests/support/headless_frame.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace orv::app {
namespace {

using Trace = std::vector<std::string_view>;

struct FrameOrder : ::testing::Test {
    test::TempDir dir;
    ::orv::test::LogPathScope log_here{dir / "log"};
    ::orv::test::AppEndScope app_end;
    test::HeadlessFrame frames{{1440, 900}};
    std::unique_ptr<App> app;

    void SetUp() override {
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

const Trace kOpening{"workspace writes", "theme fade", "scroll-bar fade", "logo images"};

Trace with_opening(std::initializer_list<std::string_view> rest) {
    Trace t = kOpening;
    t.insert(t.end(), rest);
    return t;
}

TEST_F(FrameOrder, TheNormalFrameRunsEveryStepInItsOrder) {
    app->onboarding.phase = OnboardingPhase::Done;
    EXPECT_EQ(trace_one_frame(), with_opening({"staged still content",
                                               "hub events",
                                               "replay load",
                                               "layout replay",
                                               "chart scripts",
                                               "python notice",
                                               "strategy tester",
                                               "paper trading",
                                               "funding rates",
                                               "background charts",
                                               "screener",
                                               "custom indices",
                                               "strategy lab",
                                               "alerts",
                                               "agent tools",
                                               "market overview",
                                               "global keys",
                                               "panels",
                                               "drawing bar",
                                               "colour window",
                                               "chart images",
                                               "modal dialog",
                                               "chart popups",
                                               "toasts",
                                               "snapshots",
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
        {OnboardingPhase::NotShown, false, 0.0, true}, {OnboardingPhase::Shown, false, 0.0, true},
        {OnboardingPhase::Shown, true, 0.2, true},   // still fading out
        {OnboardingPhase::Shown, true, 0.5, false},  // the fade-out is over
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
        // The toolbar's clock asks for the frame its minute turns in, which in
        // a minute's last second is one second away: the idle window needs none
        // sooner, and the countdown's comes within the second.
        const double within = countdown ? 1.0 : 1.0 - 1e-3;
        EXPECT_EQ(frame_needed({.now = frames.now() + within, .repaint_due = due}), countdown)
            << "countdown " << countdown << ": a frame is asked for " << due - frames.now() << " s after the last";
    }
}

// A window whose chart has no data (no demo prices and no answer from any
// source) and that gets no input draws nothing more once it has settled:
// over two minutes the loop's own record of why it would wake holds nothing
// but the toolbar clock's frames, asked for when the minute turns (by the
// wall clock, which stands still while this test's frames race ahead). The
// chart's countdown ticks only while it shows on a bar. That holds for a
// source that said why it has nothing and for one that has not answered yet
// (a name lookup that waits on a machine whose connection has gone): the
// chart's "Loading…" stands still, and the answer that ends it wakes the window.
TEST(IdleFrames, AWindowWithoutDataAndInputAsksForNoFrame) {
    struct Case {
        const char* what;
        std::optional<data::ev::ChartStatus::Code> told;  // none: the source never answers
        ChartStatus::Kind shown;
    };
    const Case cases[] = {
        {"the source failed", data::ev::ChartStatus::Error, ChartStatus::Kind::Error},
        {"no answer yet", std::nullopt, ChartStatus::Kind::Loading},
    };
    for (const Case& c : cases) {
        testing_util::AppHarness h;
        App& app = *h.app;
        // No source answers: the hub's place is taken by channels this test holds.
        auto [req_tx, req_rx] = base::make_channel<data::HubRequest>();
        auto [ev_tx, ev_rx] = base::make_channel<data::HubEvent>();
        app.hub = data::HubHandles{std::move(req_tx), std::move(ev_rx)};
        app.demo_mode = false;
        Chart& chart = app.active_slot.chart;
        ASSERT_TRUE(chart.bars.empty()) << c.what;
        if (c.told) {
            ASSERT_TRUE(
                ev_tx.send(data::ev::ChartStatus{*c.told, std::string("No data for this symbol."), chart.request_id}));
        }
        // The opening's fades and first frames settle.
        for (int i = 0; i < 600; ++i) h.frames.app_frame(app);
        ASSERT_EQ(chart.status.kind, c.shown) << c.what;
        ASSERT_TRUE(chart.bars.empty()) << c.what;
        ASSERT_TRUE(chart.style.countdown) << c.what;

        // The loop as the window runs it, without input or wakes, over a minute.
        FrameTally tally;
        double now = h.frames.now();
        for (int second = 1; second <= 120; ++second) {
            now += 1.0;
            UiContext& ui = h.frames.ui();
            const auto reason =
                frame_reason({.now = now, .repaint_due = ui.next_repaint_at(), .repaint_by = ui.repaint_requester()});
            if (!reason) continue;
            tally.count(*reason);
            h.frames.set_frame_seconds(now - h.frames.now());
            h.frames.app_frame(app);
        }
        EXPECT_EQ(tally.frames(FrameWhy::Repaint), tally.repaints_from("shell/chart_toolbar.cpp"))
            << c.what << ": " << tally.summary();
    }
}

}  // namespace
}  // namespace orv::app
