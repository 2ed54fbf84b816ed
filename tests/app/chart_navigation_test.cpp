/*
 * Calls the functions that pan, zoom, fit and limit a chart's time view directly on a Chart, with
 * no window or painter. They share two values: right_bar, the possibly fractional bar index at the
 * plot's right edge, and bar_spacing, the pixels per bar. Bar i therefore lies at plot width -
 * (right_bar - i) * bar_spacing, and the expected numbers below follow from that. A pending date
 * range stays on the chart until a fit applies it or a reset drops it.
 */
#include "app/chart/ui/navigation.hpp"

#include "app/chart/view/frame.hpp"
#include "chart_pane_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::app {
namespace {

using testing::bars_from_closes;
using testing::chart_with;

// Bars 0 to 99, one hour apart. chart_with leaves six empty bars on the right, so the view starts
// with right_bar at 105.
Chart hundred_bars() { return chart_with(bars_from_closes(std::vector<double>(100, 10.0), 0, 3'600'000)); }

TEST(ChartNavigation, WheelZoomKeepsTheBarUnderThePointer) {
    struct Case {
        float scroll_y;
        // The zoom is exponential, exp(0.003 * scroll), so a scroll of -100 takes the spacing from
        // 8 to about 5.93.
        float factor;
    } cases[] = {{-100.0f, std::exp(-0.3f)}, {100.0f, std::exp(0.3f)}, {50.0f, std::exp(0.15f)}};
    for (const Case& c : cases) {
        Chart chart = hundred_bars();
        chart.right_bar = 95.0;
        const BarView before{chart.right_bar, 1000.0f, chart.bar_spacing};
        const float pointer = 700.0f;
        // Pixel 700 is 300 px left of the edge, so it holds index 95 - 300 / 8 = 57.5. To keep
        // that index in place the zoom must move right_bar as well as the spacing.
        const double under = before.x_to_index(pointer);
        wheel_view(chart, 1000.0f, pointer, 0.0f, c.scroll_y, 1.0f);
        EXPECT_NEAR(chart.bar_spacing, 8.0f * c.factor, 1e-4);
        const BarView after{chart.right_bar, 1000.0f, chart.bar_spacing};
        EXPECT_NEAR(after.index_to_x(under), pointer, 1e-3);
    }
}

TEST(ChartNavigation, ZoomStaysBetweenTheSpacingLimits) {
    Chart chart = hundred_bars();
    // Landing exactly on the limit shows that a step which would overshoot is cut to it, not
    // refused.
    for (int i = 0; i < 40; ++i) wheel_view(chart, 1000.0f, 500.0f, 0.0f, 500.0f, 1.0f);
    EXPECT_FLOAT_EQ(chart.bar_spacing, 80.0f);
    for (int i = 0; i < 40; ++i) wheel_view(chart, 1000.0f, 500.0f, 0.0f, -500.0f, 1.0f);
    EXPECT_FLOAT_EQ(chart.bar_spacing, 0.4f);
    for (int i = 0; i < 40; ++i) time_axis_zoom(chart, 300.0f);
    EXPECT_FLOAT_EQ(chart.bar_spacing, 80.0f);
}

TEST(ChartNavigation, PanningMovesTheViewByBars) {
    Chart chart = hundred_bars();
    chart.right_bar = 90.0;
    pan_view(chart, 8.0f);  // right by one bar spacing
    EXPECT_DOUBLE_EQ(chart.right_bar, 89.0);
    // Horizontal scroll pans like a drag: 16 px at 8 px per bar takes two bars off right_bar, and
    // the zero vertical part leaves the spacing alone.
    wheel_view(chart, 1000.0f, 500.0f, 16.0f, 0.0f, 1.0f);  // horizontal scroll
    EXPECT_DOUBLE_EQ(chart.right_bar, 87.0);
}

TEST(ChartNavigation, TimeAxisDragZoomsAtTheRightEdge) {
    Chart chart = hundred_bars();
    chart.right_bar = 90.0;
    // The right edge is the fixed point, so no plot width is needed and right_bar must not move.
    // The factor is exp(0.006 * 50).
    time_axis_zoom(chart, 50.0f);
    EXPECT_NEAR(chart.bar_spacing, 8.0f * std::exp(0.3f), 1e-4);
    EXPECT_DOUBLE_EQ(chart.right_bar, 90.0);
}

TEST(ChartNavigation, ViewResetPutsTheNewestBarSixBarsFromTheEdge) {
    Chart chart = hundred_bars();
    chart.right_bar = 20.0;
    chart.bar_spacing = 33.0f;
    // A range still waiting must be dropped by the reset, or a later fit would replace the view.
    chart.pending_range_days = 5;
    chart.panes.front().scale.autoscale = false;
    ChartCompare compare;
    compare.scale.autoscale = false;
    chart.compares.push_back(compare);
    reset_view(chart);
    EXPECT_DOUBLE_EQ(chart.right_bar, 105.0);
    EXPECT_FLOAT_EQ(chart.bar_spacing, 8.0f);
    EXPECT_FALSE(chart.pending_range_days);
    EXPECT_TRUE(chart.panes.front().scale.autoscale);
    EXPECT_TRUE(chart.compares.front().scale.autoscale);
}

TEST(ChartNavigation, ZoomBoxFitsItsBarsOrChangesNothing) {
    Chart chart = hundred_bars();
    chart.right_bar = 100.0;
    zoom_to_box(chart, 1000.0f, 1000.0f, 600.0f, 612.0f);  // 1.5 bars
    EXPECT_FLOAT_EQ(chart.bar_spacing, 8.0f);
    EXPECT_DOUBLE_EQ(chart.right_bar, 100.0);
    // The corners come right to left, so their order must not matter. 200 px / 8 is 25 bars,
    // giving a spacing of 1000 / 25 = 40, and the edge moves from 100 to 75.
    zoom_to_box(chart, 1000.0f, 1000.0f, 800.0f, 600.0f);  // 25 bars ending 25 bars left of the edge
    EXPECT_FLOAT_EQ(chart.bar_spacing, 40.0f);
    EXPECT_DOUBLE_EQ(chart.right_bar, 75.0);
}

TEST(ChartNavigation, DateFitShowsTheRangeWithTheSixBarMargin) {
    // 200 daily bars ending 2026-01-03; the year to date holds 3 of them, so at least 10 are fitted.
    const std::int64_t day = 86'400'000;
    const std::int64_t jan3 = 20'456LL * day;  // 2026-01-03
    std::vector<Bar> bars = bars_from_closes(std::vector<double>(200, 5.0), jan3 - 199 * day, day);
    struct Case {
        std::int64_t days;
        // Bars expected in view before the margin of six: 10 gives a spacing of 800 / 16 = 50, and
        // 31 gives 800 / 37, about 21.6. Here 0 days asks for the year to date and -1 for the
        // whole history.
        double fitted;
    } cases[] = {{0, 10.0}, {-1, 200.0}, {30, 31.0}};
    for (const Case& c : cases) {
        Chart chart = chart_with(bars, core::TimeUnit::Day);
        chart.right_bar = 50.0;
        chart.pending_range_days = c.days;
        chart.panes.front().scale.autoscale = false;
        ASSERT_TRUE(fit_date_range(chart, 800.0f, jan3 + 3'600'000));
        EXPECT_NEAR(chart.bar_spacing, std::clamp(800.0 / (c.fitted + 6.0), 0.4, 80.0), 1e-4) << c.days;
        EXPECT_DOUBLE_EQ(chart.right_bar, 205.0);
        EXPECT_FALSE(chart.pending_range_days);
        EXPECT_TRUE(chart.panes.front().scale.autoscale);
    }
    Chart loading = chart_with(bars, core::TimeUnit::Day);
    loading.status.kind = ChartStatus::Kind::Loading;
    loading.pending_range_days = 0;
    EXPECT_FALSE(fit_date_range(loading, 800.0f, jan3));
    // This checks that a request is present, not its value: the pending 0 is a real request and
    // must survive until the bars have loaded.
    EXPECT_TRUE(loading.pending_range_days);
    // Without a plot (a minimised window) the range waits for one.
    Chart hidden = chart_with(bars, core::TimeUnit::Day);
    hidden.pending_range_days = 30;
    EXPECT_FALSE(fit_date_range(hidden, 0.0f, jan3));
    EXPECT_TRUE(hidden.pending_range_days);
    EXPECT_FLOAT_EQ(hidden.bar_spacing, 8.0f);
}

// The lower limit is the smaller of 5 and the last index, so three bars stop at 2. The upper one
// lets the newest bar move 80% of the plot leftwards: 99 + 640 / 8 = 179.
TEST(ChartNavigation, ViewLimitsKeepTheBarsOnScreen) {
    struct Case {
        std::size_t bars;
        double asked;
        double kept;
        float plot_width = 800.0f;
    } cases[] = {
        {3, -10.0, 2.0},
        {100, -10.0, 5.0},
        {100, 1000.0, 99.0 + 0.8 * 800.0 / 8.0},
        {100, 60.0, 60.0},
        {0, -7.0, 0.0},
        // A minimised window or a squeezed-out pane has no plot: the view stays as the user left it.
        {100, 105.0, 105.0, 0.0f},
        {100, 105.0, 105.0, -300.0f},
    };
    for (const Case& c : cases) {
        Chart chart = chart_with(bars_from_closes(std::vector<double>(c.bars, 1.0), 0, 60'000));
        chart.right_bar = c.asked;
        clamp_view(chart, c.plot_width);
        EXPECT_DOUBLE_EQ(chart.right_bar, c.kept) << c.bars << " " << c.asked;
    }
}

TEST(ChartNavigation, OlderHistoryIsAskedOnceWhenFewerThanFiftyBarsLieLeft) {
    Chart chart = chart_with(bars_from_closes(std::vector<double>(300, 1.0), 0, 60'000));
    chart.right_bar = 200.0;  // 800 / 8 = 100 bars in view: 100 bars lie left
    EXPECT_FALSE(take_older_history_request(chart, 800.0f));
    chart.right_bar = 149.0;  // 49 bars lie left
    EXPECT_TRUE(take_older_history_request(chart, 800.0f));
    EXPECT_TRUE(chart.older_history_requested);
    EXPECT_FALSE(take_older_history_request(chart, 800.0f));
    // The second flag must block the request by itself, so the first is cleared before it is
    // tried.
    chart.older_history_requested = false;
    chart.no_older_history = true;
    EXPECT_FALSE(take_older_history_request(chart, 800.0f));
}

TEST(ChartNavigation, VisibleBarsAreClampedToTheData) {
    // 800 px hold 100 bars, so the view spans indices 5 to 105 and its end is cut to 99. Without
    // bars there is no valid index, so any must be checked before first or last is used.
    const VisibleBars v = visible_bars(BarView{105.0, 800.0f, 8.0f}, 800.0f, 100);
    EXPECT_TRUE(v.any);
    EXPECT_EQ(v.first, 5u);
    EXPECT_EQ(v.last, 99u);
    EXPECT_FALSE(visible_bars(BarView{5.0, 800.0f, 8.0f}, 800.0f, 0).any);
}

}  // namespace
}  // namespace orv::app
