// Alerts in the window: the frame's pass feeds them from the active chart or
// from bar series of their own, and a firing shows a toast and a notice and
// lands in the log.
#include "app/alerts/alerts.hpp"
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts_panel.hpp"
#include "app/app.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/chart_slot.hpp"
#include "app/notes/notes_state.hpp"
#include "app/theme.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/drawings_store.hpp"
#include "app/frame.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/side/notice_rows.hpp"
#include "core/markets.hpp"
#include "data/http.hpp"
#include "engine/alerts/alert_delivery.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/alerts/alert_series.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/app/chart_test_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <date/tz.h>

#include <chrono>
#include <regex>
#include <thread>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// Runs alerts through whole app frames and checks what comes out: log rows, a toast, notices,
// stored rows and a webhook's outcome. The fixture sets app_frame_update as the frame body; the
// frame tests store an alert with alert_to_json, pump frames until the log fills, then read the
// runtime, the workspace or a recording painter. The AlertsOneAnswer tests draw no frames: two of
// them use OneAnswer, whose chart and series map hold the same bars. The remaining tests cover
// level checks, a moved drawing reaching its stored alert, and the start of an interval around a
// given time.
struct AlertsInTheWindow : ::testing::Test {
    AppHarness h;

    AlertsInTheWindow() { h.app->frame_body = &app_frame_update; }

    // Frames until `done` holds, or a minute has passed.
    template <class Done>
    bool frames_until(Done&& done) {
        // The frame runs before `done` is asked, so each answer reflects the state that very frame
        // left behind. A false return means the time ran out, which is why callers assert on it.
        return orv::test::wait_until([&] {
            h.frames.app_frame(*h.app);
            return done();
        });
    }
    // Stores a 1h "price greater than" alert and returns its id, read from the last entry of the
    // runtime's list, where a new alert lands. The level decides the outcome: 0.0 lies under every
    // positive price, so the alert fires once it has bars, while 1e9 keeps it quiet.
    std::int64_t add(std::string symbol, double level) {
        engine::Alert a;
        a.symbol = std::move(symbol);
        a.tf = "1h";
        a.condition = engine::condition::Price{engine::AlertOp::GreaterThan, level};
        EXPECT_TRUE(engine::alert_to_json(store_write_for_tests(), h.app->alerts.runtime, h.app->workspace, a));
        return h.app->alerts.runtime.alerts.back().alert.id;
    }
};

TEST_F(AlertsInTheWindow, AnAlertOnTheChartFiresOnceWithAToastANoticeAndALogRow) {
    const std::int64_t id = add(h.app->active_slot.chart.symbol.id, 0.0);
    ASSERT_TRUE(frames_until([&] { return !h.app->alerts.runtime.log.empty(); })) << "the alert never fired";
    EXPECT_EQ(h.app->alerts.runtime.log.front().alert_id, id);
    EXPECT_TRUE(h.app->alerts.runtime.series.empty()) << "the chart serves its own symbol";
    ASSERT_EQ(h.app->notes.toasts.size(), 1u);
    EXPECT_FALSE(h.app->notes.list.empty());
    EXPECT_FALSE(any_active_alert(h.app->alerts, h.app->workspace)) << "a once alert turns itself off";
    // The price is still above 0 in these five frames, so an alert left armed would add more rows
    // to the log.
    for (int i = 0; i < 5; ++i) h.frames.app_frame(*h.app);
    EXPECT_EQ(h.app->alerts.runtime.log.size(), 1u);
    // The firing reached the workspace: a fresh load sees it.
    const engine::AlertRuntime again = engine::load_alert_runtime(store_write_for_tests(), h.app->workspace, {});
    ASSERT_EQ(again.log.size(), 1u);
    ASSERT_EQ(again.alerts.size(), 1u);
    // The count of firings has to be stored with the alert, not just the log row.
    EXPECT_EQ(again.alerts[0].alert.fired, 1u);
}

// The first painted text that matches `pattern` whole.
std::string first_text_like(const RecordingPainter& painter, const char* pattern) {
    // regex_match takes a text only when the pattern covers all of it, so a time inside a longer
    // sentence is passed over.
    const std::regex re(pattern);
    for (const std::string& t : testing_util::texts(painter))
        if (std::regex_match(t, re)) return t;
    // Empty stands for "nothing painted matched"; callers must check for it before cutting the
    // text up.
    return {};
}

