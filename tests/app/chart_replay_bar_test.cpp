// The replay bar and the newest-bar button: what they show and what each
// control does to the chart's replay.
#include "app/chart/ui/replay_bar.hpp"

#include "app/chart/mod/chart_colors.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/view/mapping.hpp"
#include "app/theme.hpp"
#include "app/ui/context.hpp"
#include "chart_pane_fixture.hpp"
#include "headless_frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <functional>

namespace orv::app {
namespace {

using testing::bars_from_closes;
using testing::chart_with;
using Kind = RecordingPainter::Kind;

// Builds a replay in which the chart shows the first bars while full_bars keeps the whole series,
// the shown ones included. The cursor counts shown bars, so it must equal the chart's bar count;
// with 5 shown and 3 held it is 5 of 8. Speed index 2 stands for "1s".
Chart replaying_chart(std::size_t shown, std::size_t held) {
    std::vector<Bar> all = bars_from_closes(std::vector<double>(shown + held, 100.0), 0, 60'000);
    Chart chart =
        chart_with(std::vector<Bar>(all.begin(), all.begin() + std::ptrdiff_t(shown)), core::TimeUnit::Minute);
    chart.replay = ReplayState{};
    chart.replay->full_bars = all;
    chart.replay->cursor = shown;
    chart.replay->speed = 2;
    return chart;
}

TEST(ReplayBar, SpeedCyclesThroughItsSixSteps) {
    Chart chart = replaying_chart(5, 5);
    // Starting from index 2, the first press gives index 3, "0.3s". After index 5, "0.03s", it
    // wraps to 0, "10s", and six presses return to "1s".
    const char* want[] = {"0.3s", "0.1s", "0.03s", "10s", "3s", "1s"};
    for (const char* label : want) {
        apply_replay_bar_action(chart, ReplayBarAction::Speed);
        EXPECT_STREQ(replay_speed_label(chart.replay->speed), label);
    }
    // An index out of range is shown as the last step, yet the press counts from the stored value:
    // (9 + 1) mod 6 = 4, not the 0 that a step from 5 would give.
    chart.replay->speed = 9;
    EXPECT_STREQ(replay_speed_label(chart.replay->speed), "0.03s");
    apply_replay_bar_action(chart, ReplayBarAction::Speed);
    EXPECT_EQ(chart.replay->speed, 4);
}

TEST(ReplayBar, PlayForwardAndTheRemainingCount) {
    struct Case {
        std::size_t shown, held;
        bool playing;
        ReplayBarAction action;
        bool playing_after;
        std::size_t bars_after;
        std::string left_after;
    } cases[] = {
        {5, 3, false, ReplayBarAction::PlayPause, true, 5, "3 left"},
        {5, 0, false, ReplayBarAction::PlayPause, false, 5, "0 left"},  // nothing left: no playback
        {5, 3, true, ReplayBarAction::PlayPause, false, 5, "3 left"},
        {5, 3, true, ReplayBarAction::Step, true, 6, "2 left"},
        {5, 0, true, ReplayBarAction::Step, false, 5, "0 left"},  // nothing left: playback stops
    };
    for (const Case& c : cases) {
        Chart chart = replaying_chart(c.shown, c.held);
        chart.replay->playing = c.playing;
        // Set in each case to check that both actions leave picking mode, whether or not a bar is
        // left to play.
        chart.replay->picking_start = true;
        apply_replay_bar_action(chart, c.action);
        EXPECT_EQ(chart.replay->playing, c.playing_after);
        EXPECT_FALSE(chart.replay->picking_start);
        EXPECT_EQ(chart.bars.size(), c.bars_after);
        EXPECT_EQ(replay_remaining_text(chart), c.left_after);
    }
    Chart chart = replaying_chart(5, 0);
    // The counts are unsigned, so 5 - 9 would wrap to a huge number if the cursor were not limited
    // first.
    chart.replay->cursor = 9;  // past the end: never a negative count
    EXPECT_EQ(replay_remaining_text(chart), "0 left");
}

TEST(ReplayBar, RealTimeGivesEveryBarBackAndClosingWhilePickingDropsTheReplay) {
    Chart chart = replaying_chart(5, 4);
    apply_replay_bar_action(chart, ReplayBarAction::RealTime);
    EXPECT_FALSE(chart.replay);
    EXPECT_EQ(chart.bars.size(), 9u);
    // The last of the nine bars has index 8, and the view's right end is placed 6 bars beyond it.
    EXPECT_DOUBLE_EQ(chart.right_bar, 8.0 + 6.0);
    Chart picking = chart_with(bars_from_closes({1, 2, 3}, 0, 60'000));
    picking.replay = ReplayState{};
    // No bars have been set aside while the start is still being picked. Closing must therefore
    // drop the replay without restoring full_bars, and the chart keeps its own three bars.
    picking.replay->picking_start = true;
    apply_replay_bar_action(picking, ReplayBarAction::Close);
    EXPECT_FALSE(picking.replay);
    EXPECT_EQ(picking.bars.size(), 3u);
}

TEST(ChartStatus, TextOfAChartWithoutBars) {
    struct Case {
        ChartStatus status;
        bool layout_replay;
        std::string text;
    } cases[] = {
        {{ChartStatus::Kind::Loading, ""}, false, "Loading\u2026"},
        {{ChartStatus::Kind::Error, "Symbol not found"}, false, "Symbol not found"},
        {{ChartStatus::Kind::Warning, "No data from this source"}, false, "No data from this source"},
        {{ChartStatus::Kind::Error, "Symbol not found"}, true, "No closed bars at this time"},
    };
    for (const Case& c : cases) {
        Chart chart = chart_with({});
        chart.status = c.status;
        // A replay that belongs to the layout takes precedence over the chart's own status, so the
        // last case shows its text instead of the error.
        if (c.layout_replay) chart.replay.emplace().layout.emplace();
        EXPECT_EQ(chart_status_text(chart), c.text);
        RecordingPainter painter;
        paint_chart_status(painter, chart, theme_by_name("Orvantis Dark"), Rect{{0, 0}, {400, 300}});
        ASSERT_EQ(painter.of_kind(Kind::Text).size(), 1u);
        // The text is centred 48 points below the middle of the 300 point tall area.
        EXPECT_FLOAT_EQ(painter.of_kind(Kind::Text)[0]->rect.center().y, 150.0f + 48.0f);
    }
}

TEST(ReplayPick, ThePointerPicksTheNearestBarClampedToTheChart) {
    Chart chart = chart_with(bars_from_closes(std::vector<double>(10, 1.0), 0, 60'000));
    const BarView view{9.0, 500.0f, 10.0f};  // bar 9 at x 500, bar 0 at x 410
    // x 456 is 4.4 bars left of bar 9, at 4.6, which rounds to bar 5. The last x is far outside
    // the integer range: converting such a float before clamping it is undefined behaviour in C++,
    // so the clamp has to come first.
    const std::pair<float, std::size_t> cases[] = {{500.0f, 9}, {700.0f, 9}, {456.0f, 5}, {300.0f, 0}, {-1e30f, 0}};
    for (const auto& [x, want] : cases) EXPECT_EQ(replay_pick_bar(chart, view, x), want) << x;

    PaneFrame frame;
    frame.plot = {{0, 0}, {560, 300}};
    frame.view = view;
    RecordingPainter painter;
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    const ChartColors colors = chart_colors(chart.style, palette);
    paint_replay_pick(painter, chart, frame, colors, palette, Vec2{456.0f, 100.0f}, 1.0f);
    const auto dim = painter.of_kind(Kind::RectFilled);
    ASSERT_EQ(dim.size(), 1u);
    // Dimming starts at the picked bar's centre, x 460, and covers what follows up to the plot's
    // right edge. The line stands at 460 too, snapped to the bar rather than to the pointer at
    // 456.
    EXPECT_EQ(dim[0]->rect, (Rect{{460, 0}, {560, 300}}));
    EXPECT_EQ(dim[0]->colour, scale_colour(colors.background, 0.6f));
    const auto line = painter.of_kind(Kind::Line);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0]->colour, palette[kAccent]);
    EXPECT_FLOAT_EQ(line[0]->points[0].x, 460.0f);
}

// Runs the bar in a headless ImGui frame, in a 700 by 400 pane. Actions are returned and not
// applied, so a test decides when the chart changes.
struct ReplayBarUi : testing::HeadlessFrame {
    ThemePalette palette = theme_by_name("Orvantis Dark");
    ReplayBarPlace place{Rect{{0, 0}, {700, 400}}, 700.0f, true};

    std::vector<ReplayBarAction> frame(
        Chart& chart, const std::function<void(ImGuiIO&)>& input = [](ImGuiIO&) {}) {
        std::vector<ReplayBarAction> actions;
        run_frame(input, [&] {
            ReplayBarHits hits;
            // Sensing comes before painting because it fills the hits that the painting reads, so
            // both use the same frame's input.
            actions = sense_replay_bar(ui, painter, chart, place, hits);
            paint_replay_bar(ui, painter, chart, palette, place, hits);
        });
        return actions;
    }
    // Looks for a part of a text, so a label drawn with padding is found too. Tests that expect a
    // text to be absent rely on the painter holding only the latest frame's shapes.
    bool shows(std::string_view text) const {
        for (const auto* s : painter.of_kind(Kind::Text))
            if (s->text.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ReplayBarUi, PickingShowsItsHintAndPlaybackItsControls) {
    Chart picking = chart_with(bars_from_closes({1, 2, 3}, 0, 60'000));
    // With the view's right end beyond the last bar the newest-bar button stays hidden. The same
    // holds for the playing chart below, whose first filled rectangle is then the replay bar's
    // box.
    picking.right_bar = 8.0;
    picking.replay = ReplayState{};
    picking.replay->picking_start = true;
    frame(picking);
    EXPECT_TRUE(shows("Click a bar to start from it"));
    EXPECT_FALSE(shows("Real time"));
    Chart playing = replaying_chart(5, 7);
    playing.right_bar = 10.0;
    frame(playing);
    EXPECT_FALSE(shows("Click a bar to start from it"));
    EXPECT_TRUE(shows("Select bar"));
    EXPECT_TRUE(shows("Real time"));
    EXPECT_TRUE(shows("  1s"));
    EXPECT_TRUE(shows("7 left"));
    // The bar is centred on the pane, its centre 30 above the pane's bottom.
    const auto* box = painter.of_kind(Kind::RectFilled).front();
    EXPECT_FLOAT_EQ(box->rect.center().x, 350.0f);
    EXPECT_FLOAT_EQ(box->rect.center().y, 370.0f);
}

TEST_F(ReplayBarUi, TheNewestBarButtonShowsOnlyWhenTheNewestBarIsOutOfView) {
    Chart chart = chart_with(bars_from_closes(std::vector<double>(50, 1.0), 0, 60'000));
    // The view ends exactly on the last bar, index 49, which still counts as in view; ending at 40
    // does not.
    chart.right_bar = 49.0;
    frame(chart);
    EXPECT_FALSE(shows("\xEE\x84\xAA"));
    chart.right_bar = 40.0;
    // A click takes three frames: the pointer moves over the button, the mouse goes down, then up.
    // The test reads the action from the frame of the release.
    frame(chart, [](ImGuiIO& io) { io.AddMousePosEvent(674, 374); });
    EXPECT_TRUE(shows("\xEE\x84\xAA"));
    frame(chart, [](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
    const auto actions = frame(chart, [](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], ReplayBarAction::Latest);
    // This chart has no replay, so the action must work without one. It leaves the same gap of 6
    // bars after the newest bar as returning to real time does.
    apply_replay_bar_action(chart, actions[0]);
    EXPECT_DOUBLE_EQ(chart.right_bar, 49.0 + 6.0);
}

}  // namespace
}  // namespace orv::app
