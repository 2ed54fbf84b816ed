/*
 * Checks the draggable controls: the resize handle, the percent slider and its row, and the star
 * shape drawn as a mesh. Painting and geometry are tested by calling the functions directly on a
 * recording painter, while dragging and clicking go through fixture frames, where the pointer is
 * moved first and the next frame reports the effect. Expected places are worked out from the
 * rectangles passed in.
 */
#include "app/widgets/sliders.hpp"
#include "widgets_fixture.hpp"

#include <cmath>

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::WidgetFrames;
using Kind = RecordingPainter::Kind;

TEST(ResizeHandlePaint, GripAtRestAndHovered) {
    const ThemePalette& p = dark_palette();
    const Rect r{{0, 0}, {200, 8}};
    struct Case {
        bool vertical;
        float g;
        Rect grip;
        bool grip_visible;
        std::size_t lines;
    };
    const Rect vr{{0, 0}, {8, 200}};
    // The grip is 36 by 4 around the middle of the handle: along the 200 side 100 - 18 = 82 to
    // 118, across the 8 side 4 - 2 = 2 to 6. At rest a vertical handle hides its grip and a
    // horizontal one shows it; the line appears with the hover amount g at 1.
    const Case cases[] = {
        {false, 0.0f, {{82, 2}, {118, 6}}, true, 0},
        {false, 1.0f, {{82, 2}, {118, 6}}, true, 1},
        {true, 0.0f, {{2, 82}, {6, 118}}, false, 0},
        {true, 1.0f, {{2, 82}, {6, 118}}, true, 1},
    };
    for (const auto& c : cases) {
        RecordingPainter painter;
        paint_resize_handle(painter, p, c.vertical ? vr : r, c.vertical, c.g);
        // A hidden grip is still painted, with alpha 0, so the first filled rectangle exists in
        // every case.
        const auto* grip = painter.of_kind(Kind::RectFilled)[0];
        EXPECT_EQ(grip->rect, c.grip);
        EXPECT_EQ(grip->colour.a > 0, c.grip_visible);
        if (c.g == 1.0f) {
            EXPECT_EQ(grip->colour, p[kAccent]);
        }
        EXPECT_EQ(painter.of_kind(Kind::Line).size(), c.lines);
    }
}

struct SliderFrames : WidgetFrames {};

TEST_F(SliderFrames, DragReturnsPerFrameMovementThenZero) {
    const ThemePalette& p = dark_palette();
    const Rect handle{{20, 300}, {420, 306}};
    auto h = [&](WidgetUi& u) { return resize_handle(u, p, handle, "panel-resize", false); };
    move_to({200, 303});
    frame(h);
    button(true);
    frame(h);
    // This first movement of the drag is not checked. The checked frame starts from a drag already
    // under way.
    move_to({200, 313});
    frame(h);
    move_to({205, 320});
    // The handle is horizontal, so the y movement counts, 320 - 313 = 7, and the 5 pixels sideways
    // are ignored. It is the movement since the last frame, not the 17 since the press.
    EXPECT_FLOAT_EQ(frame(h), 7.0f);
    button(false);
    frame(h);
    EXPECT_FLOAT_EQ(frame(h), 0.0f);
}

TEST(PercentSlider, KnobPlaceAndValues) {
    const Rect s{{0, 0}, {116, 16}};
    // The knob's radius, 6.4 for a height of 16. Its centre stays this far from both ends, so it
    // travels from 6.4 to 109.6, and 50 of 100 lands on 58.
    const float e = 16 / 2.5f;
    EXPECT_FLOAT_EQ(slider_knob_x(s, 0, {0, 100}), e);
    EXPECT_FLOAT_EQ(slider_knob_x(s, 100, {0, 100}), 116 - e);
    EXPECT_FLOAT_EQ(slider_knob_x(s, 50, {0, 100}), 58);
    EXPECT_FLOAT_EQ(slider_knob_x(s, 7, {5, 5}), e);  // an empty range puts the knob at the left
    // Positions beyond either end are clamped to the range instead of being extrapolated.
    EXPECT_EQ(slider_value_at(s, -50, {0, 100}), 0);
    EXPECT_EQ(slider_value_at(s, 58, {0, 100}), 50);
    EXPECT_EQ(slider_value_at(s, 500, {0, 100}), 100);

    RecordingPainter painter;
    paint_percent_slider(painter, dark_palette(), s, 50, {0, 100}, false);
    const auto circles = painter.of_kind(Kind::CircleFilled);
    ASSERT_EQ(circles.size(), 2u);
    // The shadow comes first so that the knob covers it; its centre is at 9, one pixel below the
    // slider's middle.
    EXPECT_EQ(circles[0]->colour, (Rgba{0, 0, 0, 70}));
    EXPECT_FLOAT_EQ(circles[0]->rect.center().y, 9.0f);
    EXPECT_FLOAT_EQ(circles[1]->rect.width(), 2 * e);
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[1]->colour, dark_palette()[kAccent]);
}

TEST_F(SliderFrames, ClickSetsTheValueAndShowsIt) {
    const ThemePalette& p = dark_palette();
    std::int32_t value = 30;
    auto row = [&](WidgetUi& u) { return percent_slider_row(u, p, value, {0, 100}); };
    const Response first = frame(row);
    EXPECT_NE(text_shape("30%"), nullptr);
    EXPECT_FLOAT_EQ(first.rect.height(), 16.0f);
    click_at({first.rect.max.x + 50, first.rect.center().y}, row);
    EXPECT_EQ(value, 30);  // outside the slider
    // One knob radius in from the right edge is where slider_knob_x puts the maximum, so the click
    // there gives exactly 100.
    click_at({first.rect.max.x - 16 / 2.5f, first.rect.center().y}, row);
    EXPECT_EQ(value, 100);
    frame(row);
    EXPECT_NE(text_shape("100%"), nullptr);
}

TEST(StarShape, OuterAndInnerRadii) {
    RecordingPainter painter;
    star_shape(painter, 50, 40, rgb(0xFFCC00));
    const auto* m = painter.of_kind(Kind::Mesh)[0];
    // The centre and ten points around it, joined by ten triangles of three indices each.
    ASSERT_EQ(m->points.size(), 11u);
    ASSERT_EQ(m->indices.size(), 30u);
    EXPECT_EQ(m->points[0], (Vec2{50, 40}));
    EXPECT_NEAR(m->points[1].x, 50, 1e-4);
    EXPECT_NEAR(m->points[1].y, 40 - 6.5, 1e-4);  // the first point straight up
    for (std::size_t k = 1; k < 11; ++k) {
        const float d = std::hypot(m->points[k].x - 50, m->points[k].y - 40);
        // Outer and inner points alternate, starting with an outer one at index 1; the inner
        // radius is 0.45 * 6.5 = 2.925.
        EXPECT_NEAR(d, (k - 1) % 2 == 0 ? 6.5 : 2.925, 1e-4);
    }
    EXPECT_GT(m->points[3].x, 50);  // clockwise on screen: the next outer point is to the right
    // The last triangle goes from point 10 back to point 1. Without it the star would have a gap
    // beside its top point.
    EXPECT_EQ((std::vector<std::uint32_t>{m->indices.end() - 3, m->indices.end()}),
              (std::vector<std::uint32_t>{0, 10, 1}));
}

}  // namespace
}  // namespace orv::app
