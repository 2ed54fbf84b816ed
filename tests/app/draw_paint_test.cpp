// What the drawing painter shows: colours and stroke from the style, the
// bodies of the line, channel, Fibonacci, shape, text and range tools, the
// caption and the handles.
#include "app/chart/draw/paint.hpp"
#include "draw_test_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using namespace draw_test;
using Kind = RecordingPainter::Kind;

// painter records shapes instead of drawing them, and each paint starts an empty recording. Shapes
// therefore have to be fetched again after every paint, and their order in the recording is the
// order of painting.
struct DrawPaintTest : DrawFixture {};

TEST_F(DrawPaintTest, StrokeColourAndWidthFromTheStyle) {
    // Recorded colours are multiplied by their opacity. 0x4D is 77, so 41, 98, 255 become 41 * 77
    // / 255 = 12, then 30 and 77. Opacity 0 still records a line, with all channels zero. Emphasis
    // adds half a pixel to the width of 2.
    struct Case {
        std::uint32_t colour;
        bool emphasised;
        Rgba want;
        float width;
    } cases[] = {
        {0x2962FF4D, false, {12, 30, 77, 77}, 2.0f},
        {0x2962FF00, false, {0, 0, 0, 0}, 2.0f},
        {0x2962FFFF, true, {41, 98, 255, 255}, 2.5f},
    };
    for (const Case& c : cases) {
        Drawing d = drawing_of(DrawTool::TrendLine, {at(100, 100), at(200, 200)});
        d.style.color = c.colour;
        paint(d, c.emphasised);
        const auto lines = painter.of_kind(Kind::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->colour, c.want);
        EXPECT_FLOAT_EQ(lines[0]->width, c.width);
    }
}

TEST_F(DrawPaintTest, HiddenDrawingsPaintNothingEvenSelected) {
    Drawing d = drawing_of(DrawTool::TrendLine, {at(100, 100), at(200, 200)});
    d.hidden = true;
    paint(d, true);
    // Emphasis brings handles with it, so an empty recording shows that hidden stops those too,
    // not just the line.
    EXPECT_TRUE(painter.shapes().empty());
}

TEST_F(DrawPaintTest, CaptionsSitAboveTheFirstAnchorOrAtThePaneEdge) {
    Drawing line = drawing_of(DrawTool::TrendLine, {at(100, 100), at(200, 200)});
    line.text = "breakout";
    paint(line);
    const auto* t = text_shape("breakout");
    ASSERT_NE(t, nullptr);
    // A caption is set at nine tenths of the style's text size of 14, that is 12.6.
    EXPECT_FLOAT_EQ(t->font.size, 0.9f * 14.0f);
    EXPECT_EQ(t->font.family, FontFamily::Medium);
    EXPECT_FLOAT_EQ(t->rect.min.x, 100.0f);
    EXPECT_FLOAT_EQ(t->rect.max.y, 96.0f);  // its bottom 4 px above the anchor

    Drawing level = drawing_of(DrawTool::HorizontalLine, {at(100, 100)});
    level.text = "support";
    level.style.labels = false;
    paint(level);
    t = text_shape("support");
    ASSERT_NE(t, nullptr);
    // A horizontal line spans the pane, so its caption goes to the right end instead of the
    // anchor's x: it ends 6 px before the edge at 800 and 3 px above the line at y = 100.
    EXPECT_FLOAT_EQ(t->rect.max.x, 794.0f);
    EXPECT_FLOAT_EQ(t->rect.max.y, 97.0f);

    // These tools handle their text themselves, so the general caption must not repeat it. At most
    // one is asked for, not exactly one, because a tool may show no such text at all.
    for (DrawTool own : {DrawTool::Rectangle, DrawTool::Text, DrawTool::Note, DrawTool::Table}) {
        Drawing d = drawing_of(own, {at(100, 100), at(200, 200)});
        d.text = "mine";
        paint(d);
        const auto shown = texts();
        EXPECT_LE(std::count(shown.begin(), shown.end(), "mine"), 1) << draw_tool_name(own);
    }
}

