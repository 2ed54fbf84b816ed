/*
 * Checks the chart's small drawing helpers by painting into a RecordingPainter and reading back
 * the shapes it kept, or by filling a Mesh and reading its vertices and indices. The expected
 * numbers are plain geometry: end points, box sizes, dash counts. Shapes come back in the order
 * they were painted, and several checks pick them by index, so a change of paint order breaks them
 * too. The last test covers text of several lines, with one text shape for each line.
 */
#include "app/chart/view/colors.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/ui/scale_buttons.hpp"
#include "app/chart/view/small_painters.hpp"

#include "app/theme.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

TEST(SmallPainters, ArrowsShorterThanEightPointsPaintNothing) {
    RecordingPainter p;
    paint_arrow(p, 1.0f, Rgba{}, {0, 0}, {7.9f, 0});
    EXPECT_TRUE(p.shapes().empty());
    // At exactly 8 the arrow appears as a shaft and two head strokes. The strokes end 6 back from
    // the tip and 4 to either side, so a tip at x = 8 gives (2, 4) and (2, -4).
    paint_arrow(p, 1.0f, Rgba{}, {0, 0}, {8.0f, 0});
    ASSERT_EQ(p.of_kind(Kind::Line).size(), 3u);
    EXPECT_EQ(p.shapes()[1].points[1], (Vec2{2.0f, 4.0f}));
    EXPECT_EQ(p.shapes()[2].points[1], (Vec2{2.0f, -4.0f}));
}

TEST(SmallPainters, OverlayButtonTextAndWidth) {
    RecordingPainter p;
    EXPECT_EQ(overlay_button_text("\xee\x80\x80", std::nullopt), "\xee\x80\x80");
    // The two spaces belong to the label: without one the first string comes back with nothing
    // added.
    EXPECT_EQ(overlay_button_text("\xee\x80\x80", "Play"), "\xee\x80\x80  Play");
    const FontSpec font{FontFamily::Medium, 12.5f};
    EXPECT_FLOAT_EQ(overlay_button_width(p, "\xee\x80\x80", std::nullopt), p.text_size(font, "\xee\x80\x80").x + 18.0f);
}

TEST(SmallPainters, SelectedFillsFollowTheTheme) {
    for (const ThemePalette& palette : theme_palettes()) {
        const Rgba fill = selected_button_fill(palette);
        if (!palette.dark) {
            // A light theme's fill is opaque, 13 % accent over white: 221.85 is 87 % of 255. An
            // accent red of 100 gives 13 + 221.85 = 234.85, rounded to 235.
            EXPECT_EQ(fill.r, std::uint8_t(std::lround(palette[kAccent].r * 0.13 + 221.85))) << palette.name;
            EXPECT_EQ(fill.a, 255);
        }
    }
}

TEST(SmallPainters, ScaleButtonsShareTheCornerCell) {
    // The slot is the step from one button to the next, and the button is 3 narrower to leave a
    // gap: 11 in a slot of 14, 19 in one of 22. The second button sits on the middle of the cell,
    // so the first starts one slot to its left.
    struct Case {
        float width, slot;
    } cases[] = {{50.0f, 14.0f}, {100.0f, 22.0f}};
    for (const Case& c : cases) {
        const auto rects = scale_button_rects(Rect{{0, 0}, {c.width, 28}});
        EXPECT_FLOAT_EQ(rects[0].width(), c.slot - 3.0f);
        EXPECT_FLOAT_EQ(rects[1].min.x - rects[0].min.x, c.slot);
        EXPECT_FLOAT_EQ(rects[1].center().x, c.width / 2.0f);
        EXPECT_FLOAT_EQ(rects[0].height(), 18.0f);
    }
}

TEST(SmallPainters, LabelBoxesPickTheirTextByLuma) {
    // The bright yellow fill takes dark text, while the blue and the green take white.
    struct Case {
        series::Color fill;
        Rgba text;
    } cases[] = {
        {0xFFEB3BFF, kDarkText}, {0x2962FFFF, Rgba{255, 255, 255, 255}}, {0x089981FF, Rgba{255, 255, 255, 255}}};
    for (const Case& c : cases) {
        RecordingPainter p;
        paint_label_box(p, Rect{{0, 0}, {60, 18}}, "1.00", color_from_rgba_word(c.fill), FontSpec{});
        ASSERT_EQ(p.of_kind(Kind::Text).size(), 1u);
        EXPECT_EQ(p.of_kind(Kind::Text)[0]->colour, c.text);
        EXPECT_FLOAT_EQ(p.of_kind(Kind::RectFilled)[0]->rounding, 3.0f);
    }
}

