// Styled strokes keep their dash pattern where the whole segment puts it,
// however the pane cuts the segment; label pills sit by their alignment.
#include "app/chart/draw/strokes.hpp"
#include "draw_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;
using draw_test::kBlue;

// Collects the x range of each painted line in paint order. The y is left out, as the segments
// measured with it are horizontal.
std::vector<std::pair<float, float>> dash_spans(const RecordingPainter& p) {
    std::vector<std::pair<float, float>> out;
    for (const auto* s : p.of_kind(Kind::Line)) out.push_back({s->points[0].x, s->points[1].x});
    return out;
}

// At width 1 a dash is 7 long and a gap 5, so the pattern repeats every 12. For the line from
// -1000, dash 83 starts at -1000 + 83 * 12 = -4. The pane therefore shows -4 to 3 first and not a
// fresh dash from 0, so dashes do not crawl as the chart pans.
TEST(DrawStrokes, DashesKeepTheirPhaseWhenClipped) {
    struct Case {
        Vec2 a, b;
        std::vector<std::pair<float, float>> want;
    } cases[] = {
        {{0, 0}, {30, 0}, {{0, 7}, {12, 19}, {24, 30}}},
        {{-1000, 0}, {50, 0}, {{-4, 3}, {8, 15}, {20, 27}, {32, 39}, {44, 50}}},
    };
    for (const Case& c : cases) {
        RecordingPainter p;
        stroke_styled_polyline(p, Rect{{0, -100}, {800, 100}}, c.a, c.b, {1.0f, kBlue}, series::LineStyle::Dashed);
        const auto got = dash_spans(p);
        // Stops here on a different count, since the loop below indexes both lists together.
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.want[i].first, 1e-3f);
            EXPECT_NEAR(got[i].second, c.want[i].second, 1e-3f);
        }
    }
}

TEST(DrawStrokes, DotsOutsideAndSolidLines) {
    RecordingPainter dots;
    stroke_styled_polyline(dots, Rect{{0, -100}, {800, 100}}, {0, 0}, {10, 0}, {2.0f, kBlue},
                           series::LineStyle::Dotted);
    const auto circles = dots.of_kind(Kind::CircleFilled);
    // Dots at 0, 4 and 8: the spacing is twice the width of 2.
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_NEAR(circles[2]->rect.center().x, 8.0f, 1e-4f);
    EXPECT_NEAR(circles[0]->rect.width(), 2.4f, 1e-4f);  // radius 0.6 x width

    RecordingPainter outside;
    stroke_styled_polyline(outside, Rect{{0, 0}, {100, 100}}, {200, 50}, {300, 50}, {1.0f, kBlue},
                           series::LineStyle::Dashed);
    EXPECT_TRUE(outside.shapes().empty());
    stroke_styled_polyline(outside, Rect{{0, 0}, {100, 100}}, {200, 50}, {300, 50}, {1.0f, kBlue},
                           series::LineStyle::Solid);
    // A solid line goes to the painter even when it lies outside, as it has no pattern to cut up;
    // only the dashed call above painted nothing.
    EXPECT_EQ(outside.of_kind(Kind::Line).size(), 1u);
    // A vertical dash within the stroke width outside the edge still shows.
    RecordingPainter edge;
    // The line is one pixel past the right edge, but a stroke of width 2 reaches one pixel to each
    // side.
    stroke_styled_polyline(edge, Rect{{0, 0}, {100, 100}}, {101, 10}, {101, 90}, {2.0f, kBlue},
                           series::LineStyle::Dashed);
    EXPECT_FALSE(edge.of_kind(Kind::Line).empty());
}

TEST(DrawStrokes, AnchoredLabelBoxes) {
    RecordingPainter p;
    const std::string text = "abcd";
    const Vec2 ts = p.text_size(kDrawPillFont, text);
    // The given point is the box's lower right corner. The text has 6 pixels of room at each side
    // and 3 above and below, hence 12 and 6 in all.
    const Rect box = paint_anchored_label(p, {100, 50}, kAlignRightBottom, text, kBlue, Rgba{0, 0, 0, 255});
    EXPECT_EQ(box.max, (Vec2{100, 50}));
    EXPECT_FLOAT_EQ(box.width(), ts.x + 12.0f);
    EXPECT_FLOAT_EQ(box.height(), ts.y + 6.0f);
    const auto texts = p.of_kind(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->rect.min, (Vec2{box.min.x + 6.0f, box.min.y + 3.0f}));
    // With this alignment the point is the middle of the top edge, so the box hangs below it.
    const Rect centred = paint_anchored_label(p, {100, 50}, kAlignCentreTop, text, kBlue, Rgba{});
    EXPECT_FLOAT_EQ(centred.center().x, 100.0f);
    EXPECT_FLOAT_EQ(centred.min.y, 50.0f);
}

TEST(DrawStrokes, FadedColoursAndLevelTexts) {
    // All four channels are scaled and rounded, not alpha alone: 41 * 0.7 = 28.7 gives 29, and 255
    // * 0.7 = 178.5 gives 179.
    EXPECT_EQ(fade_colour(kBlue, 0.7f), (Rgba{29, 69, 179, 179}));
    EXPECT_EQ(level_value_text(0.0), "0");
    EXPECT_EQ(level_value_text(0.236), "0.236");
    EXPECT_EQ(level_value_text(1.0), "1");
    EXPECT_EQ(level_value_text(4.236), "4.236");
    // A price that is not a number reads as a dash instead of a formatted NaN.
    EXPECT_EQ(drawing_price_text(NAN, 2), "\u2014");
}

}  // namespace
}  // namespace orv::app
