/*
 * Checks the arithmetic that carries a chart point between data and screen: a time becomes a
 * fractional bar index and then an x, a price becomes a y, and both run back again. The first
 * tests build a mapping from bars and an interval and probe its edges, such as gaps, empty charts
 * and flat scales. The later ones use the same view and scale values to place drawing anchors and
 * the points of a compared series. The last group commits a drawing from the UI state into the
 * chart and checks what is kept, undone or dropped.
 */
#include "app/chart/view/mapping.hpp"

#include "chart_pane_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

using testing::bar_at;
using testing::chart_with;

// Without a style precision the count comes from the tick and stops at 10, so 1e-12 gives 10 and
// not 12. A set precision wins over both the tick and that cap: 1e-12 with precision 3 gives 3. A
// zero tick gives no decimals.
TEST(PaneMapping, PriceDecimalsFollowTheTickSizeOrTheStylePrecision) {
    struct Case {
        double tick;
        std::optional<std::uint8_t> precision;
        int decimals;
    } cases[] = {
        {0.01, {}, 2}, {0.25, {}, 2},   {0.0001, {}, 4}, {1.0, {}, 0},
        {0.0, {}, 0},  {1e-12, {}, 10}, {0.01, 3, 3},    {1e-12, 3, 3},
    };
    for (const Case& c : cases) {
        Chart chart = chart_with({});
        chart.symbol.tick_size = c.tick;
        chart.style.precision = c.precision;
        const PaneMapping m = pane_mapping_for(chart, {}, {}, {});
        EXPECT_EQ(m.decimals, c.decimals) << c.tick;
        // tick_decimals sees the tick alone, so the two rows with a precision are left out: for
        // 0.01 with precision 3 it has no way to reach 3.
        if (!c.precision) {
            EXPECT_EQ(tick_decimals(c.tick), c.decimals) << c.tick;
        }
    }
    // A compare's tick that is not a number needs no decimals.
    EXPECT_EQ(tick_decimals(std::nan("")), 0);
    EXPECT_EQ(tick_decimals(std::numeric_limits<double>::infinity()), 0);
}

