/*
 * Checks where a strategy's fills, trades and open position land on the chart, read from recorded
 * shapes. MarksFixture ties ten bars to a horizontal and a vertical mapping; its paint clears the
 * painter before calling paint_strategy_marks, so a test sees only the shapes of its last call.
 * The tests fill an engine::StrategyMarks, change the view or the area to keep clear through the
 * fixture, and compare the shapes with positions worked out from the mappings.
 */
#include "app/chart/view/mapping.hpp"
#include "app/chart/ui/strategy_marks.hpp"
#include "engine/strategy_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

// Ten bars, bar i at x = 100 + 10 i (spacing 10); prices 0..100 over y 500..0.
struct MarksFixture {
    std::vector<series::Bar> bars;
    // Bar 9 stands at x = 190 and the others go left from there, so bar 3 is at 190 - 6 * 10 =
    // 130.
    BarView view{9.0, 190.0f, 10.0f};
    // A price lies at y = 500 - 5 * price: 50 at 250, the bars' low of 40 at 300 and their high of
    // 60 at 200.
    ScaleWindow scale{0.0, 100.0, 0.0f, 500.0f, false};
    // Holds pointers to the two mappings above, so a change to view or scale shows at the next
    // paint. A copied fixture would still point into the one it was copied from.
    MarksView where{&view, &scale, {{0, 0}, {200, 500}}, 200.0f, 0, 9};
    MarkLabels stacks;
    RecordingPainter painter;

    MarksFixture() {
        // Open and close are 50, high 60 and low 40 in all ten bars. Labels are placed from the
        // high or low, triangles from the fill price, so the two can be checked apart.
        for (int i = 0; i < 10; ++i) bars.push_back(series::Bar{i * 1000, 50, 60, 40, 50, 1});
    }
    void paint(const engine::StrategyMarks& marks) {
        painter.clear();
        paint_strategy_marks(painter, marks, bars, where, stacks);
    }
};

engine::FillMark fill(std::uint64_t bar, double price, bool buy, std::string text = "L +1") {
    return engine::FillMark{std::move(text), bar, price, buy};
}

TEST(StrategyMarks, TrianglesPointAtTheFillPrice) {
    MarksFixture f;
    engine::StrategyMarks m;
    m.fill_marks = {fill(2, 50, true), fill(4, 60, false), fill(12, 50, true)};  // the last is past the bars
    f.paint(m);
    const auto triangles = f.painter.of_kind(Kind::ConvexFilled);
    ASSERT_EQ(triangles.size(), 2u);
    // The first point is the tip and lies exactly on the fill: bar 2 at x = 120, price 50 at y =
    // 250. The base is 7 away from it.
    EXPECT_EQ(triangles[0]->points[0], (Vec2{120, 250}));
    EXPECT_FLOAT_EQ(triangles[0]->points[1].y, 257.0f);  // a buy points up from below
    EXPECT_EQ(triangles[0]->colour, kMarkBuyColour);
    EXPECT_EQ(triangles[1]->points[0], (Vec2{140, 200}));
    EXPECT_FLOAT_EQ(triangles[1]->points[1].y, 193.0f);  // a sell points down from above
    EXPECT_EQ(triangles[1]->colour, kMarkSellColour);
}

