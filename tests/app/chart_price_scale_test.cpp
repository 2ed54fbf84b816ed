/*
 * Checks how price ranges are fitted to a pane, changed by dragging and the scale buttons, and
 * widened by what the pane draws. The first tests feed hand-built ValueSpans to fit_range, whose
 * expected bounds follow from a margin of 8% of the span below and 10% above. Later ones build a
 * Chart and pass it through frame_of, which lays the pane out before computing its ranges, then
 * read the resulting ScaleWindow. Because the range pass also writes back into the chart, tests
 * that call it twice on one chart carry state from the first call to the second. The last test
 * compares two ways of filling a ValueSpan with each other instead of with fixed numbers.
 */
#include "app/chart/ui/price_scale.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/plot_values.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/chart/view/pane_state.hpp"
#include "app/ui/painter.hpp"
#include "chart_pane_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orv::app {
namespace {

using testing::bar_at;
using testing::bars_from_closes;
using testing::chart_with;

// Values go in through add one by one, so NaN entries meet the same filter as in real use, and an
// empty list gives a span that holds nothing.
ValueSpan span_of(std::initializer_list<double> values) {
    ValueSpan s;
    for (double v : values) s.add(v);
    return s;
}

// A flat series is first widened by 1 each way, so 100 becomes 99 to 101, and the margins are then
// taken from that span of 2. An empty span counts as 0 to 1. In log mode the margins apply to the
// logarithms: for 1 to 100 the bounds are 100^-0.08, about 0.69, and 100^1.1, about 158.5.
TEST(PriceScale, RangesGetMarginsAndFlatOrEmptySeriesArePadded) {
    struct Case {
        ValueSpan span;
        bool log;
        double lo, hi;
    } cases[] = {
        {span_of({100.0}), false, 99.0 - 0.08 * 2.0, 101.0 + 0.10 * 2.0},
        {span_of({0.0}), false, -1.0 - 0.08 * 2.0, 1.0 + 0.10 * 2.0},
        {span_of({}), false, -0.08, 1.1},
        {span_of({10.0, 20.0, std::nan("")}), false, 10.0 - 0.8, 20.0 + 1.0},
        {span_of({1.0, 100.0}), true, std::exp(-0.08 * std::log(100.0)), std::exp(std::log(100.0) * 1.1)},
    };
    for (const Case& c : cases) {
        const auto [lo, hi] = fit_range(c.span, c.log, 400.0f);
        EXPECT_NEAR(lo, c.lo, 1e-9);
        EXPECT_NEAR(hi, c.hi, 1e-9);
    }
    // The logarithm of 0 is minus infinity, so without a floor a zero low would leave the log
    // range without a finite lower bound.
    ValueSpan zero_low = span_of({0.0, 10.0});
    EXPECT_GT(fit_range(zero_low, true, 400.0f).first, 0.0);  // the log low is floored at 1e-12
}

TEST(PriceScale, ScriptLabelsWidenBothMargins) {
    ValueSpan s = span_of({0.0, 100.0});
    s.label_lines = 3;
    // Each label line takes 16 points, plus 20 once, as a share of the 400 point pane: 68 / 400 =
    // 0.17. Added to both margins, this turns 0 to 100 into -25 to 127.
    const double grow = (3.0 * 16.0 + 20.0) / 400.0;
    const auto [lo, hi] = fit_range(s, false, 400.0f);
    EXPECT_NEAR(lo, -100.0 * (0.08 + grow), 1e-9);
    EXPECT_NEAR(hi, 100.0 + 100.0 * (0.10 + grow), 1e-9);
    // A hundred lines would ask for 1620 / 400, about four times the span; the cap leaves a top
    // margin of 0.10 + 0.3, so the high is 140.
    s.label_lines = 100;  // at most 0.3 more
    EXPECT_NEAR(fit_range(s, false, 400.0f).second, 100.0 + 100.0 * 0.4, 1e-9);
}

// Room kept at the top (the legend's rows) pushes the highest value down to
// it; less room than the usual margin changes nothing; at most half the pane.
TEST(PriceScale, RoomAtTheTopKeepsTheHighestValueBelowIt) {
    const ValueSpan s = span_of({0.0, 100.0});
    struct Case {
        float room;
        double top_share;  // of the pane above the highest value
    } cases[] = {{0.0f, 0.10 / 1.18}, {20.0f, 0.10 / 1.18}, {100.0f, 0.25}, {160.0f, 0.40}, {300.0f, 0.5}};
    // The usual top margin is 0.10 / 1.18 of the pane, about 34 of 400 points, so room of 20
    // changes nothing. Room of 100 needs a quarter of the pane above 100: with the low kept at -8,
    // the high becomes 136, as 36 / 144 = 0.25. Room of 300 stops at one half.
    for (const Case& c : cases) {
        const auto [lo, hi] = fit_range(s, false, 400.0f, c.room);
        EXPECT_NEAR((hi - 100.0) / (hi - lo), c.top_share, 1e-9) << c.room;
        EXPECT_NEAR(lo, -8.0, 1e-9) << c.room;  // the bottom margin stays
    }
}

// The main pane's highest candle in view lies below the legend's rows of
// the last frame, in a short pane (a 2x2 layout at 1280x720) too.
TEST(PriceScale, TheHighestCandleStaysBelowTheLegend) {
    std::vector<double> closes;
    for (int i = 0; i < 80; ++i) closes.push_back(100.0 + 10.0 * std::sin(i * 0.3) + i * 0.2);
    Chart chart = chart_with(bars_from_closes(closes, 0, 3'600'000));
    RecordingPainter painter;
    ChartUiState state;
    const Rect area{{0, 40}, {600, 300}};
    std::vector<PaneAction> actions;
    // The first pass is only there to learn where the main pane lies, since the legend rectangle
    // is placed relative to it. The second pass then reads that rectangle as the one left by the
    // previous frame.
    PaneFrame f = compute_pane_frame(chart, state, painter, area, 1.0f, 0, actions);
    const Rect main = f.main().rect;
    state.legend_rect = {main.min.x + 6.0f, main.min.y + 4.0f, main.min.x + 260.0f, main.min.y + 92.0f};
    f = compute_pane_frame(chart, state, painter, area, 1.0f, 0, actions);
    ASSERT_TRUE(f.has_bars);
    double highest = -1e300;
    for (std::size_t i = f.first; i <= f.last; ++i) highest = std::max(highest, chart.bars[i].high);
    const ScaleWindow& sc = f.main().scale;
    // Maps price to screen by hand: sc.hi sits at the pane's top and y grows downwards, so a
    // higher price gives a smaller y. The candle clears the legend when its y is at least the
    // legend's bottom edge, element 3 of legend_rect.
    const double y = main.min.y + (sc.hi - highest) / (sc.hi - sc.lo) * main.height();
    EXPECT_GE(y, double(state.legend_rect[3])) << "the highest candle's top at " << y;
}

// The drag factor is exponential, 0.006 per point, so dragging back by the same distance undoes
// it. A linear range keeps its arithmetic centre: 100 with a half-width of 10 becomes 80 to 120. A
// log range keeps its geometric centre: 1 to 100 is centred on 10, one decade each way, and
// doubling gives 0.1 to 1000.
TEST(PriceScale, ScaleDragScalesAboutTheCentre) {
    EXPECT_NEAR(scale_drag_factor(100.0f), std::exp(0.6), 1e-9);
    double lo = 90.0, hi = 110.0;
    scale_range_about_centre(lo, hi, 2.0, false);
    EXPECT_DOUBLE_EQ(lo, 80.0);
    EXPECT_DOUBLE_EQ(hi, 120.0);
    double llo = 1.0, lhi = 100.0;
    scale_range_about_centre(llo, lhi, 2.0, true);
    EXPECT_NEAR(llo, 0.1, 1e-12);
    EXPECT_NEAR(lhi, 1000.0, 1e-9);
}

TEST(PriceScale, ButtonsSwitchModesAndCountTheSavedChanges) {
    struct Case {
        ScaleButton button;
        bool log, percent, automatic;
        std::uint64_t revision;
    } cases[] = {
        {ScaleButton::Auto, false, true, true, 0},  // toggles automatic only, no revision
        {ScaleButton::Log, true, false, true, 1},   // log on, percent off, automatic on
        {ScaleButton::Percent, false, false, false, 1},
    };
    // Each case starts with percent on, log off and automatic off, so the expected flags show what
    // one press changed. Percent here is being switched off, and that leaves automatic off,
    // whereas Log turns it back on.
    for (const Case& c : cases) {
        Chart chart = chart_with({});
        chart.percent = true;
        chart.panes.front().scale.autoscale = false;
        press_main_scale_button(chart, c.button);
        EXPECT_EQ(chart.log, c.log);
        EXPECT_EQ(chart.percent, c.percent);
        EXPECT_EQ(chart.panes.front().scale.autoscale, c.automatic);
        EXPECT_EQ(chart.revision, c.revision);
    }
    Chart chart = chart_with({});
    chart.compares.emplace_back();
    chart.compares[0].scale.autoscale = false;
    // Log turns the compare's automatic scaling back on, which is why the later Auto press is
    // expected to turn it off. The three presses bring the revision to 3, while Auto on the main
    // scale left it at 0.
    press_own_scale_button(chart, 0, ScaleButton::Log);
    EXPECT_TRUE(chart.compares[0].log);
    EXPECT_TRUE(chart.compares[0].scale.autoscale);
    press_own_scale_button(chart, 0, ScaleButton::Percent);
    EXPECT_TRUE(chart.compares[0].pct);
    press_own_scale_button(chart, 0, ScaleButton::Auto);
    EXPECT_FALSE(chart.compares[0].scale.autoscale);
    EXPECT_EQ(chart.revision, 3u);
    press_own_scale_button(chart, 7, ScaleButton::Auto);  // a stale index changes nothing
    EXPECT_EQ(chart.revision, 3u);
}

// The frame of an 800 x 600 chart cell with the chart's current view.
PaneFrame frame_of(Chart& chart) {
    // The layout must come first because the range functions fill in the panes it creates. The
    // chart is passed by reference since an automatic scale is stored back into it.
    RecordingPainter painter;
    PaneFrame f = layout_chart_pane(chart, painter, Rect{{0, 0}, {800, 600}}, 1.0f);
    YearCurveCache curves;
    compute_pane_ranges(chart, f, 0, curves);
    compute_own_scale_ranges(chart, f);
    return f;
}

// Candles use lows and highs, 5 to 20, giving 3.8 to 21.5. A line chart uses the closes 12 and 9,
// so its low is 9 - 0.24 = 8.76. With automatic off the stored 1 and 2 are used as they are,
// without margins.
TEST(PriceScale, MainPaneFitsTheVisibleHighsAndLowsOrClosesByChartType) {
    Chart chart = chart_with({bar_at(0, 10, 15, 5, 12), bar_at(60'000, 12, 20, 8, 9)}, core::TimeUnit::Minute);
    PaneFrame f = frame_of(chart);
    EXPECT_NEAR(f.main().scale.lo, 5.0 - 0.08 * 15.0, 1e-9);
    EXPECT_NEAR(f.main().scale.hi, 20.0 + 0.10 * 15.0, 1e-9);
    EXPECT_DOUBLE_EQ(chart.panes.front().scale.lo, f.main().scale.lo);  // stored back while automatic
    chart.style.kind = ChartType::Line;
    f = frame_of(chart);
    EXPECT_NEAR(f.main().scale.lo, 9.0 - 0.08 * 3.0, 1e-9);
    chart.panes.front().scale = PaneScale{false, 1.0, 2.0};
    f = frame_of(chart);
    EXPECT_DOUBLE_EQ(f.main().scale.lo, 1.0);
    EXPECT_DOUBLE_EQ(f.main().scale.hi, 2.0);
}

// The label at 40 and the line's near end at 1 stretch the bars' 5 to 20 into 1 to 40, a span of
// 39. The label's three text lines also widen the margins as in ScriptLabelsWidenBothMargins, here
// against the laid-out pane height.
TEST(PriceScale, ScriptDrawingsInViewWidenTheRange) {
    Chart chart = chart_with({bar_at(0, 10, 15, 5, 12), bar_at(60'000, 12, 20, 8, 9)}, core::TimeUnit::Minute);
    auto drawings = std::make_shared<series::DrawingOutput>();
    series::DrawnLabel label;
    label.x = 1;
    label.y = 40.0;
    label.text = "a\nb\nc";
    drawings->labels.push_back(label);
    series::DrawnLine line;
    line.x1 = 0;
    line.y1 = 1.0;
    line.x2 = 500;  // far right of the view: this end does not count
    line.y2 = 900.0;
    drawings->lines.push_back(line);
    StudyEntry study;
    study.instance.drawings = drawings;
    chart.studies.push_back(std::move(study));
    const PaneFrame f = frame_of(chart);
    const double grow = std::min((3.0 * 16.0 + 20.0) / double(f.main().rect.height()), 0.3);
    EXPECT_NEAR(f.main().scale.lo, 1.0 - (0.08 + grow) * 39.0, 1e-9);
    EXPECT_NEAR(f.main().scale.hi, 40.0 + (0.10 + grow) * 39.0, 1e-9);
}

TEST(PriceScale, ComparesInTheirOwnPaneStayOutOfTheMainRange) {
    Chart chart = chart_with({bar_at(0, 10, 15, 5, 12), bar_at(60'000, 12, 20, 8, 9)}, core::TimeUnit::Minute);
    // The compare finds its pane by the id 9, not by position; that pane comes second in the
    // frame. Its 900 to 1100 range gives a low of 884 there, and would lift the main high far
    // above 100 if it leaked in.
    chart.panes.push_back(Pane{9, 1.0f, {}});
    ChartCompare c;
    c.mode = CompareMode::Pane;
    c.pane = 9;
    c.bars = {bar_at(0, 1000, 1100, 900, 1000)};
    chart.compares.push_back(c);
    const PaneFrame f = frame_of(chart);
    EXPECT_LT(f.main().scale.hi, 100.0);
    EXPECT_NEAR(f.panes[1].scale.lo, 900.0 - 0.08 * 200.0, 1e-9);
}

TEST(PriceScale, PercentComparesFollowTheMainSeriesFromTheFirstVisibleBar) {
    Chart chart = chart_with(bars_from_closes({100, 110, 120, 130}, 1000, 1000));
    ChartCompare c;
    c.bars = {bar_at(0, 0, 0, 0, 50), bar_at(2500, 0, 0, 0, 60)};  // starts before, changes after bar 1
    chart.compares.push_back(c);
    std::vector<std::pair<std::size_t, double>> pts;
    // Main bars start at 1000, 2000, 3000 and 4000. Each point takes the compare's latest close at
    // or before the main bar's start, so bar 1 still reads 50 although the change at 2500 falls
    // within it.
    compare_points_in_view(chart, chart.compares[0], 1, 3, pts);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[0].second, 50.0);  // percent off: its own closes
    EXPECT_DOUBLE_EQ(pts[2].second, 60.0);
    chart.percent = true;
    compare_points_in_view(chart, chart.compares[0], 1, 3, pts);
    EXPECT_DOUBLE_EQ(pts[0].second, 110.0);
    // In percent mode the compare is rescaled to meet the main close of the first visible bar,
    // 110. Its base is 50, so 60 becomes 132.
    EXPECT_DOUBLE_EQ(pts[1].second, 60.0 * 110.0 / 50.0);
    chart.compares[0].bars = {bar_at(2500, 0, 0, 0, 80),
                              bar_at(3500, 0, 0, 0, 40)};  // starts after the first visible bar
    // The same vector is passed again and must end with two points, so the call replaces earlier
    // contents. Bar 1 gets no point because the compare has no bar yet; the first point belongs to
    // bar 2 and still starts from 110, not from bar 2's own 120.
    compare_points_in_view(chart, chart.compares[0], 1, 3, pts);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].first, 2u);
    EXPECT_DOUBLE_EQ(pts[0].second, 110.0);  // its base is its own first close
}

// Adding a plot's values at once bounds them exactly as adding them one by
// one: the same bounds bit for bit, a zero's sign included, with values that
// are not finite, from an empty span and from one already holding values.
TEST(PriceScale, ValuesAddedAtOnceBoundAsAddedOneByOne) {
    const double nan = std::nan(""), inf = INFINITY;
    const std::vector<std::vector<double>> cases = {
        {},
        {nan, inf, -inf},
        {5.0},
        {3.0, nan, 1.0, 7.0, -2.0},
        {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0},
        {9.0, -1.0, nan, 4.0, 12.0, 3.0, -inf, 0.5, 2.0, 8.0, 1.0},
        {0.0, 1.0, 2.0, -0.0, 3.0, 4.0, 5.0, 6.0},
        {-0.0, 1.0, 2.0, 0.0, 3.0, 4.0, 5.0, 6.0, 7.0},
        {0.0, -1.0, -2.0, -0.0, -3.0, -4.0, -5.0, -6.0},
        {nan, nan, nan, nan, nan, -0.0, 0.0, 0.0, 0.0, 0.0},
        {1.0, 5.0, 5.0, 5.0, 0.0, -0.0, 5.0, 5.0, 5.0},  // the later zero in an earlier lane
        {-1.0, -5.0, -5.0, -5.0, -0.0, 0.0, -5.0, -5.0, -5.0},
        {1.0, 2.0, 3.0, inf, 5.0, 6.0, 7.0, 8.0, 9.0, 4.0},
        {2.0, nan, nan, nan, nan, 5.0, 1.0, nan, 9.0, nan, -3.0, nan},
    };
    // Starting from a span that holds 0.0 adds ties between the held zero and a later -0.0, which
    // an empty start would not exercise.
    for (const bool start_empty : {true, false})
        for (const auto& values : cases) {
            ValueSpan one, all;
            if (!start_empty) {
                one.add(0.0);
                all.add(0.0);
            }
            for (double v : values) one.add(v);
            all.add_all(values);
            ASSERT_EQ(all.any, one.any);
            // Comparing bits is needed because 0.0 == -0.0 is true for doubles, so an ordinary
            // comparison would miss a lost sign. For input without finite values it also checks
            // that the untouched bounds agree.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(all.lo), std::bit_cast<std::uint64_t>(one.lo)) << values.size();
            EXPECT_EQ(std::bit_cast<std::uint64_t>(all.hi), std::bit_cast<std::uint64_t>(one.hi)) << values.size();
        }
}

}  // namespace
}  // namespace orv::app
