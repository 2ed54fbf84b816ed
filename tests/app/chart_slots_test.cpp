/*
 * Checks how chart closes and live quotes feed each other, and how a restored slot asks for its
 * data sessions. The quote tests build a loaded, live chart with chart_of, seed the quotes in a
 * HubEventsState and pass both to chart_closes_into_quotes or latest_price. The first of these
 * writes into the state's live_quotes and also returns the updates it made, so both results are
 * checked. The session test reads the requests back from the channel it gave to
 * open_slot_sessions.
 */
#include "app/chart_slots.hpp"

#include "app/chart_slot.hpp"
#include "app/live_prices.hpp"

#include "app/chart/mod/data_events.hpp"
#include "tests/app/chart_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using test::hourly;
using test::symbol_of;

using test::kT0;

// The last of three hourly bars closes at last_close, which is the price the tests look for. The
// status is set by hand because chart_closes_into_quotes passes over a chart that is still
// loading.
Chart chart_of(std::string id, double last_close) {
    Chart c = new_chart(1, symbol_of(std::move(id)), 1, core::TimeUnit::Hour);
    set_chart_bars(c, hourly(kT0, {1, 2, last_close}), false);
    c.status.kind = ChartStatus::Kind::Live;
    return c;
}

TEST(ChartCloses, OnlyExistingUnquotedEntriesMove) {
    // Each setup changes the base case, a live chart closing at 50 against an entry at 40, so a
    // failing row names its own condition.
    struct Case {
        const char* name;
        void (*setup)(Chart&, HubEventsState&);
        bool moved;
    } cases[] = {
        {"a new close", [](Chart&, HubEventsState&) {}, true},
        {"still loading", [](Chart& c, HubEventsState&) { c.status.kind = ChartStatus::Kind::Loading; }, false},
        {"hub quotes the symbol", [](Chart&, HubEventsState& s) { s.quoted_symbols.insert("X:A"); }, false},
        {"no entry",
         [](Chart&, HubEventsState& s) {
             // Another symbol keeps its entry, so the case turns on X:A having none and not on an
             // empty map.
             s.live_quotes.clear();
             s.live_quotes["X:B"] = {1, 1};
         },
         false},
        {"same price", [](Chart&, HubEventsState& s) { s.live_quotes["X:A"].last = 50; }, false},
        {"replay running", [](Chart& c, HubEventsState&) { c.replay = ReplayState{}; }, false},
        {"replay picking its start",
         [](Chart& c, HubEventsState&) {
             // A replay whose start is still being picked does not hold the close back, unlike the
             // running one above.
             c.replay = ReplayState{};
             c.replay->picking_start = true;
         },
         true},
    };
    for (const auto& k : cases) {
        Chart c = chart_of("X:A", 50);
        HubEventsState state;
        // The close replaces only the first number: 40 becomes 50, and 38 is carried into the
        // update as it was.
        state.live_quotes["X:A"] = LiveQuote{40, 38};
        k.setup(c, state);
        Chart* charts[] = {&c};
        const auto updates = chart_closes_into_quotes(charts, state);
        EXPECT_EQ(updates.size(), k.moved ? 1u : 0u) << k.name;
        if (k.moved) {
            EXPECT_EQ(updates[0], (QuoteUpdate{"X:A", 50, 38})) << k.name;
            EXPECT_EQ(state.live_quotes["X:A"].last, 50.0) << k.name;
        }
    }
}

TEST(ChartCloses, TheLaterChartOfASymbolWins) {
    Chart a = chart_of("X:A", 50), b = chart_of("X:A", 50), c = chart_of("X:A", 51);
    HubEventsState state;
    state.live_quotes["X:A"] = LiveQuote{40, 38};
    Chart* charts[] = {&a, &b, &c};
    // Chart a moves the entry from 40 to 50, b finds 50 already there and adds no update, and c
    // moves it to 51: two updates from three charts, taken in list order.
    const auto updates = chart_closes_into_quotes(charts, state);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(state.live_quotes["X:A"].last, 51.0);
}

TEST(LatestPrice, ActiveChartThenLiveQuotes) {
    HubEventsState state;
    state.live_quotes["X:A"] = LiveQuote{77, 70};
    state.live_quotes["X:B"] = LiveQuote{5, 4};
    Chart empty = new_chart(1, symbol_of("X:A"), 1, core::TimeUnit::Hour);
    EXPECT_EQ(latest_price(empty, state, "X:A"), std::nullopt);  // no bars: not the quote either
    EXPECT_EQ(latest_price(empty, state, "X:B"), 5.0);
    EXPECT_EQ(latest_price(empty, state, "X:C"), std::nullopt);

    Chart c = chart_of("X:A", 50);
    EXPECT_EQ(latest_price(c, state, "X:A"), 50.0);
    // An ordinary replay: the close at the replay position.
    c.replay = ReplayState{};
    // The full list ends at 60 while the chart's own bars still end at 50, so the result tells
    // which list was read.
    c.replay->full_bars = hourly(kT0, {1, 2, 50, 60});
    EXPECT_EQ(latest_price(c, state, "X:A"), 50.0);
    // A layout replay: the newest bar set aside, or the live quote when there is none.
    c.replay->layout = LayoutReplayShare{};
    EXPECT_EQ(latest_price(c, state, "X:A"), 60.0);
    // With the list empty the answer is the quote's 77, although the chart still has bars closing
    // at 50.
    c.replay->full_bars.clear();
    EXPECT_EQ(latest_price(c, state, "X:A"), 77.0);
}

TEST(ChartSessions, RestoredChartsAndComparesAreAskedForOnce) {
    ChartSlot slot;
    slot.chart = new_chart(0, symbol_of("X:A"), 1, core::TimeUnit::Hour);
    slot.chart.compares.resize(2);
    slot.chart.compares[0].symbol = symbol_of("X:B");
    slot.chart.compares[1].symbol = symbol_of("X:C");
    slot.chart.compares[1].request_id = 77;  // already has its session
    auto [tx, rx] = base::make_channel<data::HubRequest>();
    open_slot_sessions(slot, tx);
    // The second call must send nothing: the first left ids on the chart and on compare 0, and
    // compare 1 came with 77. That leaves two requests, the chart's own and then X:B's.
    open_slot_sessions(slot, tx);
    std::vector<data::req::OpenChart> sent;
    while (auto r = rx.try_recv()) sent.push_back(std::get<data::req::OpenChart>(*r));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(slot.chart.request_id, 0u);
    EXPECT_EQ(sent[0].session_id, slot.chart.request_id);
    EXPECT_EQ(sent[0].symbol.id, "X:A");
    EXPECT_EQ(sent[1].symbol.id, "X:B");
    EXPECT_EQ(sent[1].session_id, slot.chart.compares[0].request_id);
    EXPECT_NE(slot.chart.compares[0].request_id, slot.chart.request_id);
}

}  // namespace
}  // namespace orv::app