// The log and the notification write the time in different formats, and both must name the same
// hour and minute whatever zone the chart is set to.
TEST_F(AlertsInTheWindow, OneFiringShowsOneTimeInTheLogAndInTheNotifications) {
    Chart& chart = h.app->active_slot.chart;
    // The chart shows its bars in a zone hours away from the computer's.
    const date::time_zone* computer = computer_zone();
    // The test proves something only if the two zones differ, so a computer set to Asia/Kolkata
    // gets New York on the chart and every other one gets Kolkata. An unknown computer zone counts
    // as not being in India.
    const bool in_india = computer && computer->name() == "Asia/Kolkata";
    chart.display_zone = core::zone_or_utc(in_india ? "America/New_York" : "Asia/Kolkata");
    add(chart.symbol.id, 0.0);
    ASSERT_TRUE(frames_until([&] { return !h.app->alerts.runtime.log.empty(); })) << "the alert never fired";

    // One painter for each surface, so that a time found in one cannot have come from the other.
    RecordingPainter log_painter, note_painter;
    h.frames.frame([&] {
        PanelEnv env{h.frames.ui(), h.frames.fonts(), log_painter, h.app->theme.theme, 0.0};
        (void)alert_log_tab({h.app->alerts.runtime, h.app->workspace, h.app->notes}, env, {{0, 0}, {1200, 300}});
    });
    h.frames.frame([&] {
        PanelEnv env{h.frames.ui(), h.frames.fonts(), note_painter, h.app->theme.theme, 0.0};
        (void)notice_rows(env, h.app->notes.list, {{0, 0}, {320, 600}}, 0.0f);
    });
    // The two times can be compared only if both belong to one event, so the newest notice is tied
    // to the newest log row first.
    ASSERT_EQ(h.app->notes.list.front().title, h.app->alerts.runtime.log.front().name)
        << "the newest notice is the firing's";
    const std::string logged = first_text_like(log_painter, R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    // The notification's time carries its zone's offset after the hour and minute.
    const std::string noticed = first_text_like(note_painter, R"(\d\d:\d\d UTC.*)");
    // Both texts must be there before they are cut: substr(11, 5) on an empty string throws.
    ASSERT_FALSE(logged.empty());
    ASSERT_FALSE(noticed.empty());
    // The log's hour starts at index 11, after a ten-character date and a space: "2026-12-17
    // 12:20:05" gives "12:20", to be compared with the first five characters of a text such as
    // "12:20 UTC+1".
    EXPECT_EQ(logged.substr(11, 5), noticed.substr(0, 5)) << "log " << logged << ", notification " << noticed;
}

// A firing whose webhook answered 500 reads as what it is in the window's
// log, not as a plain firing: the frame takes the delivery's word in, stores
// it with the firing and the log's row says the webhook refused it.
TEST_F(AlertsInTheWindow, AFiringWhoseWebhookAnswers500SaysSoInTheLog) {
    // Lets the client accept the test server's own certificate for the length of this test. The
    // setting is not tied to one agent, so the destructor clears it for the tests that follow.
    // Being declared first, the guard is destroyed after the server and the agent's setup.
    struct TrustedRoots {
        TrustedRoots() { EXPECT_TRUE(data::set_extra_trusted_roots(test::TestCertificates::shared().ca_file())); }
        ~TrustedRoots() { data::set_extra_trusted_roots({}); }
    } roots;
    test::TestServer hook{test::TestCertificates::shared()};
    hook.route("/hook", test::Reply::text("boom", 500));
    engine::DeliverySetup setup;
    data::HttpAgentConfig config;
    config.request_timeout = std::chrono::seconds(30);
    setup.http = data::HttpAgent(config);
    engine::AlertRuntime& rt = h.app->alerts.runtime;
    // Delivery is started before the alert is stored and before any frame runs, so the firing
    // finds it already set up.
    engine::start_alert_delivery(rt, setup);
    engine::Alert a;
    a.symbol = h.app->active_slot.chart.symbol.id;
    a.tf = "1h";
    a.condition = engine::condition::Price{engine::AlertOp::GreaterThan, 0.0};
    a.webhook = hook.url("/hook");
    // With the notification and the sound off, the webhook is the one way left, and the firing's
    // deliveries can be compared with a list of a single outcome.
    a.notify = false;
    a.sound = false;
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, h.app->workspace, a));
    // The port is known only once the server runs, so the expected place is put together here. It
    // starts in lower case, as the outcome stores it; the row's text capitalises it.
    const std::string place = "webhook to 127.0.0.1:" + std::to_string(hook.port());
    const std::vector<engine::DeliveryOutcome> refused{
        {place, engine::DeliveryState::Refused, "the server answered with status 500"}};
    // Waiting for a row alone would not do, as the server's answer can arrive frames after the
    // firing. The emptiness test comes first because front() needs an element.
    ASSERT_TRUE(frames_until([&] { return !rt.log.empty() && rt.log.front().deliveries == refused; }))
        << "the window never heard how the delivery went";
    EXPECT_EQ(engine::load_alert_runtime(store_write_for_tests(), h.app->workspace, {}).log.front().deliveries, refused)
        << "the outcome is not stored with the firing";

    RecordingPainter painter;
    h.frames.frame([&] {
        PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
        (void)alert_log_tab({rt, h.app->workspace, h.app->notes}, env, {{0, 0}, {1600, 300}});
    });
    // The row tells the refusal as far as its cell holds; its hover every word.
    const std::string told = "Webhook to 127.0.0.1:" + std::to_string(hook.port()) + " refused";
    const auto shown = testing_util::texts(painter);
    EXPECT_TRUE(std::ranges::any_of(shown, [&](const std::string& t) { return t.starts_with(told); }))
        << "the log's row does not tell the refusal";
    // With one way there is one line and no line break: the place, its state, then the server's
    // words.
    EXPECT_EQ(alert_delivery_text(rt.log.front()).lines, told + ": the server answered with status 500");
    // The runtime belongs to the fixture and outlives this body, so delivery is finished here,
    // while the server and the extra roots still exist.
    EXPECT_TRUE(engine::finish_delivery(rt, std::chrono::seconds(60)));
}

