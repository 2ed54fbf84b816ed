// The replay bar says where the replay stands (the newest bar shown, in the
// chart's zone), and its buttons stay under the pointer while what it shows
// changes: the count left, the time, the speed, play and pause.
#include "app/chart/ui/replay_bar.hpp"

#include "app/chart/replay/chart_replay.hpp"
#include "app/theme.hpp"
#include "core/markets.hpp"
#include "chart_pane_fixture.hpp"
#include "headless_frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <optional>
#include <string>

namespace orv::app {
namespace {

using testing::bars_from_closes;
using testing::chart_with;
using Kind = RecordingPainter::Kind;

constexpr std::int64_t kReplayHour = 3'600'000;
constexpr std::int64_t kMarch12At14 = 1'741'788'000'000;  // Wed 12 Mar 2025, 14:00 UTC

// Hourly bars from 12 March 14:00 UTC: `shown` on the chart, `held` kept back.
Chart hourly_replay(std::size_t shown, std::size_t held, const char* zone) {
    std::vector<Bar> all = bars_from_closes(std::vector<double>(shown + held, 100.0), kMarch12At14, kReplayHour);
    Chart chart = chart_with(std::vector<Bar>(all.begin(), all.begin() + std::ptrdiff_t(shown)), core::TimeUnit::Hour);
    chart.display_zone = zone ? core::find_zone(zone) : nullptr;
    chart.replay = ReplayState{};
    chart.replay->full_bars = all;
    chart.replay->cursor = shown;
    chart.replay->speed = 2;
    return chart;
}

struct ReplayTimeUi : testing::HeadlessFrame {
    ThemePalette palette = theme_by_name("Orvantis Dark");
    ReplayBarPlace place{Rect{{0, 0}, {800, 400}}, 800.0f, true};

