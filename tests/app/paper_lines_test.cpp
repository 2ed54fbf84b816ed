/*
 * Turns a paper account into chart price lines with paper_marks_for, then draws such lines in a
 * headless frame and works them with a pointer. The first two tests check label, price, colour and
 * actions for given orders and positions. The fixture tests start from hand-written marks instead,
 * so geometry, clicks and drags are checked apart from the account. Controls report by appending
 * PaneAction values to a shared list, which the tests read after the frames have run.
 */
#include "app/chart/view/frame.hpp"
#include "app/chart/ui/pane.hpp"
#include "app/chart/ui/price_lines.hpp"
#include "app/paper/paper_ops.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

// Only the symbol id is set, because that is what decides which of the account's orders and
// positions belong on the chart. Replay stays unset, which the marks need in order to appear.
Chart paper_lines_chart(std::string symbol) {
    Chart c;
    c.symbol.id = std::move(symbol);
    return c;
}

struct MarkCase {
    const char* name;
    engine::PaperOrder order;
    const char* label;
    double price;
};

TEST(PaperMarks, LabelsAndPrices) {
    // The kind decides which of its prices the line stands at. A stop limit with stop 105 and
    // limit 106 sits at 105 until armed, then at 106. The sell trailing stop with offset 2 and
    // best 103 sits at 103 - 2 = 101. Reduce-only changes just the label, to TP for a limit and SL
    // for a stop.
    const MarkCase cases[] = {
        {"armed stop limit at its limit",
         {.id = 1, .symbol = "S:X", .buy = true, .qty = 5, .kind = engine::Kind::stop_limit(105, 106, true)},
         "Stop limit buy 5",
         106},
        {"unarmed stop limit at its stop",
         {.id = 2, .symbol = "S:X", .buy = true, .qty = 5, .kind = engine::Kind::stop_limit(105, 106)},
         "Stop limit buy 5",
         105},
        {"sell trailing at best minus offset",
         {.id = 3, .symbol = "S:X", .buy = false, .qty = 1, .kind = engine::Kind::trailing(2, 103)},
         "Trailing stop sell 1",
         101},
        {"reduce-only limit is TP",
         {.id = 4, .symbol = "S:X", .buy = false, .qty = 10, .kind = engine::Kind::limit_at(110), .reduce_only = true},
         "TP sell 10",
         110},
        {"reduce-only stop is SL",
         {.id = 5, .symbol = "S:X", .buy = false, .qty = 10, .kind = engine::Kind::stop_at(95), .reduce_only = true},
         "SL sell 10",
         95},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh account for each case keeps the case's order the only one that can be drawn. The
        // market order and the order on another symbol are there to be filtered out, so the size
        // check of 1 proves both exclusions.
        engine::Account a = engine::new_paper_account("A", 1000);
        a.orders.push_back(c.order);
        a.orders.push_back({.id = 9, .symbol = "S:X", .kind = engine::Kind::market()});  // never drawn
        a.orders.push_back({.id = 8, .symbol = "S:OTHER", .kind = engine::Kind::limit_at(1)});
        // No last price is passed: an order's line depends on the order alone, unlike a position's
        // result.
        const auto marks = paper_marks_for(a, paper_lines_chart("S:X"), std::nullopt);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].label, c.label);
        EXPECT_DOUBLE_EQ(marks[0].price, c.price);
        EXPECT_EQ(marks[0].id, c.order.id);
        EXPECT_EQ(marks[0].stroke, PriceLineStroke::ShortDashed);
        EXPECT_EQ(marks[0].colour, c.order.buy ? kUp : kDown);
        EXPECT_EQ(marks[0].close, (PaneAction{PaneActionKind::CancelPaperOrder, c.order.id}));
        EXPECT_EQ(marks[0].drop, PaneActionKind::MovePaperOrder);
        EXPECT_FALSE(marks[0].on_percent_scale);
    }
}

