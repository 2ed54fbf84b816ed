#include "app/window/frame_pacing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <optional>
#include <source_location>
#include <thread>
#include <vector>

namespace orv::app {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

// An idle window waits for input until the next save and then draws nothing;
// input, a worker's wake, a damaged window or a due repaint each draw a frame.
TEST(FramePacing, TheLoopWaitsUntilSomethingNeedsAFrame) {
    struct Case {
        const char* what;
        FrameCause cause;
        double wait;  // for a save 30 s away
        std::optional<FrameWhy> draw;
    };
    const Case cases[] = {
        {"idle, nothing requested", {.now = 10.0, .repaint_due = kNever}, 30.0, std::nullopt},
        {"settling after input", {.settling = true, .now = 10.0, .repaint_due = kNever}, 0.0, FrameWhy::Settling},
        {"input arrived", {.input = true, .now = 10.0, .repaint_due = kNever}, 30.0, FrameWhy::Input},
        {"a worker woke the window", {.woken = true, .now = 10.0, .repaint_due = kNever}, 0.0, FrameWhy::Worker},
        {"resized or shown again", {.damaged = true, .now = 10.0, .repaint_due = kNever}, 30.0, FrameWhy::Damaged},
        {"an animation's next step", {.now = 10.0, .repaint_due = 10.25}, 0.25, std::nullopt},
        {"the step fell due", {.now = 10.25, .repaint_due = 10.25}, 0.0, FrameWhy::Repaint},
        {"a repaint asked for long ago", {.now = 12.0, .repaint_due = 10.0}, 0.0, FrameWhy::Repaint},
        // Arrivals within one frame's time of the last frame wait for the next one.
        {"a wake 5 ms after a frame",
         {.woken = true, .now = 10.005, .repaint_due = kNever, .last_frame = 10.0},
         10.0 + kWorkerFramePeriod - 10.005,
         std::nullopt},
        {"a wake a frame's time after",
         {.woken = true, .now = 10.0 + kWorkerFramePeriod, .repaint_due = kNever, .last_frame = 10.0},
         0.0,
         FrameWhy::Worker},
        {"input never waits for the frame's time",
         {.input = true, .woken = true, .now = 10.001, .repaint_due = kNever, .last_frame = 10.0},
         10.0 + kWorkerFramePeriod - 10.001,
         FrameWhy::Input},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(frame_wait_seconds(c.cause, 30.0), c.wait, 1e-12) << c.what;
        const auto reason = frame_reason(c.cause);
        EXPECT_EQ(reason.has_value(), c.draw.has_value()) << c.what;
        if (reason && c.draw) {
            EXPECT_EQ(reason->why, *c.draw) << c.what;
        }
        EXPECT_EQ(frame_needed(c.cause), c.draw.has_value()) << c.what;
    }
}

// Many wakes from workers before the loop takes them rouse the window system
// once; the next wake after the loop took them rouses it again.
TEST(FramePacing, ManyWakesBeforeTheLoopTakesThemAreOne) {
    WakeLatch latch;
    int roused = 0;
    for (int i = 0; i < 20000; ++i) roused += latch.raise();
    EXPECT_EQ(roused, 1);
    EXPECT_TRUE(latch.take());
    EXPECT_FALSE(latch.take());
    EXPECT_TRUE(latch.raise());
    // From many threads at once, still one.
    EXPECT_TRUE(latch.take());
    std::atomic<int> from_threads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) from_threads += latch.raise();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(from_threads.load(), 1);
    EXPECT_TRUE(latch.take());
}

// The wake keeps which threads woke the loop, each once, until the loop takes
// them with the wake; a worker's frame carries those names into the record.
TEST(FramePacing, AWorkersFrameSaysWhichThreadsWokeTheLoop) {
    WakeLatch latch;
    EXPECT_TRUE(latch.raise("data-hub"));
    EXPECT_FALSE(latch.raise("logos"));
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(latch.raise("data-hub"));
    std::string names;
    EXPECT_TRUE(latch.take(names));
    EXPECT_EQ(names, "data-hub, logos");
    EXPECT_FALSE(latch.take(names));
    EXPECT_EQ(names, "");
    // Past a long list of names the rest are told as one "...".
    for (int i = 0; i < 100; ++i) latch.raise("data-SYMBOL" + std::to_string(i));
    EXPECT_TRUE(latch.take(names));
    EXPECT_TRUE(names.starts_with("data-SYMBOL0, data-SYMBOL1, ")) << names;
    EXPECT_TRUE(names.ends_with(", ...")) << names;
    EXPECT_LT(names.size(), 200u) << names;

    const auto reason =
        frame_reason({.woken = true, .now = 10.0, .repaint_due = kNever, .woken_by = "data-hub, logos"});
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->why, FrameWhy::Worker);
    EXPECT_EQ(reason->woken_by, "data-hub, logos");
    FrameTally tally;
    tally.count(*reason);
    tally.count({FrameWhy::Worker, {}, "data-hub"});
    EXPECT_EQ(tally.frames_woken_by("data-hub"), 2);
    EXPECT_EQ(tally.frames_woken_by("logos"), 1);
    EXPECT_EQ(tally.frames_woken_by("data"), 0);
    EXPECT_EQ(tally.summary(), "2 frames: 2 for workers (woken by data-hub 2, logos 1)");
}

// The record says why frames were drawn and who asked for the repaints.
TEST(FramePacing, TheTallyNamesWhereRepaintsWereAskedFor) {
    FrameTally tally;
    const std::source_location here = std::source_location::current();
    for (int i = 0; i < 3; ++i) tally.count({FrameWhy::Repaint, here});
    tally.count({FrameWhy::Input, {}});
    tally.count({FrameWhy::Worker, {}});
    EXPECT_EQ(tally.frames(FrameWhy::Repaint), 3);
    EXPECT_EQ(tally.frames(FrameWhy::Input), 1);
    EXPECT_EQ(tally.repaints_from("frame_pacing_test.cpp"), 3);
    EXPECT_EQ(tally.repaints_from("pane.cpp"), 0);
    const std::string summary = tally.summary();
    EXPECT_TRUE(summary.starts_with("5 frames: 1 for input, 1 for workers, 3 for repaints (3 asked at ")) << summary;
    EXPECT_NE(summary.find("frame_pacing_test.cpp:" + std::to_string(here.line())), std::string::npos) << summary;
}

}  // namespace
}  // namespace orv::app
