/*
 * Checks the segmented control at two levels: segment_layout alone for its geometry, then the live
 * control through frames that a fixture runs on a recording painter. The frame tests read the
 * painted shapes by their order, track, shadow, highlight, so index 2 among the filled rectangles
 * is the highlight. The selected value belongs to the caller: a click writes to it, and a change
 * made from outside makes the highlight slide.
 */
#include "app/widgets/segmented.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::WidgetFrames;
using Kind = RecordingPainter::Kind;

constexpr SegmentOption kFill[] = {{0, "Solid"}, {1, "Gradient"}};

TEST(SegmentLayout, WidthsFromTheLabels) {
    RecordingPainter painter;
    // The width of one character at the control's text size, about 6.48. Each option takes its
    // character count times this plus 24, and 6 is added once for the track, so "Solid" and
    // "Gradient" make 13 * 6.48 + 54, about 138.3, and an empty list leaves just the 6.
    const float w = 7.0f * 12.5f / 13.5f;
    struct Case {
        std::span<const SegmentOption> options;
        float total;
    };
    const SegmentOption one[] = {{3, "Map"}};
    const Case cases[] = {
        {{}, 6.0f},
        {one, 3 * w + 24 + 6},
        {kFill, 5 * w + 24 + 8 * w + 24 + 6},
    };
    for (const auto& c : cases) {
        const SegmentLayout l = segment_layout(painter, {10, 10}, c.options);
        EXPECT_FLOAT_EQ(l.track.width(), c.total);
        EXPECT_FLOAT_EQ(l.track.height(), 32.0f);
        for (const Rect& s : l.segments) {
            // The track runs from y 10 to 42, and segments from 13 to 39 leave 3 above and below.
            // The same inset on the left and right is the 6 in the totals.
            EXPECT_FLOAT_EQ(s.min.y, 13.0f);
            EXPECT_FLOAT_EQ(s.max.y, 39.0f);
        }
    }
}

struct SegmentFrames : WidgetFrames {};

TEST_F(SegmentFrames, NoMatchMeansNoHighlightUntilAClick) {
    const ThemePalette& p = dark_palette();
    // 9 is the value of neither option, so there is no segment to highlight.
    std::uint8_t current = 9;
    auto control = [&](WidgetUi& u) { return segmented_control(u, p, current, kFill); };
    EXPECT_FALSE(frame(control));
    EXPECT_EQ(painter.of_kind(Kind::RectFilled).size(), 1u);  // the track only
    EXPECT_EQ(text_shape("Solid")->colour, p[kWeakText]);
    EXPECT_EQ(text_shape("Gradient")->colour, p[kWeakText]);
    EXPECT_TRUE(click_at({40, 36}, control));
    EXPECT_EQ(current, 0);
    EXPECT_EQ(painter.of_kind(Kind::RectFilled).size(), 3u);  // track, shadow, highlight
    EXPECT_EQ(text_shape("Solid")->colour, p[kStrongText]);
    // The selected option again: no change.
    EXPECT_FALSE(click_at({40, 36}, control));
}

TEST_F(SegmentFrames, HighlightSlidesToTheNewOption) {
    const ThemePalette& p = dark_palette();
    std::uint8_t current = 0;
    auto control = [&](WidgetUi& u) { return segmented_control(u, p, current, kFill); };
    // The first frame puts the highlight straight on the selected segment; nothing slides in from
    // elsewhere.
    frame(control);
    const SegmentLayout l = segment_layout(painter, area.min, kFill);
    const Rect start = painter.of_kind(Kind::RectFilled)[2]->rect;
    EXPECT_FLOAT_EQ(start.min.x, l.segments[0].min.x);
    EXPECT_FLOAT_EQ(start.max.x, l.segments[0].max.x);
    current = 1;
    frame(control, 0.1);
    frame(control);
    const Rect mid = painter.of_kind(Kind::RectFilled)[2]->rect;
    // Both edges must be strictly between the two segments. The segments differ in width, so the
    // highlight has to change its size on the way as well as its place.
    EXPECT_GT(mid.min.x, l.segments[0].min.x);
    EXPECT_LT(mid.min.x, l.segments[1].min.x);
    EXPECT_GT(mid.max.x, l.segments[0].max.x);
    EXPECT_LT(mid.max.x, l.segments[1].max.x);
    frame(control, 0.2);
    frame(control);
    const Rect end = painter.of_kind(Kind::RectFilled)[2]->rect;
    EXPECT_FLOAT_EQ(end.min.x, l.segments[1].min.x);
    EXPECT_FLOAT_EQ(end.max.x, l.segments[1].max.x);
}

}  // namespace
}  // namespace orv::app
