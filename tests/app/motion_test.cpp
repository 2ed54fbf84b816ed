/*
 * Drives animate_value with a hand-set clock so that eased values can be checked as numbers, then
 * checks the replay speeds and the shapes a RecordingPainter keeps. In the motion tests
 * begin_frame sets the time in seconds, and the first animate_value call for an id stores a record
 * in the UiContext. Later calls with that id continue the record, so the order of calls matters.
 */
#include "app/motion.hpp"
#include "app/ui/painter.hpp"
#include "app/ui/memory.hpp"
#include "base/fault.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

TEST(Motion, EasesOutTowardsANewTarget) {
    UiContext ui;
    ui.begin_frame(5.0);
    EXPECT_FLOAT_EQ(animate_value(ui, 7, 1.0f, 0.2f), 1.0f);  // first sight: no animation
    EXPECT_FALSE(ui.repaint_requested());
    ui.begin_frame(5.0);
    EXPECT_FLOAT_EQ(animate_value(ui, 7, 0.0f, 0.2f), 1.0f);
    EXPECT_TRUE(ui.repaint_requested());
    ui.begin_frame(5.1);
    // Half of the 0.2 s has passed, and the distance left is the cube of the time left: 0.5 * 0.5
    // * 0.5 = 0.125.
    EXPECT_NEAR(animate_value(ui, 7, 0.0f, 0.2f), 0.125f, 1e-6);
    EXPECT_TRUE(ui.repaint_requested());
    // 0.3 s is past the end, so progress has to stop at 1; run on to 1.5, the same cubic would
    // overshoot to -0.125.
    ui.begin_frame(5.3);
    EXPECT_FLOAT_EQ(animate_value(ui, 7, 0.0f, 0.2f), 0.0f);
    EXPECT_FALSE(ui.repaint_requested());  // finished: an idle interface stops drawing
}

TEST(Motion, InterruptedMovementContinuesFromWhereItIs) {
    UiContext ui;
    ui.begin_frame(0.0);
    animate_value(ui, 1, 0.0f, 0.12f);
    animate_value(ui, 1, 1.0f, 0.12f);
    ui.begin_frame(0.06);
    float mid = animate_value(ui, 1, 1.0f, 0.12f);
    EXPECT_NEAR(mid, 0.875f, 1e-6);
    // Turning back takes the current 0.875 as the new start at 0.06 s, so nothing jumps. Half a
    // duration later 0.875 * 0.125 = 0.109375 is left.
    EXPECT_FLOAT_EQ(animate_value(ui, 1, 0.0f, 0.12f), mid);
    ui.begin_frame(0.12);
    EXPECT_NEAR(animate_value(ui, 1, 0.0f, 0.12f), mid * 0.125f, 1e-6);
}

TEST(Motion, TinyTargetChangesAndZeroDurations) {
    UiContext ui;
    ui.begin_frame(1.0);
    animate_value(ui, 2, 0.5f, 0.2f);
    ui.begin_frame(1.3);
    EXPECT_FLOAT_EQ(animate_value(ui, 2, 0.5f + 1e-8f, 0.2f), 0.5f);
    EXPECT_FALSE(ui.repaint_requested());
    // Records of different widgets and of different types under one id stay apart.
    ui.memory().put<int>(2, 42);
    EXPECT_FLOAT_EQ(animate_value(ui, 3, 9.0f, 0.2f), 9.0f);
    EXPECT_EQ(*ui.memory().find<int>(2), 42);
    ui.begin_frame(1.0);
    animate_value(ui, 4, 0.0f, 0.0f);
    // Even without a duration, the frame that changes the target returns the old value; the next
    // frame has the new one, though the clock has not moved.
    EXPECT_FLOAT_EQ(animate_value(ui, 4, 1.0f, 0.0f), 0.0f);
    ui.begin_frame(1.0);
    EXPECT_FLOAT_EQ(animate_value(ui, 4, 1.0f, 0.0f), 1.0f);
}

TEST(Motion, ForgottenWidgetsStartAgainAtTheirTarget) {
    UiContext ui;
    ui.begin_frame(0.0);
    animate_value(ui, 9, 0.0f, 1.0f);
    animate_value(ui, 9, 1.0f, 1.0f);
    // Records expire by frames ended, not by seconds: the clock stands still here. A surviving
    // record would give about 0.271 at 0.1 s instead of 1.
    for (std::uint64_t i = 0; i < 2 * UiMemory::kKeepFrames; ++i) ui.end_frame();
    ui.begin_frame(0.1);
    EXPECT_FLOAT_EQ(animate_value(ui, 9, 1.0f, 1.0f), 1.0f);
}

TEST(Motion, ReplaySpeeds) {
    struct Case {
        std::size_t index;
        double seconds;
        const char* label;
    };
    for (auto c : {Case{0, 10.0, "10s"}, Case{1, 3.0303030303, "3s"}, Case{2, 1.0, "1s"}, Case{3, 0.3333333333, "0.3s"},
                   Case{4, 0.1, "0.1s"}, Case{5, 0.0333333333, "0.03s"}}) {
        EXPECT_NEAR(std::chrono::duration<double>(replay_speed_interval(c.index)).count(), c.seconds, 1e-8);
        EXPECT_STREQ(kReplaySpeeds[c.index].label, c.label);
    }
    EXPECT_THROW(replay_speed_interval(6), base::Fault);
}

TEST(Painter, RecorderKeepsShapesInOrder) {
    RecordingPainter p;
    const Rgba red = rgb(0xFF0000);
    p.rect_filled({{0, 0}, {10, 20}}, red, 3);
    p.push_clip({{0, 0}, {5, 5}});
    p.text({1, 2}, {FontFamily::Medium, 13.5f}, red, "Back");
    p.pop_clip();
    const Vec2 pts[] = {{0, 0}, {4, 0}, {2, 3}};
    p.convex_filled(pts, red);
    // Pushing and popping a clip count as shapes too, which makes five and puts the polygon at
    // index 4.
    ASSERT_EQ(p.shapes().size(), 5u);
    EXPECT_EQ(p.shapes()[0].kind, RecordingPainter::Kind::RectFilled);
    EXPECT_EQ(p.shapes()[0].rounding, 3.0f);
    auto texts = p.of_kind(RecordingPainter::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "Back");
    EXPECT_EQ(texts[0]->font.family, FontFamily::Medium);
    EXPECT_FLOAT_EQ(p.text_size({FontFamily::Medium, 13.5f}, "Back").x, 28.0f);
    EXPECT_EQ(p.shapes()[4].points.size(), 3u);
}

}  // namespace
}  // namespace orv::app
