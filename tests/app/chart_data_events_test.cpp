/*
 * Drives charts and compare series through data events and checks the state left behind: bar
 * lists, day flags, study outputs, view position, last price and the two counters. Most tests
 * start from chart_with_history, which puts a study on a chart and then feeds it a history, and go
 * on to apply further events to that chart. The bar lists, the day flags and the study series have
 * to stay in step after each arrival, so many checks compare their lengths or contents with each
 * other. Events carry the request id they answer, 5 for the charts here, while compares pick their
 * entry by that id. During replay the arriving bars go to the replay's own list instead of the
 * shown one.
 */
#include "app/chart/mod/data_events.hpp"

#include "app/chart/mod/chart.hpp"
#include "tests/app/chart_test_util.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::app {
namespace {

using test::chart_day_flags;
using test::hourly;
using test::study_of;
using test::symbol_of;
namespace ev = data::ev;

constexpr std::int64_t kHourMs = 3'600'000;
// 2024-03-04 20:00 UTC: four hours before midnight.
using test::kT0;

// The study is added before the history, so its series is computed by the arrival of the bars and
// not by add_study. Closes rise by one from 100, so the last of n bars closes at 99 + n: 109 for
// ten bars, 102 for three.
Chart chart_with_history(std::size_t n, core::TimeUnit unit = core::TimeUnit::Hour) {
    Chart c = new_chart(5, symbol_of("BINANCE:BTCUSDT"), 1, unit);
    add_study(c, study_of("sma"), {}, std::nullopt, true);
    std::vector<double> closes;
    for (std::size_t i = 0; i < n; ++i) closes.push_back(100.0 + double(i));
    apply_chart_data_event(c, ev::ChartBars{hourly(kT0, closes), 5, false});
    return c;
}

// A bar is compared with the end of the list: an equal time replaces the last bar, a later one is
// appended, an older one is dropped. The {1, 3} case shows that a bar at 2 is not slotted into the
// gap, so a live bar can't repair a hole in the history.
TEST(ChartDataEvents, MergeRuleReplacesAppendsOrIgnores) {
    struct Case {
        std::vector<std::int64_t> times;
        std::int64_t bar;
        MergeResult result;
        std::size_t size;
    } cases[] = {
        {{}, 5, MergeResult::Appended, 1},
        {{1, 2}, 2, MergeResult::Replaced, 2},
        {{1, 2}, 3, MergeResult::Appended, 3},
        {{1, 3}, 2, MergeResult::Ignored, 2},
    };
    for (const auto& k : cases) {
        std::vector<series::Bar> bars;
        for (auto t : k.times) bars.push_back(series::Bar{t, 1, 1, 1, 1, 1});
        EXPECT_EQ(merge_bar(bars, series::Bar{k.bar, 2, 2, 2, 2, 2}), k.result) << k.bar;
        EXPECT_EQ(bars.size(), k.size);
    }
}

TEST(ChartDataEvents, HistorySetsBarsFlagsStudiesAndView) {
    Chart c = chart_with_history(10);
    EXPECT_EQ(c.raw_bars.size(), 10u);
    EXPECT_TRUE(test::same_bars(c.bars, c.raw_bars));
    EXPECT_EQ(c.data_version, 1u);
    // The view's right edge rests six bars past the last index: ten bars end at index 9, which
    // gives 15. The live bar and reset tests take 15 as the position of a view at the edge.
    EXPECT_EQ(c.right_bar, 9.0 + 6.0);
    // 20:00 .. 05:00 UTC: midnight is the fifth bar.
    const std::vector<std::uint8_t> flags{1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(c.day_flags, flags);
    EXPECT_EQ(c.studies[0].instance.outputs.values[0].size(), 10u);
    ASSERT_TRUE(c.last_price);
    EXPECT_EQ(c.last_price->close, 109.0);
    EXPECT_EQ(c.revision, 1u);  // the study only
}

// A new history keeps the old day flags only where the bar times agree: what
// it holds is always what finding every bar's day afresh gives.
TEST(ChartDataEvents, ANewHistorysDayFlagsAreThoseOfItsOwnBars) {
    struct Case {
        const char* what;
        std::int64_t start;  // of the new history
        std::size_t n;
    };
    // The old flags mark indices 0 and 4, midnight being four hours after kT0. Thirty bars reach a
    // second midnight at index 28; starting an hour earlier moves midnight to index 5, and
    // starting three hours later moves it to index 1. Flags carried over by index alone would be
    // wrong in the shifted cases.
    const Case cases[] = {{"the same bars", kT0, 10},
                          {"fewer of them", kT0, 3},
                          {"more, past midnight", kT0, 30},
                          {"shifted by an hour", kT0 - kHourMs, 10},
                          {"shifted by three", kT0 + 3 * kHourMs, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chart chart = chart_with_history(10);
        std::vector<double> closes;
        for (std::size_t i = 0; i < c.n; ++i) closes.push_back(200.0 + double(i));
        set_chart_bars(chart, hourly(c.start, closes), false);
        EXPECT_EQ(chart.day_flags, chart_day_flags(chart.bars, chart.tf.unit, chart.exchange_zone));
    }
}

// On a daily chart each bar begins a day of its own, so no flag is 0.
TEST(ChartDataEvents, DailyChartFlagsEveryBar) {
    Chart c = chart_with_history(5, core::TimeUnit::Day);
    EXPECT_EQ(c.day_flags, std::vector<std::uint8_t>(5, 1));
}

// The right edge follows an appended bar only if the last bar was in view, that is if right_bar
// was at least L-1, with L the bar count before the arrival. With ten bars 9.0 still moves to
// 10.0, while 4.0 stays, so a user reading older bars isn't pulled along. A replaced bar adds no
// index and moves nothing.
TEST(ChartDataEvents, LiveBarsMergeAndMoveTheRightEdge) {
    struct Case {
        const char* name;
        double right_bar;   // before the live bar
        std::int64_t time;  // of the live bar
        std::size_t bars;   // after
        double right_after;
        // Each row expects 2: the history made it 1, and a live bar raises it even when the merge
        // drops the bar.
        std::uint64_t data_version;
    } cases[] = {
        {"same time replaces", 15.0, kT0 + 9 * kHourMs, 10, 15.0, 2},
        {"new bar at the edge moves", 15.0, kT0 + 10 * kHourMs, 11, 16.0, 2},
        {"new bar exactly at L-1 moves", 9.0, kT0 + 10 * kHourMs, 11, 10.0, 2},
        {"scrolled back stays", 4.0, kT0 + 10 * kHourMs, 11, 4.0, 2},
        {"older is ignored but counted", 15.0, kT0 + 3 * kHourMs, 10, 15.0, 2},
    };
    for (const auto& k : cases) {
        Chart c = chart_with_history(10);
        c.right_bar = k.right_bar;
        const auto before = c.studies[0].instance.outputs.values[0];
        apply_chart_data_event(c, ev::LiveBar{series::Bar{k.time, 1, 300, 1, 200, 5}, 5});
        EXPECT_EQ(c.bars.size(), k.bars) << k.name;
        EXPECT_EQ(c.raw_bars.size(), k.bars) << k.name;
        EXPECT_EQ(c.day_flags.size(), k.bars) << k.name;
        EXPECT_EQ(c.right_bar, k.right_after) << k.name;
        EXPECT_EQ(c.data_version, k.data_version) << k.name;
        const auto& after = c.studies[0].instance.outputs.values[0];
        ASSERT_EQ(after.size(), k.bars) << k.name;
        if (k.time < kT0 + 9 * kHourMs) {
            EXPECT_EQ(c.bars.back().close, 109.0) << k.name;
        } else {
            EXPECT_EQ(c.bars.back().close, 200.0) << k.name;
            // A study has no value until it has enough bars, and NaN compares unequal to
            // everything, so without this guard the check below would pass without proving
            // anything.
            if (!std::isnan(before.back())) {
                EXPECT_NE(after.back(), before.back()) << k.name;
            }
        }
    }
}

TEST(ChartDataEvents, LiveBarAfterMidnightGetsADayFlag) {
    Chart c = chart_with_history(3);  // 20:00, 21:00, 22:00
    apply_chart_data_event(c, ev::LiveBar{series::Bar{kT0 + 3 * kHourMs, 1, 1, 1, 1, 1}, 5});
    apply_chart_data_event(c, ev::LiveBar{series::Bar{kT0 + 4 * kHourMs, 1, 1, 1, 1, 1}, 5});
    // The bar at 23:00 continues the day and gets 0; the one at 00:00 is index 4 and gets 1. Both
    // flags are decided as single bars arrive, without a new history.
    EXPECT_EQ(c.day_flags, (std::vector<std::uint8_t>{1, 0, 0, 0, 1}));
}

// Each of the five hours arrives twice, first appended with close 130 + i and then replaced with
// close 135 + i. A study that kept the first value in a running total would drift from the rebuilt
// one, which sees only the final bars.
TEST(ChartDataEvents, StudiesFollowLiveBarsAsAFullRebuildWould) {
    Chart live = chart_with_history(30);
    for (int i = 0; i < 5; ++i) {
        apply_live_bar(live, series::Bar{kT0 + (30 + i) * kHourMs, 100, 140, 90, 130.0 + i, 1});
        apply_live_bar(live, series::Bar{kT0 + (30 + i) * kHourMs, 100, 150, 90, 135.0 + i, 1});
    }
    Chart fresh = new_chart(5, symbol_of("BINANCE:BTCUSDT"), 1, core::TimeUnit::Hour);
    add_study(fresh, study_of("sma"), {}, std::nullopt, true);
    set_chart_bars(fresh, live.raw_bars, false);
    const auto& a = live.studies[0].instance.outputs.values[0];
    const auto& b = fresh.studies[0].instance.outputs.values[0];
    ASSERT_EQ(a.size(), b.size());
    // Places where the rebuilt series is NaN are skipped, because EXPECT_DOUBLE_EQ fails on two
    // NaNs.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!std::isnan(b[i])) {
            EXPECT_DOUBLE_EQ(a[i], b[i]) << i;
        }
}

// A history leaves room for the live bars: the first ones after it move
// neither the bar lists nor a study's series (a stall of the whole frame on a
// long history), whether or not the chart type builds its own elements.
TEST(ChartDataEvents, TheFirstLiveBarsAfterAHistoryMoveNoList) {
    for (const ChartType kind : {ChartType::Candles, ChartType::LineBreak}) {
        Chart c = new_chart(5, symbol_of("BINANCE:BTCUSDT"), 1, core::TimeUnit::Hour);
        c.style.kind = kind;
        add_study(c, study_of("sma"), {}, std::nullopt, true);
        std::vector<double> closes;
        for (std::size_t i = 0; i < 100'000; ++i) closes.push_back(100.0 + double(i % 7));
        apply_chart_data_event(c, ev::ChartBars{hourly(kT0, closes), 5, false});
        // A vector that outgrows its capacity moves to a new block, so an unchanged data() pointer
        // after the appends shows that no reallocation took place.
        const auto* raw = c.raw_bars.data();
        const auto* bars = c.bars.data();
        const auto* flags = c.day_flags.data();
        const auto* values = c.studies[0].instance.outputs.values[0].data();
        for (std::size_t i = 0; i < 100; ++i) {
            const double close = 200.0 + double(i);
            apply_chart_data_event(
                c, ev::LiveBar{
                       series::Bar{kT0 + std::int64_t(closes.size() + i) * kHourMs, close, close, close, close, 1}, 5});
        }
        // Only the raw list's length is checked, since a LineBreak chart's elements don't match
        // the raw bars one to one.
        EXPECT_EQ(c.raw_bars.size(), 100'100u);
        EXPECT_EQ(c.raw_bars.data(), raw);
        EXPECT_EQ(c.bars.data(), bars);
        EXPECT_EQ(c.day_flags.data(), flags);
        EXPECT_EQ(c.studies[0].instance.outputs.values[0].data(), values);
    }
}

TEST(ChartDataEvents, OlderHistoryInFrontKeepsTheView) {
    Chart c = chart_with_history(10);
    c.right_bar = 5.0;  // scrolled back
    // Fourteen bars from four hours earlier are four new ones in front of the ten known times.
    // Each old index grows by four, so right_bar goes from 5 to 9 and the same bars stay in view.
    std::vector<double> closes(14, 90.0);
    auto older = hourly(kT0 - 4 * kHourMs, closes);
    apply_chart_data_event(c, ev::ChartBars{older, 5, true});
    EXPECT_EQ(c.right_bar, 9.0);
    EXPECT_TRUE(c.no_older_history);
}

TEST(ChartDataEvents, ResetClearsAndKeepsTheViewUnlessAtTheEdge) {
    for (double right : {15.0, 3.0}) {
        Chart c = chart_with_history(10);
        c.right_bar = right;
        c.ext_quote = ExtendedQuote{};
        c.corporate_events = data::ChartEventsData{};
        c.status.kind = ChartStatus::Kind::Live;
        apply_chart_data_event(c, ev::ChartReset{5});
        EXPECT_TRUE(c.bars.empty());
        EXPECT_TRUE(c.day_flags.empty());
        EXPECT_FALSE(c.last_price);
        EXPECT_FALSE(c.ext_quote);
        EXPECT_FALSE(c.corporate_events);
        EXPECT_EQ(c.status.kind, ChartStatus::Kind::Loading);
        EXPECT_EQ(c.data_version, 2u);
        // A view at the edge goes to the edge of an empty list: last index -1 plus six is 5. A
        // view scrolled back to 3 keeps its number, so a reload of the same bars can show the same
        // place.
        EXPECT_EQ(c.right_bar, right == 15.0 ? 5.0 : 3.0);
    }
}

TEST(ChartDataEvents, StatusMinQtyFeedAndCorporateEvents) {
    Chart c = chart_with_history(3);
    // The two counters are told apart here: a status changes neither, and a lot size raises
    // revision but not data_version.
    const auto rev = c.revision, data = c.data_version;
    apply_chart_data_event(c, ev::ChartStatus{ev::ChartStatus::Warning, std::string("Slow"), 5});
    EXPECT_EQ(c.status, (ChartStatus{ChartStatus::Kind::Warning, "Slow"}));
    EXPECT_EQ(c.revision, rev);
    apply_chart_data_event(c, ev::LotSize{5, 0.001});
    EXPECT_EQ(c.symbol.min_qty, 0.001);
    EXPECT_EQ(c.revision, rev + 1);

    apply_chart_data_event(c, ev::ChartStreamState{{}, 5});
    EXPECT_FALSE(c.broker_feed);  // no feed: dropped
    apply_chart_data_event(c, ev::ChartOpened{5, 1});
    ASSERT_TRUE(c.broker_feed);
    EXPECT_EQ(c.broker_feed->kind, 1);
    apply_chart_data_event(
        c, ev::ChartStreamState{data::LiveStatus{data::LivePhase::HistoryReceived, 0, std::nullopt, nullptr}, 5});
    ASSERT_TRUE(c.broker_feed->details);
    // Opening with kind 255 removes the feed that the earlier opening set up, together with its
    // details.
    apply_chart_data_event(c, ev::ChartOpened{5, 255});
    EXPECT_FALSE(c.broker_feed);

    // Corporate events rebuild the bars only with the adjustment on.
    data::ChartEventsData events;
    events.dividends.push_back({kT0 + 2 * kHourMs, 1.0});
    apply_chart_data_event(c, ev::ChartEvents{events, 5});
    // None of the events so far brought bars, so data_version still has the value taken at the
    // start of the test.
    EXPECT_EQ(c.data_version, data);
    c.adj = true;
    // The same events are sent a second time; with adj on, their arrival is enough for a rebuild.
    apply_chart_data_event(c, ev::ChartEvents{events, 5});
    EXPECT_EQ(c.data_version, data + 1);
}

TEST(ChartDataEvents, LastPriceTakesOnlyNewerOrChangedBars) {
    Chart c = chart_with_history(3);
    const auto first = c.last_price_changed_at;
    ASSERT_TRUE(first);
    apply_chart_data_event(c, ev::LiveBar{series::Bar{kT0, 1, 1, 1, 1, 1}, 5});  // older
    EXPECT_EQ(c.last_price->close, 102.0);
    // This bar has the time of the last one but a different close, so it counts as a change,
    // unlike the older bar before it.
    apply_chart_data_event(c, ev::LiveBar{series::Bar{kT0 + 2 * kHourMs, 1, 1, 1, 7, 1}, 5});
    EXPECT_EQ(c.last_price->close, 7.0);
}

TEST(ChartDataEvents, EveryArrivalOfBarsIsStampedAndAResetForgetsIt) {
    Chart c = new_chart(5, symbol_of("BINANCE:BTCUSDT"), 1, core::TimeUnit::Hour);
    EXPECT_FALSE(c.last_update_at);
    apply_chart_data_event(c, ev::ChartBars{{}, 5, false});
    EXPECT_FALSE(c.last_update_at) << "an empty answer brings no data";
    const auto before = std::chrono::steady_clock::now();
    apply_chart_data_event(c, ev::ChartBars{hourly(kT0, {100, 101}), 5, false});
    ASSERT_TRUE(c.last_update_at);
    EXPECT_GE(*c.last_update_at, before);
    // The same bar again leaves the price unchanged but still counts as data.
    const auto price_changed = c.last_price_changed_at;
    const auto first = *c.last_update_at;
    // The steady clock may give the same reading twice in a row. Waiting for it to advance lets
    // the check below demand a strictly later stamp.
    while (std::chrono::steady_clock::now() == first) {}
    apply_chart_data_event(c, ev::LiveBar{c.raw_bars.back(), 5});
    EXPECT_EQ(c.last_price_changed_at, price_changed);
    EXPECT_GT(*c.last_update_at, first);
    apply_chart_data_event(c, ev::ChartReset{5});
    EXPECT_FALSE(c.last_update_at);
}

TEST(ChartDataEvents, ReplayTakesHistoryAndLiveBarsAside) {
    Chart c = chart_with_history(10);
    ReplayState replay;
    replay.full_bars = c.raw_bars;
    replay.cursor = 5;  // showing bars 0..4
    c.replay = replay;
    // The shown lists are cut to the cursor by hand, all to the same length, to match a replay
    // that has revealed five of its ten bars.
    c.raw_bars.resize(5);
    c.bars.resize(5);
    c.day_flags.resize(5);
    const auto bars = c.bars;
    const auto version = c.data_version;
    std::vector<double> closes(12, 90.0);
    apply_chart_data_event(c, ev::ChartBars{hourly(kT0 - 2 * kHourMs, closes), 5, true});
    EXPECT_TRUE(test::same_bars(c.bars, bars));
    EXPECT_EQ(c.data_version, version);
    EXPECT_EQ(c.replay->full_bars.size(), 12u);
    // The new history starts two hours earlier, so the cursor moves by two to stay just past the
    // same bar. Left at 5, it would hide two bars that the user has already seen.
    EXPECT_EQ(c.replay->cursor, 7u);  // bar 4 of old = bar 6 of new
    EXPECT_TRUE(c.no_older_history);
    apply_chart_data_event(c, ev::LiveBar{series::Bar{kT0 + 10 * kHourMs, 1, 1, 1, 1, 1}, 5});
    EXPECT_EQ(c.replay->full_bars.size(), 13u);
    EXPECT_TRUE(test::same_bars(c.bars, bars));

    // While the user still picks the start bar over an empty list, events apply as usual.
    Chart d = chart_with_history(3);
    // Here full_bars is empty, so there is no replay list to divert to and the chart itself grows
    // from three bars to four.
    d.replay = ReplayState{};
    d.replay->picking_start = true;
    apply_chart_data_event(d, ev::LiveBar{series::Bar{kT0 + 3 * kHourMs, 1, 1, 1, 1, 1}, 5});
    EXPECT_EQ(d.bars.size(), 4u);
}

// The request id alone chooses the compare: events for 8 leave the entry with id 7 empty, and an
// id that matches neither, such as 99, changes nothing.
TEST(ChartDataEvents, ComparesTakeTheirOwnFourKinds) {
    std::vector<ChartCompare> compares(2);
    compares[0].request_id = 7;
    compares[1].request_id = 8;
    apply_compare_data_event(compares, ev::ChartBars{hourly(kT0, {1, 2, 3}), 8, false});
    EXPECT_EQ(compares[1].bars.size(), 3u);
    EXPECT_TRUE(compares[0].bars.empty());
    apply_compare_data_event(compares, ev::LiveBar{series::Bar{kT0 + 3 * kHourMs, 1, 1, 1, 4, 1}, 8});
    EXPECT_EQ(compares[1].bars.size(), 4u);
    apply_compare_data_event(compares, ev::ChartStatus{ev::ChartStatus::Ready, std::nullopt, 8});
    EXPECT_EQ(compares[1].status.kind, ChartStatus::Kind::Live);
    apply_compare_data_event(compares, ev::ChartReset{8});
    EXPECT_TRUE(compares[1].bars.empty());
    EXPECT_EQ(compares[1].status.kind, ChartStatus::Kind::Loading);
    apply_compare_data_event(compares, ev::ChartBars{hourly(kT0, {1}), 99, false});
    EXPECT_TRUE(compares[0].bars.empty() && compares[1].bars.empty());
}

}  // namespace
}  // namespace orv::app