TEST_F(DrawPaintTest, ASelectedHorizontalLineShowsOneHandleInThePaneMiddle) {
    paint(drawing_of(DrawTool::HorizontalLine, {at(100, 100)}), true);
    const auto fills = painter.of_kind(Kind::CircleFilled);
    const auto rings = painter.of_kind(Kind::CircleStroke);
    ASSERT_EQ(rings.size(), 1u);
    // The handle is at x = 400, half the pane's width, though the anchor is at x = 100. It stays
    // in reach when the anchor is scrolled away.
    EXPECT_EQ(rings[0]->rect.center(), (Vec2{400, 100}));
    EXPECT_FLOAT_EQ(rings[0]->width, 1.5f);
    EXPECT_EQ(rings[0]->colour, kBlue);
    ASSERT_FALSE(fills.empty());
    // The last filled circle is the one checked, since others may be painted beneath it. It is a
    // disc of radius 5 in the background colour, with the blue ring around it.
    EXPECT_EQ(fills.back()->colour, kBackground);
    EXPECT_FLOAT_EQ(fills.back()->rect.width(), 10.0f);
}

// Extended lines end 10 px outside the pane, so their cut ends do not show. The ray rises at 45
// degrees from (100, 200): reaching x = 810 takes 710 px, which gives y = 200 - 710 = -510.
// Vertical and cross lines end exactly at the pane's edges. Lines are compared in painting order,
// so a cross must paint its upright line first.
TEST_F(DrawPaintTest, LineBodies) {
    struct Case {
        DrawTool tool;
        std::vector<Anchor> pts;
        std::vector<std::pair<Vec2, Vec2>> lines;
    } cases[] = {
        {DrawTool::TrendLine, {at(100, 100), at(200, 200)}, {{{100, 100}, {200, 200}}}},
        {DrawTool::ExtendedLine, {at(100, 100), at(200, 200)}, {{{-10, -10}, {810, 810}}}},
        {DrawTool::Ray, {at(100, 200), at(150, 150)}, {{{100, 200}, {810, -510}}}},
        {DrawTool::VerticalLine, {at(100, 100)}, {{{100, 0}, {100, 400}}}},
        {DrawTool::CrossLine, {at(100, 100)}, {{{100, 0}, {100, 400}}, {{0, 100}, {800, 100}}}},
        // A measure with two anchors falls back to its leg.
        {DrawTool::Measure, {at(100, 100), at(200, 200)}, {{{100, 100}, {200, 200}}}},
    };
    for (const Case& c : cases) {
        Drawing d = drawing_of(c.tool, {});
        d.pts = c.pts;
        paint(d);
        const auto lines = painter.of_kind(Kind::Line);
        ASSERT_EQ(lines.size(), c.lines.size()) << draw_tool_name(c.tool);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Cutting at the margin is float arithmetic, so the ends are compared with a small
            // slack rather than exactly.
            EXPECT_NEAR(lines[i]->points[0].x, c.lines[i].first.x, 1e-3f);
            EXPECT_NEAR(lines[i]->points[0].y, c.lines[i].first.y, 1e-3f);
            EXPECT_NEAR(lines[i]->points[1].x, c.lines[i].second.x, 1e-3f);
            EXPECT_NEAR(lines[i]->points[1].y, c.lines[i].second.y, 1e-3f);
        }
    }
}

TEST_F(DrawPaintTest, ArrowHeadAndHorizontalPricePill) {
    paint(drawing_of(DrawTool::Arrow, {at(100, 100), at(200, 100)}));
    const auto heads = painter.of_kind(Kind::ConvexFilled);
    ASSERT_EQ(heads.size(), 1u);
    // The tip is the second anchor. The two back corners lie 12 px behind it along the line and 6
    // px to either side.
    EXPECT_EQ(heads[0]->points[0], (Vec2{200, 100}));
    EXPECT_EQ(heads[0]->points[1], (Vec2{188, 106}));
    EXPECT_EQ(heads[0]->points[2], (Vec2{188, 94}));

    paint(drawing_of(DrawTool::HorizontalLine, {at(100, 100)}));
    const auto* pill_text = text_shape("300.00");
    ASSERT_NE(pill_text, nullptr);
    EXPECT_EQ(pill_text->colour, (Rgba{255, 255, 255, 255}));
    const auto boxes = painter.of_kind(Kind::RectFilled);
    ASSERT_EQ(boxes.size(), 1u);
    // The pill ends 4 px before the pane's right edge and its bottom is 2 px above the line at y =
    // 100.
    EXPECT_EQ(boxes[0]->rect.max, (Vec2{796, 98}));
    EXPECT_EQ(boxes[0]->colour, kBlue);
}

