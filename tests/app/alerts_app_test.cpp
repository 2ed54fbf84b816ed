// Alerts in the window: the frame's pass feeds them from the active chart or
// from bar series of their own, and a firing shows a toast and a notice and
// lands in the log.
#include "app/alerts/alerts.hpp"
#include "app/frame.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orv::app {
namespace {

using testing_util::AppHarness;

struct AlertsInTheWindow : ::testing::Test {
    AppHarness h;

    AlertsInTheWindow() { h.app->frame_body = &app_frame_update; }

    // Frames until `done` holds, or a minute has passed.
    template <class Done>
    bool frames_until(Done&& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            h.frames.app_frame(*h.app);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::int64_t add(std::string symbol, double level) {
        engine::Alert a;
        a.symbol = std::move(symbol);
        a.tf = "1h";
        a.condition = engine::condition::Price{engine::AlertOp::GreaterThan, level};
        EXPECT_TRUE(engine::alert_to_json(h.app->alerts.runtime, h.app->workspace, a));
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
    EXPECT_FALSE(any_active_alert(*h.app)) << "a once alert turns itself off";
    for (int i = 0; i < 5; ++i) h.frames.app_frame(*h.app);
    EXPECT_EQ(alert_log_count(*h.app), 1u);
    // The firing reached the workspace: a fresh load sees it.
    const engine::AlertRuntime again = engine::load_alert_runtime(h.app->workspace, {});
    ASSERT_EQ(again.log.size(), 1u);
    ASSERT_EQ(again.alerts.size(), 1u);
    EXPECT_EQ(again.alerts[0].alert.fired, 1u);
}

TEST_F(AlertsInTheWindow, AnAlertOnAnotherSymbolWatchesASeriesOfItsOwn) {
    ASSERT_NE(h.app->active_slot.chart.symbol.id, "NASDAQ:AAPL");
    add("NASDAQ:AAPL", 0.0);
    ASSERT_TRUE(frames_until([&] { return !h.app->alerts.runtime.log.empty(); })) << "the alert never fired";
    ASSERT_EQ(h.app->alerts.runtime.series.size(), 1u);
    EXPECT_FALSE(h.app->alerts.runtime.series.begin()->second.bars.empty());
    // With no active alert left, the series is closed on the next frame.
    h.frames.app_frame(*h.app);
    EXPECT_TRUE(h.app->alerts.runtime.series.empty());
}

TEST_F(AlertsInTheWindow, APlotAlertWhoseStudyIsNotOnTheChartRunsItsOwn) {
    engine::Alert a;
    a.symbol = "NASDAQ:AAPL";
    a.tf = "1h";
    a.condition = engine::condition::Plot{77, "SMA", 0, "SMA", engine::AlertOp::GreaterThan, 0.0};
    a.study_spec = engine::StudySpec{"sma", base::json::Value()};
    ASSERT_TRUE(engine::alert_to_json(h.app->alerts.runtime, h.app->workspace, a));
    const std::int64_t id = h.app->alerts.runtime.alerts.back().alert.id;
    ASSERT_TRUE(frames_until([&] { return !h.app->alerts.runtime.log.empty(); })) << "the plot alert never fired";
    EXPECT_EQ(h.app->alerts.runtime.log.front().alert_id, id);
    EXPECT_EQ(h.app->alerts.runtime.log.front().message, "AAPL \u2014 SMA greater than 0");
}

TEST_F(AlertsInTheWindow, AFailedDeleteKeepsTheAlertAndSaysSo) {
    const std::int64_t id = add("NASDAQ:AAPL", 1e9);
    ASSERT_TRUE(h.app->workspace.db.exec("CREATE TRIGGER keep BEFORE DELETE ON alerts BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    const std::size_t notes = h.app->notes.list.size();
    EXPECT_FALSE(remove_alert(*h.app, id));
    EXPECT_EQ(h.app->alerts.runtime.alerts.size(), 1u);
    EXPECT_EQ(h.app->notes.list.size(), notes + 1);
    ASSERT_TRUE(h.app->workspace.db.exec("DROP TRIGGER keep"));
    EXPECT_TRUE(remove_alert(*h.app, id));
    EXPECT_TRUE(h.app->alerts.runtime.alerts.empty());
}

TEST(AlertBuckets, StartOfTheAlertsIntervalAroundNow) {
    const std::int64_t now = 1'797'510'000'000;  // 2026-12-17 12:20 UTC
    EXPECT_EQ(alert_bucket_start("1D", now), 1'797'465'600'000);
    EXPECT_EQ(alert_bucket_start("4h", now), 1'797'508'800'000);
    EXPECT_EQ(alert_bucket_start("1M", now), 1'797'465'600'000) << "a month uses a day";
    EXPECT_EQ(alert_bucket_start("nonsense", now), 1'797'465'600'000);
}

}  // namespace
}  // namespace orv::app
