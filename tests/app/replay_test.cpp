// Bar replay of one chart and of a whole layout: what a start shows, that
// studies stepped bar by bar equal a plain run on the same bars, the layout's
// common clock, its readiness, picks and pacing, and the start from a date
// with its bounded wait for older candles.
#include "app/app.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/layout_replay/layout_replay_state.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/shell_state.hpp"
#include "app/theme.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/chart/ui/replay_bar.hpp"
#include "app/dialog_openers.hpp"
#include "app/modal_state.hpp"
#include "app/dialogs/replay_date/go_to_date.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/layout_replay/replay_date_load.hpp"
#include "app/layout_replay/layout_replay_bar.hpp"
#include "app/motion.hpp"
#include "app/layouts/grid.hpp"
#include "app/layout_ops.hpp"
#include "app/chart_slots.hpp"
#include "app/shell/chart_grid.hpp"
#include "app/shell/colour_popup.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/shell/dialog_bodies.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/window_actions.hpp"
#include "base/clock.hpp"
#include "chart_pane_fixture.hpp"
#include "core/symbol_text.hpp"
#include "data/demo.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <utility>

namespace orv::app {
namespace {

using testing::bars_from_closes;
using testing::chart_with;
using testing_util::AppHarness;
using namespace std::chrono_literals;

constexpr std::int64_t kTen = 1'709'546'400'000;  // 2024-03-04 10:00 UTC
constexpr std::int64_t kMin = 60'000;
// Passed as the present time in ms, it lies decades after the test bars, so no candle counts as
// still forming.
constexpr std::int64_t kFarFuture = 4'000'000'000'000;

// Compares the outputs of two studies exactly, with no tolerance, as stepping has to give the very
// same doubles as a full run. The sizes are checked at both levels before any index is used. NaN
// never equals itself, so a pair of NaNs, as in the bars before an average has enough input, is
// taken as equal by its own test.
bool same_values(const series::StudyInstance& a, const series::StudyInstance& b) {
    const auto& x = a.outputs.values;
    const auto& y = b.outputs.values;
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].size() != y[i].size()) return false;
        for (std::size_t j = 0; j < x[i].size(); ++j)
            if (!(x[i][j] == y[i][j] || (std::isnan(x[i][j]) && std::isnan(y[i][j])))) return false;
    }
    return true;
}

// Builds the replayed and the plain chart alike: the same studies in the same order, which lets
// the test pair them by index. The studies are added while the chart is empty, and the bars come
// after.
Chart chart_with_studies(std::vector<Bar> bars) {
    Chart c = chart_with({}, core::TimeUnit::Minute);
    for (const char* id : {"sma", "rsi", "ema_cross", "volume", "ichimoku"})
        add_study_with_defaults(c, *series::find_builtin(id), {});
    set_chart_bars(c, std::move(bars), false);
    return c;
}

TEST(ChartReplay, SteppedStudiesEqualAPlainRunOnTheSameBars) {
    const auto demo = data::demo_series(testing::test_symbol(), {1, core::TimeUnit::Minute}, 900, kFarFuture);
    ASSERT_EQ(demo.size(), 900u);
    Chart replayed = chart_with_studies(demo);
    toggle_chart_replay(replayed);
    // The index names the last bar shown, so 299 leaves bars 0 to 299 on the chart, 300 in all,
    // and holds back the other 600 of 900.
    start_chart_replay_at(replayed, 299);
    ASSERT_EQ(replayed.bars.size(), 300u);
    EXPECT_EQ(replay_remaining_text(replayed), "600 left");
    // Goes through the replay bar's own action, as its Forward button does: 300 bars plus 250
    // steps make 550.
    for (int i = 0; i < 250; ++i) apply_replay_bar_action(replayed, ReplayBarAction::Step);
    ASSERT_EQ(replayed.bars.size(), 550u);

    // The chart to compare with never enters replay; it gets the first 550 bars in one go.
    const Chart plain = chart_with_studies(std::vector<Bar>(demo.begin(), demo.begin() + 550));
    ASSERT_EQ(replayed.studies.size(), plain.studies.size());
    for (std::size_t s = 0; s < plain.studies.size(); ++s)
        EXPECT_TRUE(same_values(replayed.studies[s].instance, plain.studies[s].instance)) << s;

    // Stopping puts the held bars back, not just the 550 reached so far.
    stop_chart_replay(replayed);
    EXPECT_FALSE(replayed.replay);
    EXPECT_EQ(replayed.bars.size(), 900u);
    // 899 is the index of the newest of 900 bars; the view ends 6 bars to the right of it.
    EXPECT_DOUBLE_EQ(replayed.right_bar, 899.0 + 6.0);
}