TEST_F(DrawPaintTest, TrendAngleReadsItsDegrees) {
    Drawing d = drawing_of(DrawTool::TrendAngle, {at(100, 300), at(200, 200)});
    paint(d);
    // Screen y grows downwards, so the rise has to be turned round: going from y = 300 to 200 over
    // 100 px reads as plus 45 degrees.
    const auto* label = text_shape("45.0\u00b0");
    ASSERT_NE(label, nullptr);
    const auto boxes = painter.of_kind(Kind::RectFilled);
    ASSERT_EQ(boxes.size(), 1u);
    // The arc's radius is a quarter of the line's 141.4 px, limited to 32, so the box starts at
    // 100 + 32 + 5 = 137.
    EXPECT_EQ(boxes[0]->rect.min.x, 137.0f);  // r = 35.4 held to 32, + 5
    EXPECT_EQ(boxes[0]->rect.max.y, 300.0f);
    d.pts[1] = at(200, 300);
    paint(d);
    // A level line must read plain zero; a negative zero from the turned sign would print "-0.0"
    // and fail here.
    EXPECT_NE(text_shape("0.0\u00b0"), nullptr);
}

TEST_F(DrawPaintTest, ParallelChannelFillLinesAndDashedMiddle) {
    Drawing d = drawing_of(DrawTool::ParallelChannel, {at(100, 100), at(200, 80), at(100, 150)});
    d.style.fill = 0x2962FF33;
    paint(d);
    ASSERT_EQ(painter.of_kind(Kind::ConvexFilled).size(), 1u);
    const auto lines = painter.of_kind(Kind::Line);
    // Each dash is recorded as a line of its own, so the count has no fixed value. The two edges
    // come first and lines[2] is the first dash.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1]->points[0], (Vec2{100, 150}));
    EXPECT_FLOAT_EQ(lines[2]->width, 1.0f);  // the dashed middle line
    // The middle starts halfway between the two edges at x = 100: (100 + 150) / 2 = 125.
    EXPECT_FLOAT_EQ(lines[2]->points[0].y, 125.0f);
    // The middle line has 60% of the stroke's opacity: 0.6 * 255 = 153, and multiplying the colour
    // by it gives 25, 59, 153.
    EXPECT_EQ(lines[2]->colour, (Rgba{25, 59, 153, 153}));
}

TEST_F(DrawPaintTest, FibRetracementLevelsBandsAndLabels) {
    Drawing d = drawing_of(DrawTool::FibRetracement, {at(100, 300), at(200, 100)});
    paint(d);
    const auto t = texts();
    ASSERT_EQ(t.size(), 7u);  // levels above 1 are left out
    // Level 0 is at the second anchor and level 1 at the first, so the retracement runs back from
    // the end of the move. From 300 down to 100, level 0.618 is 300 - 0.618 * 200 = 176.40.
    EXPECT_EQ(t[0], "0 (300.00)");
    EXPECT_EQ(t[6], "1 (100.00)");
    EXPECT_EQ(t[4], "0.618 (176.40)");
    const auto* first = text_shape("0 (300.00)");
    EXPECT_FLOAT_EQ(first->rect.max.x, 96.0f);  // right edge 4 px left of the levels
    // Seven levels enclose six bands. Their opacity of 0x1F is low enough for the bars to show
    // through.
    EXPECT_EQ(painter.of_kind(Kind::RectFilled).size(), 6u);
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->colour.a, 0x1F);
}

TEST_F(DrawPaintTest, FibLabelsOfCloseLevelsNeverOverlap) {
    // Labels are left out when they would run into each other. Over 200 px the closest levels,
    // 0.118 apart, are 23.6 px from each other and all seven fit. Over 30 px that gap is 3.5 px
    // and three labels remain; over 2 px just one does.
    struct Case {
        float top, bottom;  // y of the two anchors
        std::size_t labels;
    } cases[] = {{100.0f, 300.0f, 7u}, {200.0f, 230.0f, 3u}, {200.0f, 202.0f, 1u}};
    for (const Case& c : cases) {
        Drawing d = drawing_of(DrawTool::FibRetracement, {at(100, c.bottom), at(200, c.top)});
        paint(d);
        const auto labels = painter.of_kind(Kind::Text);
        EXPECT_EQ(labels.size(), c.labels) << c.bottom - c.top;
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i]->rect.min.y < labels[j]->rect.max.y &&
                             labels[j]->rect.min.y < labels[i]->rect.max.y)
                    << labels[i]->text << " over " << labels[j]->text;
    }
}

