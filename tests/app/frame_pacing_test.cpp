#include "app/main/frame_pacing.hpp"

#include <gtest/gtest.h>

#include <limits>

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
        bool draw;
    };
    const Case cases[] = {
        {"idle, nothing requested", {.now = 10.0, .repaint_due = kNever}, 30.0, false},
        {"settling after input", {.settling = true, .now = 10.0, .repaint_due = kNever}, 0.0, true},
        {"input arrived", {.input = true, .now = 10.0, .repaint_due = kNever}, 30.0, true},
        {"a worker woke the window", {.woken = true, .now = 10.0, .repaint_due = kNever}, 30.0, true},
        {"resized or shown again", {.damaged = true, .now = 10.0, .repaint_due = kNever}, 30.0, true},
        {"an animation's next step", {.now = 10.0, .repaint_due = 10.25}, 0.25, false},
        {"the step fell due", {.now = 10.25, .repaint_due = 10.25}, 0.0, true},
        {"a repaint asked for long ago", {.now = 12.0, .repaint_due = 10.0}, 0.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(frame_wait_seconds(c.cause, 30.0), c.wait) << c.what;
        EXPECT_EQ(frame_needed(c.cause), c.draw) << c.what;
    }
}

}  // namespace
}  // namespace orv::app