// Starting at index i shows i + 1 bars. With no replay record a start sets speed 2; a record that
// exists, from picking or from a running replay, keeps its own speed.
TEST(ChartReplay, StartsRestartsAndStops) {
    struct Case {
        const char* name;
        bool picking_first;  // toggled into picking before the start
        // Applied only when one of the two flags is set; in the rows starting from off there is no
        // record yet to hold it.
        std::uint8_t speed;  // the record's speed before the start
        bool running_first;  // a replay already runs (started at bar 2)
        std::size_t index;
        std::size_t shown_after;
        // Zero stands for no replay at all, as in the row whose index 10 is past the last of the
        // ten bars.
        std::uint8_t speed_after;
    } cases[] = {
        {"from off", false, 0, false, 3, 4, 2},
        {"picking keeps its speed", true, 4, false, 1, 2, 4},
        {"newest bar keeps every bar", false, 0, false, 9, 10, 2},
        {"a new start during replay keeps speed and held bars", false, 5, true, 1, 2, 5},
        {"beyond the bars: nothing", false, 0, false, 10, 10, 0},
    };
    for (const Case& c : cases) {
        Chart chart = chart_with(bars_from_closes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, kTen, kMin), core::TimeUnit::Minute);
        if (c.running_first) {
            // Shows three bars and holds back seven. The new start at index 1 then has to cut from
            // the full ten, not from the three on show, which the check of full_bars below
            // confirms.
            start_chart_replay_at(chart, 2);
            chart.replay->speed = c.speed;
        } else if (c.picking_first) {
            toggle_chart_replay(chart);
            chart.replay->speed = c.speed;
        }
        start_chart_replay_at(chart, c.index);
        EXPECT_EQ(chart.bars.size(), c.shown_after) << c.name;
        EXPECT_EQ(chart.replay ? chart.replay->speed : 0, c.speed_after) << c.name;
        if (chart.replay) {
            EXPECT_EQ(chart.replay->full_bars.size(), 10u) << c.name;
        }
    }
    // Toggling while picking, before any click, leaves the chart as it was.
    Chart chart = chart_with(bars_from_closes({1, 2, 3}, kTen, kMin), core::TimeUnit::Minute);
    // An unchanged version shows that entering and leaving the picking state never touched the
    // bars.
    const auto version = chart.data_version;
    toggle_chart_replay(chart);
    toggle_chart_replay(chart);
    EXPECT_FALSE(chart.replay);
    EXPECT_EQ(chart.data_version, version);
    EXPECT_EQ(chart.bars.size(), 3u);
}

// A layout of a 1-minute and a 5-minute chart with bars from 10:00.
struct TwoCharts {
    // The harness has to be declared before the reference below, as members are initialised in the
    // order of their declaration.
    AppHarness h;
    App& app = *h.app;
    // Both charts cover the same span: 60 minutes give 60 one-minute and 12 five-minute bars. The
    // division drops a remainder, so pass a multiple of 5 to keep the two ends level.
    TwoCharts(std::size_t minutes = 60) {
        // The grid comes first, as it makes the second slot that is filled below.
        set_layout_grid(store_write_for_tests(), app, LayoutGrid::TwoCols);
        std::vector<double> closes(minutes, 100.0);
        Chart& one = app.active_slot.chart;
        one.tf = {1, core::TimeUnit::Minute};
        set_chart_bars(one, bars_from_closes(closes, kTen, kMin), false);
        Chart& five = app.chart_slots[1]->chart;
        five.tf = {5, core::TimeUnit::Minute};
        set_chart_bars(five, bars_from_closes(std::vector<double>(minutes / 5, 100.0), kTen, 5 * kMin), false);
        // A bare compare entry, there only so that a test can read the cut which the layout replay
        // sets on it.
        five.compares.emplace_back();
    }
    // The active chart is reached through active_slot, the other through its place in chart_slots;
    // a test that changes the active chart would make these two accessors mean something else.
    Chart& one() { return app.active_slot.chart; }
    Chart& five() { return app.chart_slots[1]->chart; }
};