TEST(PaperMarks, PositionFirstWithItsResult) {
    engine::Account a = engine::new_paper_account("A", 1000);
    a.orders.push_back({.id = 1, .symbol = "S:X", .buy = false, .qty = 1, .kind = engine::Kind::limit_at(200)});
    a.positions.push_back({.symbol = "S:X", .qty = 10, .avg = 187.25});
    // The order was added before the position, yet the position's mark has to come first. Its
    // result is (188.5 - 187.25) * 10 = 12.50.
    auto marks = paper_marks_for(a, paper_lines_chart("S:X"), 188.5);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].label, "Long 10  +12.50");
    EXPECT_EQ(marks[0].close, (PaneAction{PaneActionKind::ClosePaperPosition, 0}));
    EXPECT_FALSE(marks[0].drop) << "a position does not drag";
    EXPECT_EQ(marks[0].stroke, PriceLineStroke::Solid);
    EXPECT_EQ(marks[0].colour, kUp);
    EXPECT_DOUBLE_EQ(marks[0].price, 187.25);
    // Without a last price the position is still drawn, with a result of 0.00.
    marks = paper_marks_for(a, paper_lines_chart("S:X"), std::nullopt);
    EXPECT_EQ(marks[0].label, "Long 10  0.00");
    // A negative quantity is a short: the label shows its size without the sign, and the result is
    // (104 - 100) * -2.5 = -10. The label's minus is the character U+2212, so an ASCII hyphen
    // would not match.
    a.positions[0] = {.symbol = "S:X", .qty = -2.5, .avg = 100};
    marks = paper_marks_for(a, paper_lines_chart("S:X"), 104);
    EXPECT_EQ(marks[0].label, "Short 2.5  \u221210.00");
    EXPECT_EQ(marks[0].colour, kDown);
    // A replaying chart shows none.
    Chart replaying = paper_lines_chart("S:X");
    // An engaged but default replay is enough to hide the marks, though the account still holds
    // both the order and the position.
    replaying.replay.emplace();
    EXPECT_TRUE(paper_marks_for(a, replaying, 104).empty());
}

struct PaperLinesFrame : ::testing::Test {
    test::HeadlessFrame frames{{800, 600}, test::HeadlessFrame::Fonts::Stub};
    RecordingPainter painter;
    PaneLayout main;
    // The tests index these: marks[0] is a position, with a close action but no drop, and marks[1]
    // is order 7, which can also be dragged.
    std::vector<PriceLine> marks = {{.price = 100,
                                     .colour = kUp,
                                     .label = "Long 1  0.00",
                                     .close = {PaneActionKind::ClosePaperPosition, 0},
                                     .on_percent_scale = false},
                                    {.id = 7,
                                     .price = 90,
                                     .colour = kUp,
                                     .stroke = PriceLineStroke::ShortDashed,
                                     .label = "Limit buy 1",
                                     .close = {PaneActionKind::CancelPaperOrder, 7},
                                     .drop = PaneActionKind::MovePaperOrder,
                                     .on_percent_scale = false}};
    PriceLineDrag drag;
    std::vector<PaneAction> actions;
    PaperLinesFrame() {
        main.rect = {{0, 0}, {700, 500}};
        // 100 price units over 500 pixels give 5 pixels a unit, with y growing downwards: y = (150
        // - price) * 5, so 100 lies at 250.
        main.scale = ScaleWindow{.lo = 50, .hi = 150, .top = 0, .bottom = 500};
    }
    // The controls run before the painting, so the lines are painted with the drag state of the
    // same frame. The painter is emptied each time but the actions are not; they pile up until a
    // test clears them.
    void draw() {
        painter.clear();
        frames.frame([&] {
            (void)price_line_controls(painter, main, marks, drag, 0.25, 1, actions);
            paint_price_lines(painter, ThemePalette{}, main, marks, drag);
        });
    }
};