TEST_F(AlertsInTheWindow, AnAlertOnAnotherSymbolWatchesASeriesOfItsOwn) {
    // If the chart already showed this symbol it would serve the alert itself, and no series would
    // be opened.
    ASSERT_NE(h.app->active_slot.chart.symbol.id, "NASDAQ:AAPL");
    add("NASDAQ:AAPL", 0.0);
    ASSERT_TRUE(frames_until([&] { return !h.app->alerts.runtime.log.empty(); })) << "the alert never fired";
    ASSERT_EQ(h.app->alerts.runtime.series.size(), 1u);
    // The firing has turned the alert off, yet its series is still held at this point; it goes
    // with the next frame's pass.
    EXPECT_FALSE(h.app->alerts.runtime.series.begin()->second.bars.empty());
    // With no active alert left, the series is closed on the next frame.
    h.frames.app_frame(*h.app);
    EXPECT_TRUE(h.app->alerts.runtime.series.empty());
}

// No study with the id 77 is put on the chart, and the symbol is another one too, so the values
// have to come from a study built from the alert's own study_spec. An average of positive prices
// is above 0, which makes the alert fire.
TEST_F(AlertsInTheWindow, APlotAlertWhoseStudyIsNotOnTheChartRunsItsOwn) {
    engine::Alert a;
    a.symbol = "NASDAQ:AAPL";
    a.tf = "1h";
    // Titled as the dialog titles the SMA's one plot, "MA".
    a.condition = engine::condition::Plot{77, "SMA", 0, "SMA MA", engine::AlertOp::GreaterThan, 0.0};
    a.study_spec = engine::StudySpec{"sma", base::json::Value()};
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), h.app->alerts.runtime, h.app->workspace, a));
    const std::int64_t id = h.app->alerts.runtime.alerts.back().alert.id;
    ASSERT_TRUE(frames_until([&] { return !h.app->alerts.runtime.log.empty(); })) << "the plot alert never fired";
    EXPECT_EQ(h.app->alerts.runtime.log.front().alert_id, id);
    // The default message drops the exchange from the symbol, takes the plot's title as stored in
    // the condition, and prints the level 0.0 as "0".
    EXPECT_EQ(h.app->alerts.runtime.log.front().message, "AAPL \u2014 SMA MA greater than 0");
}