// Runs a layout replay from the pick of a candle to its end, minute by minute, and checks that
// both charts show just the candles closed by the common time.
TEST(LayoutReplay, OneClockForAOneAndAFiveMinuteChart) {
    TwoCharts t;
    App& app = t.app;
    ASSERT_TRUE(layout_ready_for_replay(app));
    begin_layout_replay(layout_replay_context(app));
    ASSERT_EQ(app.layout_replay.replay.mode, LayoutReplayMode::Choosing);
    pick_layout_replay_candle(app, kTen);  // the 10:00 candle closes at 10:01
    ReplayWake wake;
    // The braces hold two clocks: the wall time in ms, which decides whether a candle has closed,
    // and a steady time, which paces playback and does not matter here.
    try_start_layout_replay(app, {kFarFuture, {}}, wake);
    ASSERT_EQ(app.layout_replay.replay.mode, LayoutReplayMode::Active);
    EXPECT_EQ(app.layout_replay.replay.time, kTen + kMin);
    EXPECT_EQ(t.one().bars.size(), 1u);
    // The five-minute candle that opened at 10:00 closes at 10:05, so at 10:01 this chart has
    // nothing to show.
    EXPECT_EQ(t.five().bars.size(), 0u);
    for (int step = 2; step <= 10; ++step) {
        layout_replay_tick(app, {kFarFuture, {}}, wake);
        EXPECT_EQ(app.layout_replay.replay.time, kTen + step * kMin);
        EXPECT_EQ(t.one().bars.size(), std::size_t(step));
        // At step 4 the time is 10:04 and 4 / 5 gives no bar; at step 5 the first candle closes,
        // and at step 10 the second.
        EXPECT_EQ(t.five().bars.size(), std::size_t(step / 5)) << step;
        // The cut is an opening time: a five-minute candle has closed if it opened at or before
        // the clock less five minutes. At 10:07 that is 10:02, which lets in the candle of 10:00
        // but not the one of 10:05.
        EXPECT_EQ(t.five().compares[0].cut, kTen + step * kMin - 5 * kMin);
    }
    EXPECT_TRUE(t.five().studies.empty() || t.five().studies[0].instance.replay);
    // Changing the grid ends the layout replay first: every chart shows its full series again.
    set_layout_grid(store_write_for_tests(), app, LayoutGrid::ThreeCols);
    EXPECT_EQ(app.layout_replay.replay.mode, LayoutReplayMode::Off);
    EXPECT_EQ(t.one().bars.size(), 60u);
    EXPECT_EQ(t.five().bars.size(), 12u);
    EXPECT_FALSE(t.five().compares[0].cut);
}

// A script result computed before the replay began holds values from bars now hidden. The version
// noted at the start tells such results apart.
TEST(LayoutReplay, TheStartMarksTheDataVersionOfEveryChart) {
    TwoCharts t;
    App& app = t.app;
    ReplayWake wake;
    begin_layout_replay(layout_replay_context(app));
    // Starts at 10:05 directly, without a pick, so the first five-minute candle has just closed.
    start_layout_replay(layout_replay_context(app), kTen + 5 * kMin, kFarFuture, wake);
    for (Chart* c : {&t.one(), &t.five()}) {
        ASSERT_TRUE(c->replay);
        // The mark equals the version after the bars were cut. A result one version older predates
        // the replay, while one at the mark itself belongs to it.
        EXPECT_EQ(c->replay->start_revision, c->data_version);
        EXPECT_TRUE(script_result_predates_replay(*c, c->data_version - 1));
        EXPECT_FALSE(script_result_predates_replay(*c, c->data_version));
    }
}

TEST(LayoutReplay, ReadinessAndPicks) {
    {
        TwoCharts t;
        // A daily chart makes the layout unfit for replay, and then beginning one leaves the mode
        // Off instead of waiting for a pick.
        t.five().tf = {1, core::TimeUnit::Day};
        EXPECT_FALSE(layout_ready_for_replay(t.app));
        begin_layout_replay(layout_replay_context(t.app));
        EXPECT_EQ(t.app.layout_replay.replay.mode, LayoutReplayMode::Off);
    }
    {
        TwoCharts t;
        begin_layout_replay(layout_replay_context(t.app));
        pick_layout_replay_candle(t.app, kTen + 59 * kMin);  // closes at 11:00
        ReplayWake wake;
        // The wall time is 10 ms after the 10:59 candle opened. The pick is dropped with a notice,
        // but the layout stays in Choosing so that the user can pick again.
        try_start_layout_replay(t.app, {kTen + 59 * kMin + 10, {}}, wake);  // still forming
        EXPECT_EQ(t.app.layout_replay.replay.mode, LayoutReplayMode::Choosing);
        EXPECT_FALSE(t.app.layout_replay.replay.picked);
        ASSERT_FALSE(t.app.notes.list.empty());
        EXPECT_EQ(t.app.notes.list.front().title, "Choose a closed bar");
        EXPECT_EQ(t.app.notes.list.front().body, "The selected bar is still forming.");
        // The layout stops being ready before the next pick is taken.
        pick_layout_replay_candle(t.app, kTen);
        // Readiness is judged again at the start, not only when choosing began: the weekly chart
        // blocks a pick of a candle that has long closed.
        t.five().tf = {1, core::TimeUnit::Week};
        try_start_layout_replay(t.app, {kFarFuture, {}}, wake);
        // The newest notice stands at the front of the list, ahead of the one about the forming
        // bar.
        EXPECT_EQ(t.app.notes.list.front().title, "Charts not ready");
        EXPECT_EQ(t.app.layout_replay.replay.mode, LayoutReplayMode::Choosing);
    }
}

