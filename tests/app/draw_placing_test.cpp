// New drawings at the first click, and the per-tool rules of moving a
// drawing whole or by one handle.
#include "app/chart/draw/placing.hpp"
#include "app/chart/view/anchors.hpp"
#include "draw_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using namespace draw_test;

// Calls the placing functions directly on the shared test pane, without pointer input or frames.
// Bar i stands at i minutes and x = 10 i, and one price unit is one pixel, so expected anchors can
// be worked out by hand.
struct DrawPlacingTest : DrawFixture {};

TEST_F(DrawPlacingTest, InitialAnchorsPerTool) {
    struct Case {
        DrawTool tool;
        std::size_t anchors;
    } cases[] = {{DrawTool::TrendLine, 2},       {DrawTool::HorizontalLine, 1}, {DrawTool::Brush, 2},
                 {DrawTool::Polyline, 2},        {DrawTool::Signpost, 2},       {DrawTool::Text, 1},
                 {DrawTool::HeadAndShoulders, 2}};
    for (const Case& c : cases) {
        // Each anchor starts at the clicked point, so a two-point tool begins with no length.
        // Tools that take many points, such as the head and shoulders, also begin with just two.
        const Drawing d = initial_drawing_points(7, c.tool, 5 * kMinute, 100.0, DrawStyle{}, mapping, 20.0);
        EXPECT_EQ(d.pts.size(), c.anchors) << draw_tool_name(c.tool);
        EXPECT_EQ(d.id, 7u);
        for (const Anchor& a : d.pts) EXPECT_EQ(a, (Anchor{5 * kMinute, 100.0}));
        EXPECT_FALSE(d.table);
    }
    // The table is the one kind here that starts with cells: two rows of two, all empty.
    const Drawing table = initial_drawing_points(1, DrawTool::Table, 0, 1.0, DrawStyle{}, mapping, 20.0);
    ASSERT_TRUE(table.table);
    EXPECT_EQ(table.table->rows, (std::vector<std::vector<std::string>>{{"", ""}, {"", ""}}));
}

TEST_F(DrawPlacingTest, PositionsStartWithTargetAndStop) {
    struct Case {
        DrawTool tool;
        double price, span, target, stop;
    } cases[] = {
        {DrawTool::LongPosition, 100, 20, 103.2, 98.4},
        {DrawTool::ShortPosition, 100, 20, 96.8, 101.6},
        {DrawTool::LongPosition, 5000, 20, 5020, 4990},
    };
    // The stop lies half as far from the entry as the target, on the other side: 3.2 and 1.6 at
    // price 100, 20 and 10 at price 5000. A short position mirrors a long one. The end is the
    // start bar plus the span, so 10 + 20 gives bar 30.
    for (const Case& c : cases) {
        const Drawing d = initial_drawing_points(1, c.tool, 10 * kMinute, c.price, DrawStyle{}, mapping, c.span);
        ASSERT_EQ(d.pts.size(), 3u);
        EXPECT_NEAR(d.pts[1].p, c.target, 1e-9);
        EXPECT_NEAR(d.pts[2].p, c.stop, 1e-9);
        EXPECT_EQ(d.pts[1].t, 30 * kMinute);
        EXPECT_EQ(d.pts[2].t, 30 * kMinute);
    }
    // Three bars before the last bar: seventeen slots after it.
    const Drawing late = initial_drawing_points(1, DrawTool::LongPosition, 96 * kMinute, 100, DrawStyle{}, mapping, 20);
    // Bar 96 plus a span of 20 is slot 116. The last bar is 99, so the end time lies beyond the
    // data and is carried on at one minute a slot.
    EXPECT_EQ(late.pts[1].t, (99 + 17) * kMinute);
}

TEST_F(DrawPlacingTest, TheMagnetSnapsWithinThirtyPixels) {
    // y = 400 - price on this pane.
    struct Case {
        // The prices stand in the order open, high, low, close. The second bar is not a possible
        // candle: it puts high and low at equal distance from the pointer, with open and close 30
        // pixels away.
        std::optional<Bar> bar;
        float y;
        double want;
        const char* what;
    } cases[] = {
        {Bar{0, 100, 120, 90, 108, 1}, 302, 100, "the open 2 px away beats the close 10 px away"},
        {Bar{0, 130, 105, 95, 70, 1}, 300, 105, "high and low 5 px away: the high, earlier in the order"},
        {Bar{0, 100, 100, 100, 100, 1}, 330, 100, "exactly 30 px snaps"},
        {Bar{0, 100, 100, 100, 100, 1}, 331, 69, "31 px keeps the pointer's price"},
        {std::nullopt, 300, 100, "no bar under the pointer"},
    };
    // The second argument is the pointer's own price, 400 - y, which comes back unchanged when
    // nothing is near enough: y 331 gives 69.
    for (const Case& c : cases) EXPECT_EQ(magnet_snap_price(c.bar, 400.0 - c.y, mapping.scale, c.y), c.want) << c.what;
}