TEST_F(AlertsInTheWindow, AFailedDeleteKeepsTheAlertAndSaysSo) {
    const std::int64_t id = add("NASDAQ:AAPL", 1e9);
    // RAISE(ABORT) makes SQLite undo the DELETE and report an error, so the removal fails in the
    // database itself while reads and other writes go on working.
    ASSERT_TRUE(h.app->workspace.db(store_write_for_tests())
                    .exec("CREATE TRIGGER keep BEFORE DELETE ON alerts BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    // Counted beforehand, since only the one notice added by the failed removal matters, not what
    // the list held already.
    const std::size_t notes = h.app->notes.list.size();
    EXPECT_FALSE(remove_alert(store_write_for_tests(), alerts_context(*h.app), id));
    EXPECT_EQ(h.app->alerts.runtime.alerts.size(), 1u);
    EXPECT_EQ(h.app->notes.list.size(), notes + 1);
    ASSERT_TRUE(h.app->workspace.db(store_write_for_tests()).exec("DROP TRIGGER keep"));
    // The same call succeeds once the trigger is gone, so the failed attempt left the alert in a
    // state from which it can still be removed.
    EXPECT_TRUE(remove_alert(store_write_for_tests(), alerts_context(*h.app), id));
    EXPECT_TRUE(h.app->alerts.runtime.alerts.empty());
}

// The window serves an alert on the active chart from the chart's bars, the
// background process from a series of its own: on the same bars at the same
// moment they must watch the same pair.
struct OneAnswer {
    Chart chart;
    engine::AlertSeriesMap series;
    engine::Alert alert;
    // Ten hourly bars from kT0 open at +0h to +9h, so this is the open of the last one, the bar
    // still forming at `now`.
    std::int64_t bar_open = test::kT0 + 9 * 3'600'000;
    std::int64_t now = bar_open + 348'000;  // 5.8 minutes into the hour

    OneAnswer() {
        chart.symbol = test::symbol_of("BINANCE:BTCUSDT");
        chart.tf = core::Timeframe{1, core::TimeUnit::Hour};
        // The last close, 200.5, is chosen to lie between the line's 200 at the bar's open and its
        // 200.97 at `now`. A path that read the line at the open would find the price above it,
        // and one that read it at `now` would find it below.
        chart.bars = test::hourly(test::kT0, {190, 192, 194, 196, 198, 199, 200, 200, 200, 200.5});
        alert.symbol = chart.symbol.id;
        alert.tf = "1h";
        engine::AlertSeries s;
        s.bars = chart.bars;
        // The key is made from the alert, so its symbol and interval have to be set before this
        // line.
        series.emplace(engine::alert_series_key(alert), std::move(s));
    }
    // Both paths are handed the same fixed `now`, so the answers do not depend on the clock. An
    // empty result means there is nothing to compare at that moment.
    std::optional<engine::WatchedPair> window() const { return chart_alert_values(alert, chart, now); }
    std::optional<engine::WatchedPair> background() const { return engine::alert_price_values(series, alert, now); }
};

TEST(AlertsOneAnswer, TheWindowAndTheBackgroundSeeOneLineLevel) {
    // Times are offsets from the last bar's open: t1 in hours before it, t2 in milliseconds after
    // it, negative when the line's second point lies earlier. has_level says whether the line
    // exists at `now`, 348,000 ms after the open.
    struct Case {
        const char* what;
        std::int64_t t1_hours_back, t2_after_open_ms;
        bool extend;
        bool has_level;
    };
    // A line rising 10 an hour that reaches 200 at the bar's open: 200.97 at now.
    const Case cases[] = {
        {"rising extended line", 10, -5 * 3'600'000, true, true},
        {"line ending between the bar's open and now", 10, 120'000, false, false},
        {"line ending after now", 10, 3'000'000, false, true},
    };
    for (const Case& c : cases) {
        OneAnswer o;
        const std::int64_t t1 = o.bar_open - c.t1_hours_back * 3'600'000;
        const std::int64_t t2 = o.bar_open + c.t2_after_open_ms;
        // The line is 100 at t1 and gains 10 an hour. With t1 ten hours before the open, `now` is
        // 10.0967 hours along, which gives 200.97. In the first case t2 is five hours before the
        // open, at 150, and only the extension carries the line on to `now`.
        const auto level_at = [&](std::int64_t t) { return 100.0 + double(t - t1) / 3'600'000.0 * 10.0; };
        o.alert.condition =
            engine::condition::Line{engine::AlertOp::GreaterThan, t1, 100.0, t2, level_at(t2), c.extend, {}};
        const auto w = o.window();
        const auto b = o.background();
        // Both must agree on having a level before either is read; after this, testing `w` alone
        // is enough for both.
        ASSERT_EQ(w.has_value(), b.has_value()) << c.what;
        EXPECT_EQ(w.has_value(), c.has_level) << c.what;
        if (!w) continue;
        EXPECT_DOUBLE_EQ(w->b, b->b) << c.what;
        EXPECT_DOUBLE_EQ(w->b, level_at(o.now)) << c.what;
        EXPECT_EQ(w->a > w->b, b->a > b->b) << c.what << ": one fires, the other not";
    }
}

TEST(AlertsOneAnswer, APlotAlertOfAnotherIntervalIsNotServedByTheChart) {
    OneAnswer o;
    StudyEntry volume;
    volume.id = 41;
    volume.key = "vol";
    volume.instance = test::study_of("volume");
    o.chart.studies.push_back(std::move(volume));
    // The condition names study 0 while the chart's entry is 41, but both carry "vol". The 1h
    // check below shows that differing ids do not keep the chart from serving the alert.
    o.alert.condition = engine::condition::Plot{0, "Vol", 0, "Volume", engine::AlertOp::GreaterThan, 3772.0, "vol"};
    o.alert.tf = "1D";
    EXPECT_FALSE(served_by_chart(o.alert, o.chart)) << "a 1D alert watches its own daily volume";
    // Nothing but the interval changes between the two checks, so the interval alone decides the
    // answer.
    o.alert.tf = "1h";
    EXPECT_TRUE(served_by_chart(o.alert, o.chart));
}

TEST(AlertsOneAnswer, NonFiniteLevelsAreRefusedByTheOneCheck) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        engine::Condition condition;
        bool ok;
    };
    // Infinity of either sign and NaN are refused for all three kinds, for a line even when just
    // one of its prices is bad. A plot with no level at all is a valid condition and must not be
    // mistaken for a bad one.
    const Case cases[] = {
        {engine::condition::Plot{1, "Vol", 0, "Volume", engine::AlertOp::GreaterThan, inf}, false},
        {engine::condition::Plot{1, "Vol", 0, "Volume", engine::AlertOp::GreaterThan, nan}, false},
        {engine::condition::Plot{1, "Vol", 0, "Volume", engine::AlertOp::GreaterThan, std::nullopt}, true},
        {engine::condition::Price{engine::AlertOp::GreaterThan, -inf}, false},
        {engine::condition::Line{engine::AlertOp::GreaterThan, 0, nan, 1, 2, false, {}}, false},
        {engine::condition::Price{engine::AlertOp::GreaterThan, 5}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::check_alert_condition(c.condition).has_value(), c.ok);
}

TEST_F(AlertsInTheWindow, MovingADrawingWithAnAlertStoresTheAlertsNewLine) {
    Chart& chart = h.app->active_slot.chart;
    Drawing d;
    d.id = 9001;
    d.tool = DrawTool::TrendLine;
    d.pts = {Anchor{test::kT0, 100.0}, Anchor{test::kT0 + 3'600'000, 110.0}};
    chart.drawings.push_back(d);
    // The vector is edited directly, so the test raises the revision itself before the store
    // write, and does so again after the move below.
    ++chart.drawings_revision;
    drawings_store_write(store_write_for_tests(), *h.app, true);
    engine::Alert a;
    a.symbol = chart.symbol.id;
    a.tf = "1h";
    // The condition is derived from the drawing, not typed in, so the stored line starts at the
    // anchors' 100 and 110.
    a.condition = *drawing_line(d, engine::AlertOp::CrossingUp);
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), h.app->alerts.runtime, h.app->workspace, a));

    // Only the second anchor's price moves, from 110 to 130. The stored alert must take the new
    // price and keep its CrossingUp, which is the alert's own setting and no part of the drawing.
    chart.drawings.back().pts[1].p = 130.0;
    ++chart.drawings_revision;
    drawings_store_write(store_write_for_tests(), *h.app, true);
    // Read back from the workspace into a fresh runtime, because an update made in memory alone
    // would not show here.
    const engine::AlertRuntime stored = engine::load_alert_runtime(store_write_for_tests(), h.app->workspace, {});
    ASSERT_EQ(stored.alerts.size(), 1u);
    const auto* line = std::get_if<engine::condition::Line>(&stored.alerts[0].alert.condition);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->p2, 130.0) << "the background process watches the line as it now sits";
    EXPECT_EQ(line->op, engine::AlertOp::CrossingUp);
}

TEST(AlertBuckets, StartOfTheAlertsIntervalAroundNow) {
    const std::int64_t now = 1'797'510'000'000;  // 2026-12-17 12:20 UTC
    // 12:20 goes back 44,400,000 ms to midnight UTC for a day, and 1,200,000 ms to 12:00 for four
    // hours.
    EXPECT_EQ(alert_bucket_start("1D", now), 1'797'465'600'000);
    EXPECT_EQ(alert_bucket_start("4h", now), 1'797'508'800'000);
    EXPECT_EQ(alert_bucket_start("1M", now), 1'797'465'600'000) << "a month uses a day";
    // An interval that does not parse falls back to the day, giving the same midnight as "1D".
    EXPECT_EQ(alert_bucket_start("nonsense", now), 1'797'465'600'000);
}

}  // namespace
}  // namespace orv::app