TEST(LayoutReplay, PlaybackIsPacedByTheSpeedRowAndEndsPaused) {
    // Ten minutes give ten one-minute and two five-minute bars, so the last close is at 10:10.
    TwoCharts t(10);
    App& app = t.app;
    ReplayWake wake;
    // Steady times are handed in, so the test moves through seconds of playback without sleeping.
    const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
    start_layout_replay(layout_replay_context(app), kTen + kMin, kFarFuture, wake);
    // Play sets the first step for t0 itself, so the check at the same instant moves the clock
    // from 10:01 to 10:02 and plans the next step.
    layout_replay_play_pause(app, {kFarFuture, t0}, wake);  // due at once
    check_layout_replay(layout_replay_context(app), {kFarFuture, t0}, wake);
    EXPECT_EQ(app.layout_replay.replay.time, kTen + 2 * kMin);
    ASSERT_TRUE(app.layout_replay.replay.next_step);
    EXPECT_EQ(*app.layout_replay.replay.next_step, t0 + 1s);                          // speed row 2
    check_layout_replay(layout_replay_context(app), {kFarFuture, t0 + 999ms}, wake);  // not yet
    EXPECT_EQ(app.layout_replay.replay.time, kTen + 2 * kMin);
    layout_replay_cycle_speed(app, {kFarFuture, t0 + 999ms}, wake);  // 0.3 s from the click
    // A new speed throws away the wait already under way and counts afresh from the click: the
    // step planned for t0 + 1000 ms is now due at t0 + 1299 ms.
    EXPECT_EQ(*app.layout_replay.replay.next_step, t0 + 999ms + replay_speed_interval(3));
    // From 10:02 eight minutes remain to 10:10, so twenty checks, each long after the step is due,
    // reach the end with some to spare.
    for (int i = 0; i < 20; ++i)
        check_layout_replay(layout_replay_context(app), {kFarFuture, t0 + 10s * (i + 1)}, wake);
    EXPECT_EQ(app.layout_replay.replay.time, kTen + 10 * kMin);  // the last close of the 1-minute chart
    EXPECT_FALSE(app.layout_replay.replay.next_step);            // paused itself at the end
    EXPECT_FALSE(next_layout_replay_time(app, app.layout_replay.replay.time));

    // A chart leaving replay behind the layout's back ends it for every chart.
    stop_chart_replay(t.five());
    // The regular check finds that one chart has no replay left and ends the layout's, so the
    // charts never run on with only a part of them in replay.
    check_layout_replay(layout_replay_context(app), {kFarFuture, t0}, wake);
    EXPECT_EQ(app.layout_replay.replay.mode, LayoutReplayMode::Off);
    EXPECT_EQ(t.one().bars.size(), 10u);
}

TEST(ReplayDateDialog, OpensOnTheMonthOfTheReplayTimePausingIt) {
    struct Case {
        const char* name;
        bool active;
        bool playing;
        std::int64_t time;
        // The dialog keeps its month as the first day of it, so the wanted dates all have day 1.
        CivilDate want;  // none given: today's month
    } cases[] = {
        {"paused replay", true, false, kTen, {2024, 3, 1}},
        {"playing replay pauses", true, true, kTen - 5 * 86'400'000, {2024, 2, 1}},
        {"waiting for a candle", false, false, 0, {}},
    };
    for (const Case& c : cases) {
        TwoCharts t;
        App& app = t.app;
        ReplayWake wake;
        begin_layout_replay(layout_replay_context(app));
        if (c.active) {
            start_layout_replay(layout_replay_context(app), c.time, kFarFuture, wake);
            // A planned next step is what makes a replay count as playing; without one it is
            // paused.
            if (c.playing) app.layout_replay.replay.next_step = std::chrono::steady_clock::time_point{};
        }
        // This only files a request and pauses the playback; the modal does not exist until the
        // requests are applied.
        open_replay_date_dialog(app.layout_replay, app.active_slot.chart, app.shell.open_requests);
        apply_open_requests(app);  // as the frame does after the bar is drawn
        ASSERT_TRUE(app.modal) << c.name;
        const GoToDateState* s = dialog_state<GoToDateState>(*app.modal);
        ASSERT_NE(s, nullptr) << c.name;
        // While a candle is still being chosen there is no replay time, so the month comes from
        // the machine's clock, read in UTC.
        const CivilDate want = c.active ? c.want : month_of("UTC", base::system_clock().now_ms());
        EXPECT_EQ(s->shown_month, want) << c.name;
        EXPECT_FALSE(app.layout_replay.replay.next_step) << c.name;
    }
}