TEST_F(DrawPaintTest, FibLabelsThatWouldLeaveThePaneStandRightOfTheBarsInstead) {
    // Four outcomes of the search for room. With the left end at 10 or -50 the labels do not fit
    // before it and go 4 px past the right end, to 204. With the right end at 790 there is no room
    // there either, so they start inside, 4 px after the left end, at 14. When that end is itself
    // off the pane, the column is held at x = 3.
    struct Case {
        float left, right;  // x of the levels' start and end
        float label_min;    // where the first label then starts
    } cases[] = {{10.0f, 200.0f, 204.0f}, {-50.0f, 200.0f, 204.0f}, {10.0f, 790.0f, 14.0f}, {-50.0f, 790.0f, 3.0f}};
    for (const Case& c : cases) {
        Drawing d = drawing_of(DrawTool::FibRetracement, {at(c.left, 300), at(c.right, 100)});
        paint(d);
        const auto* first = text_shape("0 (300.00)");
        ASSERT_NE(first, nullptr) << c.left;
        EXPECT_FLOAT_EQ(first->rect.min.x, c.label_min) << c.left << ".." << c.right;
        for (const auto* t : painter.of_kind(Kind::Text)) {
            EXPECT_GE(t->rect.min.x, 0.0f) << t->text;
            // The place is chosen for the whole set and not label by label; otherwise short labels
            // could stay left while longer ones moved.
            EXPECT_FLOAT_EQ(t->rect.min.x, c.label_min) << t->text << ": the labels stand in one column";
        }
    }
}

TEST_F(DrawPaintTest, ShapesAndText) {
    Drawing rect = drawing_of(DrawTool::Rectangle, {at(100, 100), at(200, 200)});
    rect.text = "zone";
    paint(rect);
    EXPECT_TRUE(painter.of_kind(Kind::RectFilled).empty());  // a transparent fill paints nothing
    // The border is one polyline, so looking for Kind::Line would not find it.
    EXPECT_EQ(painter.of_kind(Kind::Polyline).size(), 1u);
    ASSERT_NE(text_shape("zone"), nullptr);
    EXPECT_FLOAT_EQ(text_shape("zone")->rect.max.y, 96.0f);

    paint(drawing_of(DrawTool::Text, {at(100, 100)}));
    ASSERT_NE(text_shape("Text"), nullptr);  // an empty text shows "Text"
    EXPECT_EQ(text_shape("Text")->rect.min.x, 100.0f);

    Drawing up = drawing_of(DrawTool::ArrowUp, {at(100, 100)});
    up.text = "buy";
    paint(up);
    ASSERT_NE(text_shape("buy"), nullptr);
    // The caption of an up arrow goes below the mark, centred 26 px under the anchor, so that it
    // does not cover what the arrow points at.
    EXPECT_FLOAT_EQ(text_shape("buy")->rect.center().y, 126.0f);
}

TEST_F(DrawPaintTest, PriceRangeLabels) {
    // The percentage is taken from the start price and the sign sets the box colour, blue for a
    // rise and red for a fall. With a start of 0 the division is skipped and a dash stands in its
    // place.
    struct Case {
        double from, to;
        std::string text;
        Rgba box;
    } cases[] = {
        {100, 105, "5.00 (+5.00%)", {41, 98, 255, 255}},
        {100, 95, "-5.00 (-5.00%)", {242, 54, 69, 255}},
        // A change from 0 has no percentage.
        {0, 5, "5.00 (\u2014)", {41, 98, 255, 255}},
    };
    for (const Case& c : cases) {
        Drawing d = drawing_of(DrawTool::PriceRange, {{10 * kMinute, c.from}, {20 * kMinute, c.to}});
        paint(d);
        ASSERT_NE(text_shape(c.text), nullptr) << c.text;
        const auto boxes = painter.of_kind(Kind::RectFilled);
        // The label's box is painted last, after any other filled rectangle of the range.
        EXPECT_EQ(boxes.back()->colour, c.box);
    }
    // The anchors run backwards, from bar 22 to bar 10. The bar count keeps the minus sign while
    // the duration is shown without it.
    Drawing dates = drawing_of(DrawTool::DateRange, {at(220, 100), at(100, 120)});
    paint(dates);
    EXPECT_NE(text_shape("-12 bars, 12m"), nullptr);
}