    // One frame of the bar with `input` fed first; its actions carried out
    // as the chart pane carries them out.
    void frame(
        Chart& chart, const std::function<void(ImGuiIO&)>& input = [](ImGuiIO&) {}) {
        std::vector<ReplayBarAction> actions;
        run_frame(input, [&] {
            ReplayBarHits hits;
            actions = sense_replay_bar(ui, painter, chart, place, hits);
            paint_replay_bar(ui, painter, chart, palette, place, hits);
        });
        for (ReplayBarAction a : actions) apply_replay_bar_action(chart, a);
    }
    // A press and a release at `p` through the toolkit's input queue.
    void click(Chart& chart, Vec2 p) {
        frame(chart, [&](ImGuiIO& io) { io.AddMousePosEvent(p.x, p.y); });
        frame(chart, [](ImGuiIO& io) { io.AddMouseButtonEvent(0, true); });
        frame(chart, [](ImGuiIO& io) { io.AddMouseButtonEvent(0, false); });
        for (int i = 0; i < 20; ++i) frame(chart);  // the next click is no double click
    }
    // The painted text that begins with `start`.
    std::optional<RecordingPainter::Shape> text(std::string_view start) const {
        for (const auto* s : painter.of_kind(Kind::Text))
            if (s->text.starts_with(start)) return *s;
        return std::nullopt;
    }
};

constexpr std::string_view kReplayStepGlyph = "\xEE\x96\xA6";   // forward one bar
constexpr std::string_view kReplaySpeedGlyph = "\xEE\x98\xA8";  // speed
constexpr std::string_view kReplayPlayGlyph = "\xEE\x8F\x90";
constexpr std::string_view kReplayPauseGlyph = "\xEE\x8E\x9E";

// The time of the newest bar shown, in the chart's zone as its crosshair
// reads bars; each click on Forward moves it one bar on.
TEST_F(ReplayTimeUi, TheBarReadsTheNewestShownBarsTimeInTheChartsZone) {
    const struct {
        const char* zone;
        const char* first;
        const char* after_two;
    } cases[] = {
        {nullptr, "Wed 12 Mar '25 18:00", "Wed 12 Mar '25 20:00"},
        {"Asia/Tokyo", "Thu 13 Mar '25 03:00", "Thu 13 Mar '25 05:00"},
        {"America/New_York", "Wed 12 Mar '25 14:00", "Wed 12 Mar '25 16:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone ? c.zone : "UTC");
        Chart chart = hourly_replay(5, 7, c.zone);
        frame(chart);
        const auto time = text(c.first);
        ASSERT_TRUE(time) << "no " << c.first;
        EXPECT_EQ(time->colour, palette[kWeakText]);
        ASSERT_TRUE(text("7 left"));
        EXPECT_GT(text("7 left")->rect.min.x, time->rect.max.x) << "the count is not after the time";
        for (int i = 0; i < 2; ++i) {
            const auto step = text(kReplayStepGlyph);
            ASSERT_TRUE(step);
            click(chart, step->rect.center());
        }
        EXPECT_TRUE(text(c.after_two)) << "Forward twice does not read " << c.after_two;
        EXPECT_TRUE(text("5 left"));
        EXPECT_FALSE(text(c.first));
    }
    // Picking a start bar shows its hint and no time.
    Chart picking = chart_with(bars_from_closes({1, 2, 3}, kMarch12At14, kReplayHour));
    picking.replay = ReplayState{};
    picking.replay->picking_start = true;
    frame(picking);
    EXPECT_TRUE(text("Click a bar to start from it"));
    EXPECT_FALSE(text("Wed 12 Mar"));
    EXPECT_EQ(replay_position_text(chart_with(bars_from_closes({1}, kMarch12At14, kReplayHour))), "")
        << "no replay, no position";
}

// Clicks at one place keep landing on the same button: Speed through its six
// steps, Play and Pause, Forward while the count and time change.
TEST_F(ReplayTimeUi, RepeatedClicksLandOnTheSameButton) {
    Chart chart = hourly_replay(5, 12, "Asia/Tokyo");
    chart.replay->cursor = 5;
    frame(chart);
    const auto speed = text(kReplaySpeedGlyph);
    ASSERT_TRUE(speed);
    const Vec2 at = speed->rect.center();
    const float select_x = text("\xEE\xAB\xA0")->rect.min.x;
    for (int i = 1; i <= 6; ++i) {
        click(chart, at);
        EXPECT_EQ(int(chart.replay->speed), (2 + i) % 6) << "click " << i << " missed Speed";
        ASSERT_TRUE(text(kReplaySpeedGlyph));
        EXPECT_FLOAT_EQ(text(kReplaySpeedGlyph)->rect.center().x, at.x) << "Speed moved at click " << i;
        ASSERT_TRUE(text("\xEE\xAB\xA0"));
        EXPECT_FLOAT_EQ(text("\xEE\xAB\xA0")->rect.min.x, select_x) << "Select bar moved at Speed click " << i;
    }
    const auto play = text(kReplayPlayGlyph);
    ASSERT_TRUE(play);
    const Vec2 play_at = play->rect.center();
    click(chart, play_at);
    ASSERT_TRUE(chart.replay->playing);
    ASSERT_TRUE(text(kReplayPauseGlyph));
    EXPECT_FLOAT_EQ(text(kReplayPauseGlyph)->rect.center().x, play_at.x) << "Pause stands elsewhere than Play";
    click(chart, play_at);
    EXPECT_FALSE(chart.replay->playing) << "the second click missed Pause";
    // Ten bars forward: "12 left" to "2 left", and one time to another.
    const Vec2 step_at = text(kReplayStepGlyph)->rect.center();
    for (int i = 0; i < 10; ++i) click(chart, step_at);
    EXPECT_TRUE(text("2 left"));
    ASSERT_TRUE(text("\xEE\xAB\xA0"));
    EXPECT_FLOAT_EQ(text("\xEE\xAB\xA0")->rect.min.x, select_x) << "Select bar moved";
}

}  // namespace
}  // namespace orv::app