// A request is taken only while the layout replay is on and its charts are fit for it. If refused,
// no start is recorded and a notice says what is missing.
TEST(ReplayDateDialog, AStartTheLayoutCannotTakeKeepsTheDialogOpenWithANotice) {
    // Ten hours before 10:00, the midnight at which 4 March begins in UTC.
    const std::int64_t day = kTen - 10 * 3'600'000;
    struct Case {
        const char* name;
        bool running;
        bool daily;
        bool before_history;  // the replay shows no bar yet in any chart
        bool taken;
    } cases[] = {{"replay running", true, false, false, true},
                 {"replay before the first bars", true, false, true, true},
                 {"no layout replay", false, false, false, false},
                 {"a daily chart", true, true, false, false}};
    for (const Case& c : cases) {
        TwoCharts t;
        App& app = t.app;
        if (c.running) begin_layout_replay(layout_replay_context(app));
        if (c.before_history) {
            ReplayWake wake;
            // Starting a day before the first candle leaves both charts without a visible bar
            // while their history is held by the replay. The request must still be taken, so an
            // empty chart alone is no ground for a refusal.
            start_layout_replay(layout_replay_context(app), kTen - 86'400'000, kFarFuture, wake);
            ASSERT_TRUE(t.one().bars.empty()) << c.name;
        }
        // Set after the replay began, as a layout with a daily chart could not have begun one.
        if (c.daily) t.five().tf = {1, core::TimeUnit::Day};
        // The day is passed as a half-open span: its own start and the start of the next day.
        EXPECT_EQ(request_replay_from_date(replay_date_context(app), day, day + 86'400'000), c.taken) << c.name;
        EXPECT_EQ(app.dialogs.replay_start.has_value(), c.taken) << c.name;
        if (c.taken) {
            // The ids of both charts are kept with the request, so the layout it was made for is
            // known later.
            EXPECT_EQ(app.dialogs.replay_start->chart_ids.size(), 2u) << c.name;
            EXPECT_EQ(app.dialogs.replay_start->start_ms, day) << c.name;
        } else {
            ASSERT_FALSE(app.notes.list.empty()) << c.name;
            EXPECT_EQ(app.notes.list.front().body, "Load intraday history in every chart first.") << c.name;
        }
    }
}

TEST(ReplayDateDialog, MonthsMoveWithinTheCalendarAndNeverPastToday) {
    const CivilDate today{2024, 6, 15};
    // Stepping over a year's end changes the year as well, in both directions.
    EXPECT_EQ(move_month({2024, 1, 1}, -1), (CivilDate{2023, 12, 1}));
    EXPECT_EQ(move_month({2024, 12, 1}, 1), (CivilDate{2025, 1, 1}));
    EXPECT_EQ(move_month({-32767, 1, 1}, -1), (CivilDate{-32767, 1, 1}));  // the calendar's first month stays
    // With today on 15 June, May may move on to June, but June may not move on to July.
    EXPECT_TRUE(next_month_allowed({2024, 5, 1}, today));
    EXPECT_FALSE(next_month_allowed({2024, 6, 1}, today));
    // India is 5 h 30 min ahead of UTC, so this instant is exactly midnight on 1 March there and
    // still February in UTC.
    EXPECT_EQ(month_of("Asia/Kolkata", 1709231400000), (CivilDate{2024, 3, 1}));  // 2024-02-29 18:30 UTC
    EXPECT_EQ(month_of("UTC", 1709231400000), (CivilDate{2024, 2, 1}));
}

TEST(ReplayDateLoad, AsksForOlderCandlesThenStarts) {
    TwoCharts t;
    App& app = t.app;
    ReplayWake wake;
    const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
    const std::int64_t day = kTen - 10 * 3'600'000;  // 2024-03-04 00:00 UTC
    begin_layout_replay(layout_replay_context(app));
    // Only records the wish; the polls below do the work, and each looks at where the load stands
    // at the time it is given.
    request_replay_date_load(layout_replay_context(app), day, day + 86'400'000);
    poll_replay_date_load(layout_replay_context(app), {kFarFuture, t0}, wake);
    ASSERT_TRUE(app.layout_replay.older.deadline);  // the first chart needs older candles
    // The request is tied to one chart by its request id, and the reply further down has to name
    // the same id.
    EXPECT_EQ(app.layout_replay.older.chart_id, t.one().request_id);
    EXPECT_EQ(*app.layout_replay.older.deadline, t0 + 75s);
    // Ten seconds in, the deadline of 75 s has not passed and no reply has come, so this poll
    // leaves the load standing.
    poll_replay_date_load(layout_replay_context(app), {kFarFuture, t0 + 10s}, wake);  // still waiting
    EXPECT_TRUE(app.layout_replay.date_load);
    // The provider has nothing older for either chart: they join with what they hold.
    t.one().no_older_history = true;
    t.five().no_older_history = true;
    // The empty last argument means a reply without an error; a provider's failure puts its text
    // there.
    on_older_candles_reply(layout_replay_context(app), t.one().request_id, day, std::nullopt);
    poll_replay_date_load(layout_replay_context(app), {kFarFuture, t0 + 11s}, wake);
    EXPECT_FALSE(app.layout_replay.date_load);
    ASSERT_EQ(app.layout_replay.replay.mode, LayoutReplayMode::Active);
    // The day began at midnight, but the first candle held opens at 10:00 and closes at 10:01.
    EXPECT_EQ(app.layout_replay.replay.time, kTen + kMin);  // the first close after the day began
}