TEST(SmallPainters, StyledSegmentsDashAndDotFromTheirFirstEnd) {
    RecordingPainter dashed;
    // Three dashes cover the 25 points, and the last ends at the segment's own end, not beyond it.
    paint_dashed_segment(dashed, 0, 25, 5, 1.0f, Rgba{}, LineStyle::Dashed);
    ASSERT_EQ(dashed.of_kind(Kind::Line).size(), 3u);
    EXPECT_FLOAT_EQ(dashed.shapes()[2].points[1].x, 25.0f);
    RecordingPainter back;
    // Painted from right to left, the first dash runs from 25 to 19. The pattern starts at the end
    // given first, so swapping the ends moves the dashes.
    paint_dashed_segment(back, 25, 0, 5, 1.0f, Rgba{}, LineStyle::Dashed);
    EXPECT_FLOAT_EQ(back.shapes()[0].points[1].x, 19.0f);
    RecordingPainter dotted;
    paint_dashed_vertical(dotted, 3, 0, 8, 2.0f, Rgba{}, LineStyle::Dotted);
    ASSERT_EQ(dotted.of_kind(Kind::CircleFilled).size(), 2u);  // at 0 and 4, not at 8
    EXPECT_FLOAT_EQ(dotted.shapes()[0].rect.width(), 2.4f);
}

TEST(SmallPainters, MeshPrimitivesSkipEmptyAndSplitAtCrossings) {
    Mesh m;
    // A rectangle of no width and one with alpha 0 add nothing to the mesh. One half a point wide
    // still gets its two triangles, six indices.
    mesh_fill_rect(m, 1, 0, 1, 5, Rgba{1, 1, 1, 255});
    mesh_fill_rect(m, 0, 0, 1, 5, Rgba{0, 0, 0, 0});
    EXPECT_TRUE(m.empty());
    mesh_fill_rect(m, 0, 0, 0.5f, 5, Rgba{1, 1, 1, 255});
    EXPECT_EQ(m.indices.size(), 6u);
    m.clear();
    // The edge falls from 10 at x = 0 to -10 at x = 10 and meets the base 0 at x = 5. The area
    // becomes two triangles that share this point, vertices 0 to 2 on its left and 3 to 5 on its
    // right; a single quad would cross itself.
    paint_split_at_crossing(m, 0, 10, 0, 10, -10, 0, Rgba{1, 1, 1, 255});
    ASSERT_EQ(m.vertices.size(), 6u);
    EXPECT_EQ(m.vertices[1].pos, (Vec2{5, 0}));
    EXPECT_EQ(m.vertices[2].pos, (Vec2{0, 0}));
    EXPECT_EQ(m.vertices[5].pos, (Vec2{10, 0}));
    m.clear();
    // One point spans no width, so there is no area to fill and the mesh must stay empty.
    const Vec2 one[1] = {{0, 0}};
    mesh_fill_area_gradient(m, one, 10, Rgba{}, Rgba{}, 0);
    EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

TEST(TextGalley, LinesGoOneUnderTheOtherInTheGalleysColour) {
    const std::string lines[] = {"Buy zone", "", "below 101"};
    const Rgba colour{10, 20, 30, 255};
    const FontSpec font{FontFamily::Proportional, 13.5f};
    RecordingPainter painter;
    paint_text_galley(painter, {40.0f, 60.0f}, {lines, font, colour});
    const auto texts = painter.of_kind(RecordingPainter::Kind::Text);
    // The empty middle line still counts as a text and keeps its height, which puts the third line
    // two line heights below the first.
    ASSERT_EQ(texts.size(), 3u);
    const float line_height = painter.text_size(font, "x").y;
    EXPECT_EQ(texts[0]->rect.min, (Vec2{40.0f, 60.0f}));
    EXPECT_FLOAT_EQ(texts[2]->rect.min.y, 60.0f + 2.0f * line_height);
    EXPECT_EQ(texts[2]->text, "below 101");
    for (const auto* t : texts) EXPECT_EQ(t->colour, colour);

    // When no line has text the whole galley is skipped, unlike a blank line between others.
    const std::string blank[] = {"", ""};
    RecordingPainter none;
    paint_text_galley(none, {0.0f, 0.0f}, {blank, font, colour});
    EXPECT_TRUE(none.shapes().empty());
}

}  // namespace
}  // namespace orv::app