TEST(StrategyMarks, LabelsStackPerBarAndSide) {
    MarksFixture f;
    engine::StrategyMarks m;
    m.fill_marks = {fill(3, 50, true, "A +1"), fill(3, 50, true, "B +1"), fill(3, 50, true, "C +1"),
                    fill(3, 50, false, "S -1")};
    f.paint(m);
    const auto boxes = f.painter.of_kind(Kind::RectFilled);
    ASSERT_EQ(boxes.size(), 4u);
    // A box is the text height plus 4, with 2 between boxes and 10 between the first box and the
    // bar. Buys stack downwards from the low at y = 300. The sell counts separately, so it takes
    // the first place above the high at y = 200 although three labels came before it.
    const float h = f.painter.text_size({FontFamily::Proportional, 10.5f}, "A +1").y + 4.0f;
    const float low_y = 500.0f - 40.0f * 5.0f, high_y = 500.0f - 60.0f * 5.0f;
    EXPECT_FLOAT_EQ(boxes[0]->rect.min.y, low_y + 10.0f);
    EXPECT_FLOAT_EQ(boxes[1]->rect.min.y, low_y + 10.0f + h + 2.0f);
    EXPECT_FLOAT_EQ(boxes[2]->rect.min.y, low_y + 10.0f + 2.0f * (h + 2.0f));
    EXPECT_FLOAT_EQ(boxes[3]->rect.max.y, high_y - 10.0f);  // the sell's own stack above the high
    EXPECT_FLOAT_EQ(boxes[0]->rect.center().x, 130.0f);

    // Bars 5 points apart: triangles, no labels.
    f.view.bar_spacing = 5.0f;
    f.paint(m);
    EXPECT_EQ(f.painter.of_kind(Kind::ConvexFilled).size(), 4u);
    EXPECT_TRUE(f.painter.of_kind(Kind::RectFilled).empty());
    EXPECT_TRUE(f.painter.of_kind(Kind::Text).empty());
}

TEST(StrategyMarks, ALabelUnderTheLegendIsLeftOut) {
    MarksFixture f;
    engine::StrategyMarks m;
    m.fill_marks = {fill(3, 50, false, "S -1"), fill(6, 50, false, "T -1")};
    // A legend row over bar 3's sell label, clear of bar 6's.
    const Rect row{{0.0f, 150.0f}, {145.0f, 190.0f}};
    // The span only refers to row, which must outlive the paint call. Bar 3's label is centred at
    // x = 130 and ends at y = 190, inside the row; bar 6's is centred at x = 160, to the right of
    // the row's edge at 145.
    f.where.keep_clear = std::span(&row, 1);
    f.paint(m);
    EXPECT_EQ(f.painter.of_kind(Kind::ConvexFilled).size(), 2u) << "the triangles stay";
    const auto boxes = f.painter.of_kind(Kind::RectFilled);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FLOAT_EQ(boxes[0]->rect.center().x, 160.0f);
}

TEST(StrategyMarks, TradesAndThePositionAreDashedLines) {
    struct Case {
        const char* name;
        std::uint8_t side;
        bool position_line;
        Rgba colour;
    };
    // The flat row needs no colour, because no position line is expected there to compare it with.
    const Case cases[] = {{"flat", engine::kPositionFlat, false, {}},
                          {"short", engine::kPositionShort, true, kMarkSellColour},
                          {"long", engine::kPositionLong, true, kMarkBuyColour}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarksFixture f;
        engine::StrategyMarks m;
        // One trade seen from before the first to after the last bar, one outside the view.
        m.trade_marks = {{0, 40, 20, 40, true}, {30, 40, 40, 50, false}};
        m.position_side = c.side;
        // Price 80 lies at y = 100 and the trade's 40 at y = 300, so the loop below can tell a
        // position dash by its height and a trade dash by its colour.
        m.position_price = 80;
        f.where.first = 2;
        f.where.last = 9;
        f.paint(m);
        std::size_t trade_dashes = 0, position_dashes = 0;
        for (const auto* l : f.painter.of_kind(Kind::Line)) {
            if (l->colour == kMarkTradeWon) {
                ++trade_dashes;
                EXPECT_FLOAT_EQ(l->points[0].y, 300.0f);
            } else if (l->points[0].y == 100.0f) {
                ++position_dashes;
                EXPECT_EQ(l->colour, c.colour);
            }
        }
        // A dash and its gap take 7 points, so 200 points hold 29 dashes, the last starting at
        // 196. The limit of 31 leaves a little room and still catches a line that runs on well
        // past the pane.
        EXPECT_GT(trade_dashes, 0u);
        // The trade line is cut to the pane: about 200 points of 4-on, 3-off dashes.
        EXPECT_LE(trade_dashes, 31u);
        EXPECT_EQ(position_dashes > 0, c.position_line);
        // The second trade is the lost one and starts at bar 30, beyond the view, so not one dash
        // in its colour may appear.
        EXPECT_FALSE(std::ranges::any_of(f.painter.of_kind(Kind::Line),
                                         [](const auto* l) { return l->colour == kMarkTradeLost; }));
    }
}

}  // namespace
}  // namespace orv::app