// Other units multiply by their count, so two weeks are 14 * 86'400'000 = 1'209'600'000. Months
// ignore it: one month and three months both give 30 * 86'400'000 = 2'592'000'000.
TEST(PaneMapping, IntervalLengthCountsEveryMonthIntervalAsThirtyDays) {
    struct Case {
        core::Timeframe tf;
        std::int64_t ms;
    } cases[] = {
        {{15, core::TimeUnit::Second}, 15'000},      {{5, core::TimeUnit::Minute}, 300'000},
        {{4, core::TimeUnit::Hour}, 14'400'000},     {{1, core::TimeUnit::Day}, 86'400'000},
        {{2, core::TimeUnit::Week}, 1'209'600'000},  {{1, core::TimeUnit::Month}, 2'592'000'000},
        {{3, core::TimeUnit::Month}, 2'592'000'000},
    };
    for (const Case& c : cases) EXPECT_EQ(interval_ms_of(c.tf), c.ms);
}

// Fills in only the bars and the interval. A test that goes to or from screen points must also set
// view and scale, as the round-trip test does.
PaneMapping mapping_over(std::vector<Bar>& bars, std::int64_t interval) {
    PaneMapping m;
    m.bars = bars;
    m.interval_ms = interval;
    return m;
}

TEST(PaneMapping, TimesMapToIndicesInsideBetweenAndBeyondTheBars) {
    // Bars at 0, 10, 20 and a weekend-like gap to 100.
    std::vector<Bar> bars{bar_at(0, 1, 1, 1, 1), bar_at(10, 1, 1, 1, 1), bar_at(20, 1, 1, 1, 1),
                          bar_at(100, 1, 1, 1, 1)};
    const PaneMapping m = mapping_over(bars, 10);
    struct Case {
        std::int64_t t;
        double index;
    } cases[] = {
        {0, 0.0}, {-10, -1.0}, {20, 2.0}, {100, 3.0}, {110, 4.0}, {125, 5.5}, {60, 2.5}, {5, 0.5},
    };
    // Between two bars the index follows the real distance between their times, so 60 lies halfway
    // from 20 to 100 and gives 2 + 40/80 = 2.5. Outside the bars the interval of 10 sets the pace:
    // 125 gives 3 + 25/10 = 5.5, and -10 gives -1.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(m.time_to_bar_index(c.t), c.index) << c.t;
}

TEST(PaneMapping, IndicesMapBackToSlotTimesAndInterpolatedTimes) {
    std::vector<Bar> bars{bar_at(1000, 1, 1, 1, 1), bar_at(2000, 1, 1, 1, 1), bar_at(3000, 1, 1, 1, 1),
                          bar_at(4000, 1, 1, 1, 1)};
    const PaneMapping m = mapping_over(bars, 1000);
    struct Case {
        double index;
        std::int64_t slot, exact;
    } cases[] = {
        {-0.4, 1000, 600}, {-0.6, 0, 400}, {2.5, 4000, 3500}, {1.25, 2000, 2250}, {3.0 + 3.0, 7000, 7000},
    };
    // The slot time rounds to the nearest whole index first, and a half goes up: 2.5 becomes index
    // 3, at 4000. The exact time keeps the fraction, 3000 + 0.5 * 1000 = 3500. Past either end
    // both step by the interval, so index 6 is 4000 + 3 * 1000 = 7000.
    for (const Case& c : cases) {
        EXPECT_EQ(m.bar_index_to_time(c.index), c.slot) << c.index;
        EXPECT_EQ(m.fractional_index_to_time(c.index), c.exact) << c.index;
    }
}

TEST(PaneMapping, NoBarsGiveIndexAndTimeZero) {
    std::vector<Bar> none;
    const PaneMapping m = mapping_over(none, 60'000);
    EXPECT_EQ(m.time_to_bar_index(123456), 0.0);
    EXPECT_EQ(m.bar_index_to_time(5.0), 0);
    EXPECT_EQ(m.fractional_index_to_time(5.5), 0);
}

TEST(PaneMapping, EqualNeighbourTimesAndAZeroIntervalDoNotDivideByZero) {
    std::vector<Bar> bars{bar_at(0, 1, 1, 1, 1), bar_at(10, 1, 1, 1, 1), bar_at(10, 1, 1, 1, 1)};
    const PaneMapping m = mapping_over(bars, 0);
    // Two bars share time 10, so either of their indices would do; the check asks only for a
    // finite result.
    EXPECT_TRUE(std::isfinite(m.time_to_bar_index(10)));
    // A zero interval counts as 1 ms beyond the bars: 15 is 5 ms after the last bar, index 2,
    // which gives 7.
    EXPECT_DOUBLE_EQ(m.time_to_bar_index(15), 2.0 + 5.0);
    EXPECT_DOUBLE_EQ(m.time_to_bar_index(-3), -3.0);
}

TEST(PaneMapping, ThreeMonthChartsExtrapolateThirtyDaysPerBar) {
    Chart chart = chart_with({bar_at(0, 1, 1, 1, 1)}, core::TimeUnit::Month, 3);
    const PaneMapping m = pane_mapping_for(chart, {}, {}, {});
    // With a single bar at time 0, index 1 is pure extrapolation, so the result is the interval
    // itself. It is larger than a signed 32-bit integer can hold.
    EXPECT_EQ(m.bar_index_to_time(1.0), 2'592'000'000);
}

TEST(PaneMapping, PricesMapToScreenWithLogFloorsAndClamps) {
    // The fields are low price, high price, top y, bottom y and the log flag. Screen y grows
    // downward, so the low price sits at the bottom: y 25 is three quarters of the way up, 100 +
    // 0.75 * 100 = 175.
    const ScaleWindow lin{100.0, 200.0, 0.0f, 100.0f, false};
    EXPECT_FLOAT_EQ(lin.price_to_y(100.0), 100.0f);
    EXPECT_FLOAT_EQ(lin.price_to_y(150.0), 50.0f);
    EXPECT_FLOAT_EQ(lin.price_to_y(200.0), 0.0f);
    EXPECT_DOUBLE_EQ(lin.y_to_price(25.0f), 175.0);
    const ScaleWindow log{1.0, 100.0, 0.0f, 100.0f, true};
    // The log scale spaces prices by ratio: 10 is halfway between 1 and 100, where a linear scale
    // would put it near the bottom.
    EXPECT_FLOAT_EQ(log.price_to_y(10.0), 50.0f);
    EXPECT_NEAR(log.y_to_price(50.0f), 10.0, 1e-9);
    EXPECT_EQ(log.price_to_y(0.0), log.price_to_y(-5.0));  // both placed at 1e-12
    const ScaleWindow flat{5.0, 5.0, 0.0f, 100.0f, false};
    EXPECT_FLOAT_EQ(flat.price_to_y(5.0), 100.0f);
    // With no price span, any other price would land immensely far off, so the y is clamped to one
    // million points either way. The low price itself stays at the bottom.
    EXPECT_FLOAT_EQ(flat.price_to_y(6.0), -1'000'000.0f);
    EXPECT_FLOAT_EQ(flat.price_to_y(4.0), 1'000'000.0f);
    const ScaleWindow squeezed{0.0, 10.0, 50.0f, 50.0f, false};
    EXPECT_DOUBLE_EQ(squeezed.y_to_price(49.0f), 10.0);  // one point of span at least
    // A NaN bound leaves the smallest span, as a flat one does; a NaN price stays NaN in linear mode.
    const ScaleWindow unknown_top{5.0, std::nan(""), 0.0f, 100.0f, false};
    EXPECT_FLOAT_EQ(unknown_top.price_to_y(5.0), 100.0f);
    EXPECT_FLOAT_EQ(unknown_top.price_to_y(6.0), -1'000'000.0f);
    EXPECT_TRUE(std::isnan(lin.price_to_y(std::nan(""))));
    const ScaleWindow log_nan_low{std::nan(""), 100.0, 0.0f, 100.0f, true};  // the low taken as 1e-12
    EXPECT_FLOAT_EQ(log_nan_low.price_to_y(1e-12), 100.0f);
}

TEST(PaneMapping, ScreenPointsRoundTripThroughTimeAndPrice) {
    std::vector<Bar> bars;
    for (int i = 0; i < 10; ++i) bars.push_back(bar_at(i * 60'000, 1, 1, 1, 1));
    PaneMapping m = mapping_over(bars, 60'000);
    // Index 12 lies at x 500 with 10 points per bar, so bar 9 is three bars to the left, at 500 -
    // 3 * 10 = 470.
    m.view = BarView{12.0, 500.0f, 10.0f};
    m.scale = ScaleWindow{0.0, 100.0, 0.0f, 200.0f, false};
    EXPECT_FLOAT_EQ(m.view.index_to_x(9.0), 470.0f);
    EXPECT_DOUBLE_EQ(m.view.x_to_index(470.0f), 9.0);
    const auto [t, price] = m.screen_to_time_price({473.0f, 100.0f});
    // x 473 is index 9.3, which snaps to bar 9.
    EXPECT_EQ(t, 9 * 60'000);
    EXPECT_DOUBLE_EQ(price, 50.0);
    const auto [exact, p2] = m.screen_to_bar_price({475.0f, 100.0f});
    // x 475 is index 9.5. This call keeps the half bar, and since bar 9 is the last one, the extra
    // 30'000 ms comes from the interval.
    EXPECT_EQ(exact, 9 * 60'000 + 30'000);
    (void)p2;
    const Vec2 s = m.time_price_to_screen(9 * 60'000, 50.0);
    EXPECT_FLOAT_EQ(s.x, 470.0f);
    EXPECT_FLOAT_EQ(s.y, 100.0f);
}

}  // namespace
}  // namespace orv::app

#include "app/chart/view/anchors.hpp"

namespace orv::app {
namespace {

// The magnet measures in screen points, not in price, so its reach depends on the scale. At this
// scale a price 20 points away attracts the pointer and one 40 points away doesn't. With no pull
// the pointer's own price is kept, while the time still snaps to a bar slot.
TEST(DrawingAnchor, TheMagnetPullsToANearPriceOfTheBarUnderThePointer) {
    Chart chart = testing::chart_with(
        {testing::bar_at(0, 100, 110, 90, 105), testing::bar_at(60'000, 110, 120, 100, 118)}, core::TimeUnit::Minute);
    const BarView view{3.0, 300.0f, 100.0f};                    // bar 1 at x 100, bar 0 at x 0
    const ScaleWindow scale{80.0, 130.0, 0.0f, 500.0f, false};  // 10 points per unit of price
    const Rect rect{{0, 0}, {300, 500}};
    struct Case {
        Vec2 pointer;
        bool magnet;
        std::int64_t time;
        double price;
    } cases[] = {
        {{100.0f, scale.price_to_y(104.0)}, true, 60'000, 104.0},  // 40 points from the low, 60 from the open
        {{100.0f, scale.price_to_y(102.0)}, true, 60'000, 100.0},  // 20 points from the low
        {{100.0f, scale.price_to_y(102.0)}, false, 60'000, 102.0},
        {{250.0f, scale.price_to_y(118.0)}, true, 120'000 + 60'000, 118.0},  // beyond the last bar: no bar to snap to
    };
    for (const Case& c : cases) {
        const auto [t, p] = pointer_to_drawing_anchor(chart, view, scale, rect, c.pointer, c.magnet);
        EXPECT_EQ(t, c.time);
        // The price has gone through a screen y and back, hence the tolerance.
        EXPECT_NEAR(p, c.price, 1e-6);
    }
}

}  // namespace
}  // namespace orv::app

#include "app/chart/view/axis_values.hpp"

namespace orv::app {
namespace {

TEST(ComparePoints, ACompareShowsItsLastCloseAtOrBeforeEachMainBar) {
    std::vector<Bar> main{bar_at(1000, 0, 0, 0, 10), bar_at(2000, 0, 0, 0, 11), bar_at(3000, 0, 0, 0, 12)};
    ChartCompare c;
    c.bars = {bar_at(1500, 0, 0, 0, 50), bar_at(2500, 0, 0, 0, 60), bar_at(2900, 0, 0, 0, 70)};
    const BarView view{3.0, 300.0f, 100.0f};
    const ScaleWindow scale{0.0, 100.0, 0.0f, 100.0f, false};
    EXPECT_FALSE(compare_point_at_bar(c, main, view, scale, 0));  // before the compare's first bar
    // Main bar 1 is at 2000, and the latest compare bar not after it is the one at 1500, so its
    // close of 50 is drawn at y 50.
    const auto p = compare_point_at_bar(c, main, view, scale, 1);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->x, 100.0f);
    EXPECT_FLOAT_EQ(p->y, 50.0f);
    EXPECT_FLOAT_EQ(compare_point_at_bar(c, main, view, scale, 2)->y, 30.0f);
    c.cut = 2600;  // a replay cut hides the later bar
    EXPECT_FLOAT_EQ(compare_point_at_bar(c, main, view, scale, 2)->y, 40.0f);
    // Index 7 is past the three main bars, so there is no point.
    EXPECT_FALSE(compare_point_at_bar(c, main, view, scale, 7));

    // The cut at 2600 still holds here, so main bar 2 reads the close of 60 from 2500 and not the
    // 70 from 2900.
    EXPECT_EQ(compare_value_at_bar(c, main, false, std::nullopt, 0.0, 2)->second, 60.0);
    // Rebasing scales the compare so that its base of 50 meets the main base of 11: 60 * 11 / 50 =
    // 13.2. A base that is zero or absent gives no value, which avoids a division by zero.
    EXPECT_DOUBLE_EQ(compare_value_at_bar(c, main, true, 50.0, 11.0, 2)->second, 60.0 * 11.0 / 50.0);
    EXPECT_FALSE(compare_value_at_bar(c, main, true, 0.0, 11.0, 2));
    EXPECT_FALSE(compare_value_at_bar(c, main, true, std::nullopt, 11.0, 2));
}

}  // namespace
}  // namespace orv::app

#include "app/chart/view/pane_state.hpp"

namespace orv::app {
namespace {

TEST(CommitDrawing, TheNewDrawingIsSelectedAppendedAndUndoable) {
    Chart chart = testing::chart_with(testing::bars_from_closes({10, 12, 11, 15}, 1000, 1000));
    ChartUiState state;
    Drawing line;
    line.id = 7;
    line.pts = {{1000, 10.0}, {3000, 12.0}};
    state.drawing_in_progress = line;
    state.placement_clicks = 2;
    // Commit takes the drawing out of the state, stores one undo snapshot and resets the click
    // count, so the next placement starts from nothing.
    commit_drawing(chart, state);
    ASSERT_EQ(chart.drawings.size(), 1u);
    EXPECT_EQ(state.selected_drawing, std::optional<std::uint64_t>(7));
    EXPECT_EQ(chart.drawings_revision, 1u);
    EXPECT_EQ(chart.undo.size(), 1u);
    EXPECT_TRUE(state.tool_finished);
    EXPECT_EQ(state.placement_clicks, 0u);
    EXPECT_FALSE(state.drawing_in_progress);
}

TEST(CommitDrawing, ADrawingWithAPriceThatIsNotFiniteIsNotKept) {
    Chart chart = testing::chart_with(testing::bars_from_closes({10, 12, 11, 15}, 1000, 1000));
    ChartUiState state;
    // Both rounds share one chart and state, so a trace left by the NaN drawing would also show up
    // in the infinity round. The empty undo list shows that a rejected drawing leaves no snapshot
    // behind.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Drawing line;
        line.id = 7;
        line.pts = {{1000, 10.0}, {3000, bad}};
        state.drawing_in_progress = line;
        commit_drawing(chart, state);
        EXPECT_TRUE(chart.drawings.empty());
        EXPECT_TRUE(chart.undo.empty());
        EXPECT_FALSE(state.tool_finished);
    }
}

TEST(CommitDrawing, ABarsPatternCapturesItsBarsOrIsDiscarded) {
    Chart chart = testing::chart_with(testing::bars_from_closes({10, 12, 11, 15}, 1000, 1000));
    ChartUiState state;
    Drawing pattern;
    pattern.id = 3;
    pattern.tool = DrawTool::BarsPattern;
    // The anchors are given right to left, and the span is still read as 1500 to 3500.
    pattern.pts = {{3500, 0.0}, {1500, 0.0}};  // bars at 2000 and 3000
    state.drawing_in_progress = pattern;
    commit_drawing(chart, state);
    ASSERT_EQ(chart.drawings.size(), 1u);
    // This refers to an element inside chart.drawings, so it is read before the next commit, which
    // could move the elements if it added one.
    const Drawing& d = chart.drawings[0];
    ASSERT_EQ(pattern_bars(d).size(), 2u);
    EXPECT_EQ(d.pts, (std::vector<Anchor>{{2000, 10.0}}));  // the first captured bar's time and open
    // Captured prices are stored relative to the first captured bar's open: the bar at 3000 closes
    // at 11, and 11 - 10 = 1.
    EXPECT_DOUBLE_EQ(pattern_bars(d)[1].close, 1.0);
    pattern.pts = {{10'000, 0.0}, {20'000, 0.0}};  // no bars in the span
    state.drawing_in_progress = pattern;
    commit_drawing(chart, state);
    // The count of one is the pattern from the first commit; the second added nothing.
    EXPECT_EQ(chart.drawings.size(), 1u);
    EXPECT_EQ(chart.undo.size(), 1u);  // no snapshot for the discarded one
}

}  // namespace
}  // namespace orv::app