TEST_F(PaperLinesFrame, CloseButtonsCancelAndClose) {
    draw();
    const auto order = price_line_geometry(painter, main, marks[1], drag);
    ASSERT_TRUE(order);
    EXPECT_NEAR(order->y, 300, 1e-3);  // 90 on a 50..150 scale 500 high
    testing_util::click_at(frames, order->close.center(), [&] { draw(); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::CancelPaperOrder);
    EXPECT_EQ(actions[0].arg, 7u);
    actions.clear();
    const auto position = price_line_geometry(painter, main, marks[0], drag);
    ASSERT_TRUE(position);
    testing_util::click_at(frames, position->close.center(), [&] { draw(); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::ClosePaperPosition);
}

TEST_F(PaperLinesFrame, DraggingAnOrderLandsOnTheTick) {
    draw();
    const auto order = price_line_geometry(painter, main, marks[1], drag);
    ASSERT_TRUE(order);
    const Vec2 start = order->pill.center();
    // The pointer rests on the pill for a frame before the button goes down, and each later change
    // of input also gets a frame of its own.
    frames.pointer_at(start);
    draw();
    frames.button(0, true);
    draw();
    // The height 254 reads as 150 - 254 / 5 = 99.2, and the nearest multiple of the 0.25 passed in
    // draw() is 99.25.
    frames.pointer_at({start.x, 254.0f});  // 99.2
    draw();
    draw();
    frames.button(0, false);
    draw();
    // One action after two held frames and the release: the move is reported once for the whole
    // drag, not once a frame.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::MovePaperOrder);
    EXPECT_EQ(actions[0].arg, 7u);
    EXPECT_DOUBLE_EQ(actions[0].value, 99.25);
    EXPECT_FALSE(drag);
}

TEST_F(PaperLinesFrame, APercentScaleShowsOnlyTheLinesThatAskForIt) {
    main.percent = true;
    main.percent_base = 100;
    EXPECT_FALSE(price_line_geometry(painter, main, marks[0], drag));
    EXPECT_FALSE(price_line_geometry(painter, main, marks[1], drag));
    // This line leaves on_percent_scale at its default, while both fixture marks turn it off. With
    // no label or close action it gets a position but an empty pill.
    const PriceLine level{.price = 90, .colour = kUp, .stroke = PriceLineStroke::Dashed, .axis_badge = true};
    const auto bare = price_line_geometry(painter, main, level, drag);
    ASSERT_TRUE(bare);
    EXPECT_NEAR(bare->y, 300, 1e-3);
    EXPECT_EQ(bare->pill, Rect{}) << "a bare line has no pill";
}

TEST_F(PaperLinesFrame, AnOrderOutsideTheRangeHasNoControls) {
    marks[1].price = 200;
    EXPECT_FALSE(price_line_geometry(painter, main, marks[1], drag));
}

TEST_F(PaperLinesFrame, APillUnderALegendRowMovesRightOfIt) {
    // The legend's rows at the top left; the order at 140 lies at y 50, under the second row.
    const std::vector<Rect> legend = {{{4, 4}, {260, 24}}, {{4, 40}, {180, 60}}};
    marks[1].price = 140;
    // The mark at 100 lies at y 250, well below both legend rows, so it keeps the usual inset of 8
    // pixels.
    const auto free = price_line_geometry(painter, main, marks[0], drag, legend);
    ASSERT_TRUE(free);
    EXPECT_EQ(free->pill.min.x, main.rect.min.x + 8.0f) << "a pill clear of the legend stays at the left";
    const auto moved = price_line_geometry(painter, main, marks[1], drag, legend);
    ASSERT_TRUE(moved);
    for (const Rect& row : legend)
        for (const Rect& r : {moved->pill, moved->close}) {
            // The comparisons are strict, so a pill that merely touches a row's edge does not
            // count as overlapping.
            const bool overlaps =
                r.min.x < row.max.x && r.max.x > row.min.x && r.min.y < row.max.y && r.max.y > row.min.y;
            EXPECT_FALSE(overlaps) << "pill under a legend row";
        }
    // The row in the way ends at x 180 and the other one at 260. A limit of 200 fails a pill that
    // clears the widest row instead of the one it meets.
    EXPECT_LT(moved->pill.min.x, 200.0f) << "it stays beside the row";
}

}  // namespace
}  // namespace orv::app