TEST(ReplayDateLoad, EveryFailureEndsTheLoadWithItsNotice) {
    const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
    const std::int64_t day = kTen - 10 * 3'600'000;
    struct Case {
        const char* name;
        // Each case gets a fresh layout with a load already requested for 4 March and brings about
        // one failure. The checks after it are shared: the load is gone and the notice names the
        // cause.
        std::function<void(TwoCharts&, ReplayWake&)> act;
        std::string body;
    } cases[] = {
        {"no reply within 75 s",
         [&](TwoCharts& t, ReplayWake& w) {
             poll_replay_date_load(layout_replay_context(t.app), {kFarFuture, t0}, w);
             // The first poll sent the request and set the deadline; a poll at exactly 75 s
             // already counts as too late.
             poll_replay_date_load(layout_replay_context(t.app), {kFarFuture, t0 + 75s}, w);
         },
         "The data provider took too long to return older candles."},
        {"the hub's error",
         [&](TwoCharts& t, ReplayWake& w) {
             poll_replay_date_load(layout_replay_context(t.app), {kFarFuture, t0}, w);
             // The provider's own words are added after the sentence that names the symbol.
             on_older_candles_reply(layout_replay_context(t.app), t.one().request_id, day,
                                    std::string("Rate limited."));
         },
         "TEST could not load older candles. Rate limited."},
        {"the layout changed",
         [&](TwoCharts& t, ReplayWake& w) {
             // The load remembers the ids it began with, so a changed id counts as another layout
             // even though the grid is the same.
             t.five().request_id += 1000;  // a new symbol gives the chart a new session
             poll_replay_date_load(layout_replay_context(t.app), {kFarFuture, t0}, w);
         },
         "The chart layout changed while loading the selected date."},
        {"history begins after the day",
         [&](TwoCharts& t, ReplayWake& w) {
             // With nothing older to be had in either chart, the poll goes on to look for a start
             // instead of asking for candles and waiting.
             t.one().no_older_history = true;
             t.five().no_older_history = true;
             // Moves the wanted day to the span from 2 March 10:00 to 3 March 10:00. It ends a
             // full day before the first candle, whereas the midnight of 4 March would do, since
             // that day holds candles.
             t.app.layout_replay.date_load->day_start = kTen - 2 * 86'400'000;
             t.app.layout_replay.date_load->next_day_start = kTen - 86'400'000;
             poll_replay_date_load(layout_replay_context(t.app), {kFarFuture, t0}, w);
         },
         "TEST 1m has no history that reaches this date."},
        {"nothing closed yet",
         [&](TwoCharts& t, ReplayWake& w) {
             t.one().no_older_history = true;
             t.five().no_older_history = true;
             // At 10:00:30 the first candle is still forming until 10:01, so there is no close to
             // start from.
             poll_replay_date_load(layout_replay_context(t.app), {kTen + 30'000, t0}, w);
         },
         "No closed candles are available after the selected date yet."},
        {"the request limit",
         [&](TwoCharts& t, ReplayWake& w) {
             // Sets the count straight to the limit, so that the next poll has to give up instead
             // of sending one more request.
             t.app.layout_replay.date_load->requests_sent = kReplayLoadMaxRequests;
             poll_replay_date_load(layout_replay_context(t.app), {kFarFuture, t0}, w);
         },
         "Stopped loading older candles at the limit of 60 requests or 2000000 candles per chart. Choose a later "
         "date."},
        {"the data source changed",
         [&](TwoCharts& t, ReplayWake&) { on_chart_source_changed(layout_replay_context(t.app), t.five().request_id); },
         "The data provider changed while loading the selected date."},
    };
    for (const Case& c : cases) {
        TwoCharts t;
        ReplayWake wake;
        begin_layout_replay(layout_replay_context(t.app));
        request_replay_date_load(layout_replay_context(t.app), day, day + 86'400'000);
        c.act(t, wake);
        EXPECT_FALSE(t.app.layout_replay.date_load) << c.name;
        ASSERT_FALSE(t.app.notes.list.empty()) << c.name;
        EXPECT_EQ(t.app.notes.list.front().title, "Couldn\u2019t start replay on that date") << c.name;
        std::string body = c.body;
        // The table writes TEST for the first chart's ticker, which is put in here; bodies without
        // that word are compared as they stand.
        if (const auto at = body.find("TEST"); at != std::string::npos)
            body.replace(at, 4, core::symbol_ticker(t.one().symbol.id));
        EXPECT_EQ(t.app.notes.list.front().body, body) << c.name;
    }
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// Four charts of one-minute bars in a 1000 x 800 area drawn through the chart grid.
struct FourCharts : ::testing::Test {
    AppHarness h;
    App& app = *h.app;
    RecordingPainter painter;
    // With its corner at the origin, the cells can be worked out by hand: the four split at about
    // x = 500 and y = 400.
    static constexpr Rect kArea{{0, 0}, {1000, 800}};

    void SetUp() override {
        set_layout_grid(store_write_for_tests(), app, LayoutGrid::Four);
        // The callback sees chart i as the active slot, so the same lines fill each of the four
        // charts.
        for (std::uint64_t i = 0; i < 4; ++i)
            with_chart_at(app, i, [](App& a) {
                Chart& c = a.active_slot.chart;
                c.tf = {1, core::TimeUnit::Minute};
                set_chart_bars(c, bars_from_closes(std::vector<double>(300, 100.0), kTen, kMin), true);
            });
        app.layout.sync.crosshair = true;
    }
    // `before` and `after` draw what the frame draws around the chart area (bars, menus, popups).
    void draw(const std::function<void(PanelEnv&)>& before = {}, const std::function<void(PanelEnv&)>& after = {}) {
        // The painter gathers shapes until it is cleared, so each frame starts with an empty one.
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            if (before) before(env);
            chart_grid_panel(store_write_for_tests(), app, env, kArea, false);
            if (after) after(env);
        });
    }
    // Reads the time handed to chart i by the others. Going through with_chart_at makes it work
    // for any chart, whether active or not.
    std::optional<std::int64_t> synced_of(std::uint64_t i) {
        std::optional<std::int64_t> t;
        with_chart_at(app, i, [&](App& a) { t = a.active_slot.ui.synced_time; });
        return t;
    }
};

// The shared time is gathered while the charts are drawn, so a chart drawn earlier in the frame
// cannot have it yet. That is why the others are checked a frame after it is known.
TEST_F(FourCharts, TheCrosshairOfTheChartUnderThePointerReachesTheOthersNextFrame) {
    const auto cells = grid_cell_rects(LayoutGrid::Four, kArea);
    h.frames.pointer_at({cells[2].center().x, cells[2].center().y});
    draw();
    draw();
    ASSERT_TRUE(app.layout.shared_crosshair_time);
    draw();
    for (std::uint64_t i : {0, 1, 3}) EXPECT_EQ(synced_of(i), app.layout.shared_crosshair_time) << i;
    EXPECT_FALSE(synced_of(2));  // the chart under the pointer draws its own

    app.layout.sync.crosshair = false;  // still followed, but handed to no chart
    draw();
    EXPECT_TRUE(app.layout.shared_crosshair_time);
    EXPECT_FALSE(synced_of(0));

    app.layout.sync.crosshair = true;
    // Half a pixel past the right edge of the first cell the pointer is over no chart. That clears
    // the shared time in the same frame, and the others lose theirs in the next.
    h.frames.pointer_at({cells[0].max.x + 0.5f, cells[0].center().y});  // the gap between two cells
    draw();
    EXPECT_FALSE(app.layout.shared_crosshair_time);
    draw();
    EXPECT_FALSE(synced_of(1));
}

TEST_F(FourCharts, APressInAnotherCellMakesItsChartActiveUnlessTheReplayBarIsThere) {
    const auto cells = grid_cell_rects(LayoutGrid::Four, kArea);
    testing_util::click_at(h.frames, cells[3].center(), [&] { draw(); });
    EXPECT_EQ(app.active_chart_index, 3u);
    // The secondary button activates as well.
    h.frames.pointer_at(cells[1].center());
    draw();
    // Button 1 is the secondary one in ImGui. Press and release each get a frame of their own, so
    // both are seen by the panel.
    h.frames.button(1, true);
    draw();
    h.frames.button(1, false);
    draw();
    EXPECT_EQ(app.active_chart_index, 1u);
    app.modal.reset();  // the secondary click also asked for the chart's settings
    // Makes the lower right chart active first, so that a press falling through the replay bar
    // would show as a change to chart 2.
    testing_util::click_at(h.frames, cells[3].center(), [&] { draw(); });

    // The layout replay bar floats over the lower left cell.
    begin_layout_replay(layout_replay_context(app));
    ASSERT_EQ(app.layout_replay.replay.mode, LayoutReplayMode::Choosing);
    // The bar has to be drawn before its place on the screen can be asked for.
    draw();
    draw();
    // Works out to (30, 744), near the lower left corner. The two checks below make sure the point
    // lies both in cell 2 and on the bar; without them the test could pass by missing both.
    const Vec2 on_bar{kArea.min.x + 30.0f, kArea.max.y - 74.0f + 18.0f};
    ASSERT_TRUE(cells[2].contains(on_bar));
    ASSERT_TRUE(layout_replay_bar_contains(app.layout_replay, app.modal.has_value(), h.frames.ui(), on_bar));
    testing_util::click_at(h.frames, on_bar, [&] { draw(); });
    EXPECT_EQ(app.active_chart_index, 3u);
}

TEST_F(FourCharts, APressWhileAPopupIsOpenOnlyClosesIt) {
    const auto cells = grid_cell_rects(LayoutGrid::Four, kArea);
    const WidgetId menu = 0x74657374ULL;             // a menu of the top bar
    const Rect menu_button{{900, 700}, {960, 720}};  // the menu drops below the area
    // ImGui opens a pop-up only inside a frame, while a case's open step runs between frames. The
    // flag carries the wish into the next draw, and list_open carries the answer back out.
    bool open_list = false, list_open = false;       // a pop-up of the toolkit itself
    auto top_menu = [&](PanelEnv& env) {
        menu_popup(env.ui, env.fonts, env.palette, menu, 120.0f, false, [](MenuBody& m) { m.row(24.0f); });
        // exchange clears the flag as it reads it; if it stayed set, each frame would open the
        // list again and the press could never be seen to close it.
        if (std::exchange(open_list, false)) ImGui::OpenPopup("##test-list");
        ImGui::SetNextWindowPos({900, 700});
        // BeginPopup is true only while the list is open, and only then may EndPopup be called.
        list_open = ImGui::BeginPopup("##test-list");
        if (list_open) {
            ImGui::Dummy({60, 60});
            ImGui::EndPopup();
        }
    };
    // Drawn after the charts, so these pop-ups handle the press later in the frame than the chart
    // under the pointer does. The charts must hold back although nothing has closed the pop-up
    // yet.
    auto chart_popups = [&](PanelEnv& env) {
        DialogEnv d{env.ui, env.fonts, env.palette};
        show_colour_popup(app.shell.color_popup, d);
        show_chart_menus(store_write_for_tests(), app, d);
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> is_open;
    } cases[] = {
        {"a menu drawn before the charts", [&] { open_menu(h.frames.ui(), menu, menu_button); },
         [&] { return menu_open(h.frames.ui(), menu); }},
        {"the colour picker drawn after them",
         [&] { open_colour_popup(app.shell.color_popup, 0, 0xFF0000FFu, 900, 700); },
         [&] { return app.shell.color_popup.target != kNoColourTarget; }},
        {"a list of the toolkit", [&] { open_list = true; }, [&] { return list_open; }},
        {"a study menu drawn after them",
         [&] {
             // The menu belongs to a study, so a real one is added to the active chart to give it
             // a valid id.
             const std::uint64_t id = add_study_with_defaults(app, *series::find_builtin("sma"));
             app.dialogs.study_menu = StudyMenuRequest{id, 900, 700, false};
         },
         [&] { return app.dialogs.study_menu.has_value(); }},
    };
    for (const Case& c : cases) {
        // The case before ended with chart 3 active, so chart 0 is made active again for the last
        // checks to mean anything.
        set_active_chart(app, 0);
        c.open();
        // The pop-ups are placed from (900, 700), away from the middle of this cell, so the press
        // falls outside them and on a chart that is not active.
        h.frames.pointer_at(cells[3].center());
        // Two frames before the press let the pop-up open and be on the screen, which the next
        // check requires of each case.
        draw(top_menu, chart_popups);
        draw(top_menu, chart_popups);
        ASSERT_TRUE(c.is_open()) << c.name;
        h.frames.button(0, true);
        draw(top_menu, chart_popups);
        h.frames.button(0, false);
        draw(top_menu, chart_popups);
        EXPECT_FALSE(c.is_open()) << c.name;
        // The press closed the pop-up and did nothing else: chart 3 lay under it, yet chart 0 is
        // still active.
        EXPECT_EQ(app.active_chart_index, 0u) << c.name;
        // With the pop-up gone the next press activates the chart.
        testing_util::click_at(h.frames, cells[3].center(), [&] { draw(top_menu, chart_popups); });
        EXPECT_EQ(app.active_chart_index, 3u) << c.name;
    }
}

}  // namespace
}  // namespace orv::app