TEST_F(DrawPaintTest, ARangeLabelWiderThanThreeHundredPointsWraps) {
    // The move to 1e30 prints dozens of digits, and its percentage even more, which forces the
    // line break.
    paint(drawing_of(DrawTool::DatePriceRange, {{10 * kMinute, 1.0}, {20 * kMinute, 1e30}}));
    const auto lines = painter.of_kind(Kind::Text);
    ASSERT_EQ(lines.size(), 3u);  // the price and its percent on two lines, then the bars
    for (const auto* t : lines) EXPECT_LE(t->rect.width(), 300.0f) << t->text;
    EXPECT_EQ(lines[2]->text, "10 bars, 10m");
    // The second line starts exactly where the first ends, so the wrapped lines are stacked
    // without overlap.
    EXPECT_FLOAT_EQ(lines[1]->rect.min.y, lines[0]->rect.max.y);
}

TEST_F(DrawPaintTest, LongPositionZonesAndLabels) {
    // The anchors are entry, target and stop. From 200 the target is +10, or 5%, and the stop -5,
    // or -2.5%. The ratio is the reward divided by the risk, 10 / 5 = 2.
    Drawing d = drawing_of(DrawTool::LongPosition, {{10 * kMinute, 200}, {30 * kMinute, 210}, {30 * kMinute, 195}});
    paint(d);
    EXPECT_NE(text_shape("Target: 210.00 (+5.00%)"), nullptr);
    EXPECT_NE(text_shape("Stop: 195.00 (-2.50%)"), nullptr);
    EXPECT_NE(text_shape("Risk/reward ratio: 2.00"), nullptr);
}

TEST_F(DrawPaintTest, ThePositionsRatioStaysInsideThePane) {
    // The ratio stands right of the box when there is room, as with 500 px left after x = 300. A
    // box ending at 790 leaves 10 px, one spanning the pane leaves none on either side, and one
    // reaching to 900 passes the edge itself. The last three must move the text elsewhere.
    struct Case {
        float left, right;  // x of the box
        bool right_of_box;
    } cases[] = {{100.0f, 300.0f, true}, {600.0f, 790.0f, false}, {10.0f, 790.0f, false}, {700.0f, 900.0f, false}};
    for (const Case& c : cases) {
        // Target and stop are both 50 away from the entry, so the ratio is 1.00 in every case and
        // the text to look for stays the same.
        paint(drawing_of(DrawTool::LongPosition, {at(c.left, 200), at(c.right, 150), at(c.right, 250)}));
        const auto* rr = text_shape("Risk/reward ratio: 1.00");
        ASSERT_NE(rr, nullptr) << c.left;
        // The target and stop labels are checked too, not just the ratio.
        for (const auto* t : painter.of_kind(Kind::Text)) {
            EXPECT_GE(t->rect.min.x, mapping.rect.min.x) << c.left << " " << t->text;
            EXPECT_LE(t->rect.max.x, mapping.rect.max.x) << c.left << " " << t->text;
        }
        EXPECT_EQ(rr->rect.min.x > c.right, c.right_of_box) << c.left;
    }
}

TEST_F(DrawPaintTest, ADrawingBeingStartedShowsItsLegsSoFar) {
    // Three points placed so far give two legs between them and one handle ring each, without
    // waiting for the rest of the wave.
    paint(drawing_of(DrawTool::ElliottImpulseWave, {at(100, 100), at(150, 50), at(200, 80)}), true);
    EXPECT_EQ(painter.of_kind(Kind::Line).size(), 2u);
    EXPECT_EQ(painter.of_kind(Kind::CircleStroke).size(), 3u);
}

}  // namespace
}  // namespace orv::app