TEST_F(DrawPlacingTest, MovingWholeDrawings) {
    // Only the difference between the two drag points counts. From (0, 100) to (half a minute,
    // 103) is half a bar and three price units, which rounds up to one whole bar for this tool.
    Drawing line = drawing_of(DrawTool::TrendLine, {{10 * kMinute, 100}, {20 * kMinute, 110}});
    // Half a bar rounds away from zero for bar-slot tools ...
    drag_drawing(line, {}, {0, 100}, {kMinute / 2, 103}, mapping);
    EXPECT_EQ(line.pts[0], (Anchor{11 * kMinute, 103}));
    EXPECT_EQ(line.pts[1], (Anchor{21 * kMinute, 113}));
    // ... and moves a highlighter by exactly half a bar.
    Drawing marker = drawing_of(DrawTool::Highlighter, {{10 * kMinute, 100}, {20 * kMinute, 110}});
    drag_drawing(marker, {}, {0, 100}, {kMinute / 2, 100}, mapping);
    EXPECT_EQ(marker.pts[0].t, 10 * kMinute + kMinute / 2);
}

TEST_F(DrawPlacingTest, MovingAWholeDrawingWithoutBarsKeepsItsTimes) {
    PaneMapping empty = mapping;
    // Only the bars are taken away; scale and interval stay. Without slots to count, the
    // five-minute shift is dropped while the price still moves by 4.
    empty.bars = {};
    Drawing line = drawing_of(DrawTool::TrendLine, {{10 * kMinute, 100}, {20 * kMinute, 110}});
    drag_drawing(line, {}, {0, 100}, {5 * kMinute, 104}, empty);
    EXPECT_EQ(line.pts[0], (Anchor{10 * kMinute, 104}));
    EXPECT_EQ(line.pts[1], (Anchor{20 * kMinute, 114}));
}

TEST_F(DrawPlacingTest, HandleRulesPerTool) {
    const std::int64_t m = kMinute;
    struct Case {
        const char* what;
        Drawing d;
        // Mostly the index of an anchor. A position also has handle 3, which belongs to no single
        // anchor and moves the time of target and stop together. An index that the drawing has no
        // handle for, such as 5 on a three-point path, changes nothing.
        std::size_t handle;
        ChartPoint to;
        // For the channel, the handle is the middle of the parallel side. The base line's middle
        // is at 105, so a pointer at 80 means an offset of -25. That is stored as 100 - 25 = 75 at
        // the first anchor's time, and the pointer's own time is ignored.
        std::vector<Anchor> want;
    } cases[] = {
        {"horizontal line keeps its time",
         drawing_of(DrawTool::HorizontalLine, {{10 * m, 100}}),
         0,
         {30 * m, 120},
         {{10 * m, 120}}},
        {"vertical line keeps its price",
         drawing_of(DrawTool::VerticalLine, {{10 * m, 100}}),
         0,
         {30 * m, 120},
         {{30 * m, 100}}},
        {"channel's third handle on the parallel side",
         drawing_of(DrawTool::ParallelChannel, {{10 * m, 100}, {20 * m, 110}, {15 * m, 90}}),
         2,
         {40 * m, 80},
         {{10 * m, 100}, {20 * m, 110}, {10 * m, 75}}},
        {"position target",
         drawing_of(DrawTool::LongPosition, {{10 * m, 100}, {30 * m, 110}, {30 * m, 95}}),
         1,
         {50 * m, 120},
         {{10 * m, 100}, {30 * m, 120}, {30 * m, 95}}},
        {"position end",
         drawing_of(DrawTool::LongPosition, {{10 * m, 100}, {30 * m, 110}, {30 * m, 95}}),
         3,
         {40 * m, 120},
         {{10 * m, 100}, {40 * m, 110}, {40 * m, 95}}},
        {"position entry moves the end",
         drawing_of(DrawTool::LongPosition, {{10 * m, 100}, {30 * m, 110}, {30 * m, 95}}),
         0,
         {13 * m, 101},
         {{13 * m, 101}, {33 * m, 110}, {33 * m, 95}}},
        {"flat level",
         drawing_of(DrawTool::FlatTopBottom, {{10 * m, 100}, {20 * m, 110}, {15 * m, 90}}),
         2,
         {40 * m, 80},
         {{10 * m, 100}, {20 * m, 110}, {15 * m, 80}}},
        {"signpost stays vertical",
         drawing_of(DrawTool::Signpost, {{10 * m, 100}, {10 * m, 110}}),
         1,
         {40 * m, 130},
         {{10 * m, 100}, {10 * m, 130}}},
        {"handle past the anchors",
         drawing_of(DrawTool::Path, {{10 * m, 100}, {20 * m, 110}, {30 * m, 90}}),
         5,
         {40 * m, 130},
         {{10 * m, 100}, {20 * m, 110}, {30 * m, 90}}},
        {"general rule",
         drawing_of(DrawTool::TrendLine, {{10 * m, 100}, {20 * m, 110}}),
         1,
         {40 * m, 130},
         {{10 * m, 100}, {40 * m, 130}}},
    };
    // Taken by reference because the drag edits the drawing in place. For the position's entry,
    // moving from minute 10 to 13 carries the end from 30 to 33, while the target and stop prices
    // stay.
    for (Case& c : cases) {
        // The start point is zero for all cases: a handle goes by where the pointer is, not by how
        // far it has moved.
        drag_drawing(c.d, DragTarget{c.handle}, {0, 0}, c.to, mapping);
        EXPECT_EQ(c.d.pts, c.want) << c.what;
    }
}

}  // namespace
}  // namespace orv::app
