// The chart pane driven by scripted pointer input in a window-less Dear ImGui:
// the gestures a user makes and what they change or ask for.
#include "app/chart/ui/pane_frame.hpp"

#include "pane_input_fixture.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>

namespace orv::app {
namespace {

using testing::bars_from_closes;
using testing::chart_with;

using PaneInput = testing::PaneInputFixture;

// The whole 40 px from the press counts, at 8 px per bar, so the right edge goes from 250 to 245.
TEST_F(PaneInput, DraggingThePlotMovesTheBarsWithThePointer) {
    move(400, 300);
    button(0, true);
    move(420, 300);
    move(440, 300);
    button(0, false);
    EXPECT_NEAR(chart.right_bar, 250.0 - 40.0 / 8.0, 1e-9);
}

TEST_F(PaneInput, TheWheelZoomsAboutThePointer) {
    move(400, 300);
    // Laying out the same cell again gives the plot's right edge, which depends on the width of
    // the price axis.
    const float right_x = layout_chart_pane(chart, painter, Rect{{0, 0}, {800, 600}}, 1.0f).plot.max.x;
    const double right_before = chart.right_bar;
    const float spacing_before = chart.bar_spacing;
    // Two notches down equal a scroll of -100 in wheel_view, hence the factor exp(-0.3).
    frame([](ImGuiIO& io) { io.AddMouseWheelEvent(0.0f, -2.0f); });
    EXPECT_NEAR(chart.bar_spacing, spacing_before * std::exp(-0.3f), 1e-4);
    // The bar that was under the pointer is still under it.
    const double under = right_before - double(right_x - 400.0f) / spacing_before;
    EXPECT_NEAR(right_x - (chart.right_bar - under) * chart.bar_spacing, 400.0, 1e-2);
}

TEST_F(PaneInput, RightClickAsksForTheChartSettings) {
    move(300, 200);
    button(1, true);
    // The release goes through frame() because the actions it returns are what the test reads.
    auto actions = frame([](ImGuiIO& io) { io.AddMouseButtonEvent(1, false); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::ChartSettings);
}

TEST_F(PaneInput, WhileTheLayoutReplayWaitsAClickPicksTheBarUnderThePointer) {
    replay_pick = true;
    const PaneFrame f = layout_chart_pane(chart, painter, Rect{{0, 0}, {800, 600}}, 1.0f);
    // Two pixels off the bar's centre is a quarter of the 8 px spacing, so bar 230 is still the
    // nearest.
    const float x = f.view.index_to_x(230.0) + 2.0f;
    move(x, 200);
    button(0, true);
    auto actions = frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::LayoutReplayStart);
    // The action carries the bar's time, not its index.
    EXPECT_EQ(std::int64_t(actions[0].arg), chart.bars[230].time);
}

// The legend's rows lie over the bars at the top of the pane: while a click
// picks the start bar, a click there picks the bar under it too.
TEST_F(PaneInput, WhileTheLayoutReplayWaitsAClickOnTheLegendPicksTheBarUnderIt) {
    replay_pick = true;
    const PaneFrame f = layout_chart_pane(chart, painter, Rect{{0, 0}, {800, 600}}, 1.0f);
    const Vec2 on_legend{f.plot.min.x + 40.0f, f.plot.min.y + 14.0f};
    move(on_legend.x, on_legend.y);
    button(0, true);
    auto actions = frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::LayoutReplayStart);
}

TEST_F(PaneInput, WhileTheChartPicksItsReplayStartAClickStartsFromTheBarUnderThePointer) {
    // Counted now, because starting the replay shortens chart.bars.
    const std::size_t all = chart.bars.size();
    chart.replay = ReplayState{};
    chart.replay->picking_start = true;
    chart.replay->speed = 2;
    const PaneFrame f = layout_chart_pane(chart, painter, Rect{{0, 0}, {800, 600}}, 1.0f);
    const float x = f.view.index_to_x(230.0) + 2.0f;
    move(x, 200);
    button(0, true);
    auto actions = frame([](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    // The chart's own replay starts inside the pane and asks nothing of the caller, unlike the
    // layout replay above.
    EXPECT_TRUE(actions.empty());
    ASSERT_TRUE(chart.replay);
    EXPECT_FALSE(chart.replay->picking_start);
    EXPECT_EQ(chart.bars.size(), 231u);  // the picked bar is the last one shown
    // The cut bars are kept in full_bars, from which the replay later feeds them back.
    EXPECT_EQ(chart.replay->full_bars.size(), all);
}

TEST_F(PaneInput, TheZoomToolFitsTheBoxedBarsAndFinishes) {
    tool = DrawTool::Zoom;
    const double right = chart.right_bar;
    move(300, 200);
    button(0, true);
    move(310, 200);
    move(460, 200);
    EXPECT_DOUBLE_EQ(chart.right_bar, right);  // the box does not pan
    button(0, false);
    EXPECT_TRUE(state.tool_finished);
    EXPECT_FALSE(state.zoom_box.active);
    const float plot_width = layout_chart_pane(chart, painter, Rect{{0, 0}, {800, 600}}, 1.0f).plot.width();
    // The box runs from 300 to 460, which is 160 px or 20 bars at the old spacing, and those 20
    // must now fill the plot.
    EXPECT_NEAR(chart.bar_spacing, plot_width / (160.0f / 8.0f), 1e-3);
}

TEST_F(PaneInput, DraggingADividerMovesWeightUntilTheFloor) {
    // The main pane weighs 3 and this one 1. A divider drag only shifts weight between the two
    // neighbours, so their sum has to stay 4.
    chart.panes.push_back(Pane{5, 1.0f, {}});
    const PaneFrame f = layout_chart_pane(chart, painter, Rect{{0, 0}, {800, 600}}, 1.0f);
    const float divider = f.panes[1].rect.min.y;
    const std::uint64_t revision = chart.revision;
    move(300, divider);
    button(0, true);
    move(300, divider + 10.0f);
    move(300, divider + 30.0f);
    EXPECT_GT(chart.panes[0].weight, 3.0f);  // dragging down enlarges the upper pane
    EXPECT_NEAR(chart.panes[0].weight + chart.panes[1].weight, 4.0f, 1e-5);
    EXPECT_GT(chart.revision, revision);
    move(300, 595);  // far down: the lower pane stops at 0.1
    button(0, false);
    EXPECT_NEAR(chart.panes[1].weight, 0.1f, 1e-5);
}

TEST_F(PaneInput, DoubleClickResetsTheView) {
    chart.bar_spacing = 20.0f;
    chart.panes.front().scale.autoscale = false;
    move(300, 200);
    // Two presses and releases on the same spot make the double click. The 300 bars then put the
    // right edge at 299 + 6 = 305.
    button(0, true);
    button(0, false);
    button(0, true);
    button(0, false);
    EXPECT_FLOAT_EQ(chart.bar_spacing, 8.0f);
    EXPECT_DOUBLE_EQ(chart.right_bar, 305.0);
    EXPECT_TRUE(chart.panes.front().scale.autoscale);
}

TEST_F(PaneInput, DraggingTheTimeAxisZoomsAndTheScaleStretchesTheRange) {
    // y 590 lies in the time axis strip at the cell's foot, where a drag zooms instead of panning:
    // 50 px at 0.006 per pixel.
    move(300, 590);
    button(0, true);
    move(350, 590);
    button(0, false);
    EXPECT_NEAR(chart.bar_spacing, 8.0f * std::exp(50.0f * 0.006f), 1e-3);

    // The range is read after the first drag, since zooming can change which bars the automatic
    // scale covers.
    const double lo = chart.panes.front().scale.lo, hi = chart.panes.front().scale.hi;
    move(780, 300);
    button(0, true);
    move(780, 400);
    button(0, false);
    // Autoscale has to go off, or the next frame would fit the range again and undo the stretch.
    // 100 px down widens it by exp(0.6), about 1.82.
    EXPECT_FALSE(chart.panes.front().scale.autoscale);
    EXPECT_NEAR(chart.panes.front().scale.hi - chart.panes.front().scale.lo, (hi - lo) * std::exp(0.6), 1e-6);
}

TEST_F(PaneInput, NearTheOldestBarsOlderHistoryIsAskedOnce) {
    chart.right_bar = 120.0;  // about 92 bars in view: fewer than 50 lie left
    // No input is needed: laying out the frame finds about 28 bars left of the view and asks. The
    // second frame stays silent because the request is already marked on the chart.
    auto actions = frame([](ImGuiIO&) {});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, PaneActionKind::LoadOlderHistory);
    EXPECT_TRUE(frame([](ImGuiIO&) {}).empty());
}

TEST_F(PaneInput, AReplayStepsOneBarPerInterval) {
    std::vector<Bar> all = chart.bars;
    chart.bars.resize(200);
    chart.raw_bars = chart.bars;
    chart.replay.emplace();
    chart.replay->full_bars = all;
    // The cursor counts the bars already shown, so it is also the index in full_bars of the next
    // one.
    chart.replay->cursor = 200;
    chart.replay->playing = true;
    chart.replay->speed = 5;  // 30 a second
    // Times are passed in, so the test never sleeps. At 30 steps a second the interval is about 33
    // ms, which makes 5 ms too early.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(step_replay(chart, t0));
    EXPECT_EQ(chart.replay->cursor, 201u);
    step_replay(chart, t0 + std::chrono::milliseconds(5));  // too early
    EXPECT_EQ(chart.replay->cursor, 201u);
    step_replay(chart, t0 + std::chrono::seconds(10));  // one bar however long the wait
    EXPECT_EQ(chart.replay->cursor, 202u);
    // With no bar left the step returns false and also stops the playing.
    chart.replay->cursor = all.size();
    EXPECT_FALSE(step_replay(chart, t0 + std::chrono::seconds(20)));
    EXPECT_FALSE(chart.replay->playing);
}

}  // namespace
}  // namespace orv::app
