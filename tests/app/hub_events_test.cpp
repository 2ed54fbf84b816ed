/*
 * Feeds hub events to the router and checks what they leave in the charts, the shared hub state
 * and the sidebar. Most tests queue events in a HubFixture with send(), then call run(), which
 * drains the channel and passes each event to route_hub_event with pointers to the fixture's own
 * charts and state. Chart data finds its receiver by request id, quotes and symbol events by
 * symbol id, and answers to requests are checked against the ids recorded in the state. One test
 * calls sync_chart_closes_to_quotes on a whole app instead, and the last one runs a real demo hub
 * in a polling loop.
 */
#include "app/hub_events.hpp"

#include "app/chart/mod/data_events.hpp"
#include "app/hub_events_state.hpp"
#include "app/chart_slots.hpp"
#include "app/live_prices.hpp"
#include "app/side/side_state.hpp"
#include "app/theme.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "data/overview/day_prices.hpp"
#include "data/overview/records.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "data/hub.hpp"
#include "tests/app/chart_test_util.hpp"
#include "core/catalogues.hpp"
#include "core/symbol_text.hpp"
#include "tests/support/demo_clock.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace orv::app {
namespace {

using test::hourly;
using test::symbol_of;
namespace ev = data::ev;

// In milliseconds, the unit of bar times and of now_ms: bar i of hourly(kT0, ...) opens at kT0 + i
// * kHour.
constexpr std::int64_t kHour = 3'600'000;
using test::kT0;

// Two charts of a layout, each with a compare, and the router's state; the
// events go through a real channel as the hub sends them.
struct HubFixture {
    // The request ids 1 to 4 are spread over the two charts and their compares without a repeat,
    // so the id in an event names exactly one receiver.
    Chart active = new_chart(1, symbol_of("BINANCE:BTCUSDT"), 1, core::TimeUnit::Hour);
    Chart other = new_chart(3, symbol_of("NASDAQ:AAPL"), 1, core::TimeUnit::Hour);
    HubEventsState state;
    std::pair<base::Sender<data::HubEvent>, base::Receiver<data::HubEvent>> channel =
        base::make_channel<data::HubEvent>();
    bool demo = false;
    // One minute into the tenth hourly bar counted from kT0, so a chart with ten bars has its last
    // bar still open.
    std::int64_t now_ms = kT0 + 9 * kHour + 60'000;
    // Separate from state.quote_watch_set: the router gets this list by address, and the market
    // map test fills it to mark which symbols are streamed.
    std::vector<std::string> quote_ids;  // the quote watch
    HotlistsState hotlists;

    HubFixture() {
        active.compares.resize(1);
        active.compares[0].request_id = 2;
        active.compares[0].symbol = symbol_of("BINANCE:ETHUSDT");
        other.compares.resize(1);
        other.compares[0].request_id = 4;
    }
    // Only queues the event. Nothing in the charts or the state changes before run().
    void send(data::HubEvent e) { channel.first.send(std::move(e)); }
    // Builds the targets anew on each call, so a test may change demo or now_ms between
    // construction and run(), or between two runs. Events are routed in the order they were sent.
    void run() {
        HubTargets t{{&active, &other}, &state, demo, now_ms, std::chrono::steady_clock::now(), &hotlists, &quote_ids};
        for (auto& e : data::drain_hub_events(channel.second)) route_hub_event(t, std::move(e));
    }
};

// Each batch has a different number of bars (3, 2, 4, 1, and 5 for the unknown id), so a batch
// that went to the wrong owner shows up as a wrong size.
TEST(HubEvents, ChartEventsGoToTheChartOrCompareOwningTheSession) {
    HubFixture f;
    f.send(ev::ChartBars{hourly(kT0, {1, 2, 3}), 1, false});
    f.send(ev::ChartBars{hourly(kT0, {1, 2}), 2, false});
    f.send(ev::ChartBars{hourly(kT0, {1, 2, 3, 4}), 3, false});
    f.send(ev::ChartBars{hourly(kT0, {5}), 4, false});
    f.send(ev::ChartBars{hourly(kT0, {5, 6, 7, 8, 9}), 77, false});  // nobody's: dropped
    // The hub's Ready becomes the chart's Live status.
    f.send(ev::ChartStatus{ev::ChartStatus::Ready, std::nullopt, 3});
    f.send(ev::LotSize{1, 0.5});
    // An empty list is still an answer: corporate_events must test true afterwards, which tells
    // "none" from "not loaded".
    f.send(ev::ChartEvents{{}, 3});
    f.run();
    EXPECT_EQ(f.active.bars.size(), 3u);
    EXPECT_EQ(f.active.compares[0].bars.size(), 2u);
    EXPECT_EQ(f.other.bars.size(), 4u);
    EXPECT_EQ(f.other.compares[0].bars.size(), 1u);
    EXPECT_EQ(f.other.status.kind, ChartStatus::Kind::Live);
    EXPECT_EQ(f.active.symbol.min_qty, 0.5);
    EXPECT_TRUE(f.other.corporate_events);
}

// One bar of history and 19 live bars, each opening an hour after the one before, so each is
// appended: 1 + 19 = 20. A single run() has to take them all; a limit per frame below 20 would
// leave the chart short.
TEST(HubEvents, TwentyEventsAreAllHandledInOneFrame) {
    HubFixture f;
    f.send(ev::ChartBars{hourly(kT0, {1}), 1, false});
    for (int i = 1; i < 20; ++i) f.send(ev::LiveBar{series::Bar{kT0 + i * kHour, 1, 1, 1, 1, 1}, 1});
    f.run();
    EXPECT_EQ(f.active.bars.size(), 20u);
}

// The first row is the one that folds. Each later row changes one condition from it, so a failure
// names the rule that broke: the price must be finite, positive and different from the close, the
// bar still open, and the chart neither in demo mode, nor in a running replay, nor on a watched
// symbol.
TEST(HubEvents, QuotesFoldIntoQualifyingCharts) {
    struct Case {
        const char* name;
        double price;
        bool demo;
        bool watched;
        std::int64_t now_offset;  // after the last bar's open
        bool replay_running;
        bool folded;
    } cases[] = {
        {"a new price", 150.0, false, false, 60'000, false, true},
        {"equal to the close", 109.0, false, false, 60'000, false, false},
        {"zero", 0.0, false, false, 60'000, false, false},
        {"negative", -5.0, false, false, 60'000, false, false},
        {"infinite", std::numeric_limits<double>::infinity(), false, false, 60'000, false, false},
        {"NaN", std::nan(""), false, false, 60'000, false, false},
        {"after the bar's period", 150.0, false, false, kHour, false, false},
        {"demo mode", 150.0, true, false, 60'000, false, false},
        {"watched symbol", 150.0, false, true, 60'000, false, false},
        {"running replay", 150.0, false, false, 60'000, true, false},
    };
    for (const auto& k : cases) {
        HubFixture f;
        f.demo = k.demo;
        std::vector<double> closes;
        // Closes run from 100 to 109, so the last bar closes at 109, the price of the "equal to
        // the close" row.
        for (int i = 0; i < 10; ++i) closes.push_back(100.0 + i);
        // Applied straight to the chart, not through the channel, so the bars are in place before
        // the quote is routed.
        apply_chart_data_event(f.active, ev::ChartBars{hourly(kT0, closes), 1, false});
        if (k.watched) f.state.quote_watch_set.insert("BINANCE:BTCUSDT");
        if (k.replay_running) f.active.replay = ReplayState{{}, {}, {}, 0, 0, false, true};
        // The end of the period is exclusive: with an offset of kHour the clock reads kT0 + 10 h,
        // the moment the next bar would open, and the quote no longer belongs to the last bar.
        f.now_ms = kT0 + 9 * kHour + k.now_offset;
        f.send(ev::Quote{"BINANCE:BTCUSDT", k.price, 99.0, std::nullopt});
        f.run();
        const auto& last = f.active.bars.back();
        // Written as "no longer 109" so that a bad price that slipped in is caught too; NaN also
        // compares unequal to 109.
        EXPECT_EQ(last.close != 109.0, k.folded) << k.name;
        if (k.folded) {
            // A fold edits the last bar in place: its open time stays, its high rises to 150 and
            // no eleventh bar appears.
            EXPECT_EQ(last.time, kT0 + 9 * kHour) << k.name;
            EXPECT_EQ(last.high, 150.0) << k.name;
            EXPECT_EQ(f.active.bars.size(), 10u) << k.name;
        }
        // The quote itself is always kept.
        ASSERT_TRUE(f.state.live_quotes.contains("BINANCE:BTCUSDT")) << k.name;
        EXPECT_TRUE(f.state.quote_times.contains("BINANCE:BTCUSDT")) << k.name;
        // A demo quote is stored like the others, but its symbol is not recorded as quoted.
        EXPECT_EQ(f.state.quoted_symbols.contains("BINANCE:BTCUSDT"), !k.demo) << k.name;
    }
}

TEST(HubEvents, AnUnresolvedQuoteKeepsItsReasonAndNoPrice) {
    HubFixture f;
    apply_chart_data_event(f.active, ev::ChartBars{hourly(kT0, {100, 101}), 1, false});
    // Just inside the second bar's period. The later good quote can therefore fold, and the failed
    // one is refused for its error or zero price and not for its time.
    f.now_ms = kT0 + kHour + 1;
    f.send(ev::Quote{"BINANCE:BTCUSDT", 0, 0, std::string("Unknown symbol")});
    f.run();
    EXPECT_EQ(f.state.quote_errors.at("BINANCE:BTCUSDT"), "Unknown symbol");
    EXPECT_FALSE(f.state.live_quotes.contains("BINANCE:BTCUSDT"));
    EXPECT_EQ(f.active.bars.back().close, 101.0);
    // A good quote clears the stored reason, so a symbol doesn't hold an error and a price at
    // once. It also folds, moving the close from 101 to 105.
    f.send(ev::Quote{"BINANCE:BTCUSDT", 105, 100, std::nullopt});
    f.run();
    EXPECT_FALSE(f.state.quote_errors.contains("BINANCE:BTCUSDT"));
    EXPECT_EQ(f.active.bars.back().close, 105.0);
}

// Whether the connection is down, as the window learns it from the hub: a
// chart or a history load that couldn't connect says so, a chart that loaded
// or a price that came says it is up, and anything else leaves it as it was.
TEST(HubEvents, TheConnectionIsDownFromAFailureBlamingItUntilDataComes) {
    const std::string offline = "Couldn't connect. Check your internet connection.";
    // The status is sent for request id 1, the active chart's own session.
    auto status = [](std::uint64_t code, std::optional<std::string> text) {
        return data::HubEvent{ev::ChartStatus{code, std::move(text), 1}};
    };
    // A history answer without an error proves nothing about the connection, since it may come
    // from the cache. It must not clear the flag.
    auto history = [](std::optional<std::string> error) {
        ev::History h;
        h.symbol_id = "BINANCE:ETHUSDT";
        h.error = std::move(error);
        return data::HubEvent{std::move(h)};
    };
    struct Step {
        const char* what;
        data::HubEvent event;
        bool down;
    };
    // The steps share one fixture and their order matters: each "down" is the state after all
    // steps so far. The failures that don't blame the connection come once while it is down and
    // once while it is up, and change neither.
    const Step steps[] = {
        {"loading", status(ev::ChartStatus::Loading, std::nullopt), false},
        {"a chart couldn't connect", status(ev::ChartStatus::Error, offline), true},
        {"it waits to reconnect", status(ev::ChartStatus::Warning, offline + " Reconnecting\u2026"), true},
        {"another failure", status(ev::ChartStatus::Error, std::string("Yahoo is limiting requests right now.")), true},
        {"a history answer from the cache", history(std::nullopt), true},
        {"the chart loaded", status(ev::ChartStatus::Ready, std::nullopt), false},
        {"a history load couldn't connect", history(offline), true},
        {"a price came", data::HubEvent{ev::Quote{"BINANCE:BTCUSDT", 105, 100, std::nullopt}}, false},
        {"the data service failed", status(ev::ChartStatus::Error, std::string("Couldn't reach the data service.")),
         false},
    };
    HubFixture f;
    for (const Step& step : steps) {
        // Each step is sent and routed on its own, because only the value after the latest event
        // can be read.
        f.send(step.event);
        f.run();
        EXPECT_EQ(f.state.no_connection, step.down) << step.what;
    }
}

// The market map shows the price the watchlist shows: a live quote moves the
// symbol's tile in every market, and its day change follows.
TEST(HubEvents, ALiveQuoteMovesTheMarketMapsTile) {
    HubFixture f;
    auto map = std::make_shared<data::OverviewData>();
    for (auto [id, price] : {std::pair{"BINANCE:BTCUSDT", 27.65}, std::pair{"BINANCE:ETHUSDT", 10.0}}) {
        data::OverviewItem item;
        item.symbol = std::make_shared<const core::Symbol>(symbol_of(id));
        item.price = price;
        item.size = 1000;
        // returns[0] is the day change in percent. It starts at 1.0, away from the expected value,
        // so an update that skipped it would show.
        item.returns[0] = 1.0;
        map->items.push_back(std::move(item));
    }
    map->size_basis = data::SizeBasis::MarketCap;
    // A second owner of the old map. The state holds a pointer to const data, so the router has to
    // put a changed copy in its place, and this one lets the test see that the old map kept its
    // price.
    const std::shared_ptr<const data::OverviewData> before = map;
    f.state.overview_data[data::MarketScope::Crypto] = before;
    f.send(ev::Quote{"BINANCE:BTCUSDT", 68'262.74, 67'000.0, std::nullopt});
    f.run();
    // Looked up after run(), as the entry then points to the new copy.
    const auto& after = f.state.overview_data.at(data::MarketScope::Crypto);
    EXPECT_EQ(after->items[0].price, f.state.live_quotes.at("BINANCE:BTCUSDT").last);
    // The change is worked out from the quote's own previous close: 68,262.74 / 67,000 is about
    // 1.01885, so about +1.885 percent.
    EXPECT_NEAR(after->items[0].returns[0], (68'262.74 / 67'000.0 - 1.0) * 100.0, 1e-9);
    EXPECT_EQ(after->items[1].price, 10.0);
    EXPECT_EQ(before->items[0].price, 27.65) << "the painted copy is not changed under the painter";
}

// Builds a tile with a size of 1000, the given day change in returns[0] and a week's change of 10
// percent in returns[1]. Its quote_symbol is the bare ticker, the kind of key the day prices use
// further down.
data::OverviewItem overview_tile(std::string_view id, double price, double day_change) {
    data::OverviewItem item;
    item.symbol = std::make_shared<const core::Symbol>(symbol_of(std::string(id)));
    item.quote_symbol = std::string(core::symbol_ticker(id));
    item.price = price;
    item.size = 1000;
    item.returns[0] = day_change;
    item.returns[1] = 10.0;
    return item;
}

// A new batch of the market map meets the live quotes: the tiles of streamed
// symbols take their live quote, every other tile hands its price and the
// previous close its day change implies to the live quotes and the sidebar's
// rows, so the watchlists, the symbol search and the charts show it.
TEST(HubEvents, ANewMarketMapBatchAndTheLiveQuotesAgree) {
    HubFixture f;
    // These two count as streamed. MSFT already has a live quote and NVDA has none yet, which
    // gives the two streamed cases.
    f.quote_ids = {"NASDAQ:MSFT", "NASDAQ:NVDA"};
    f.state.live_quotes["NASDAQ:MSFT"] = LiveQuote{110.0, 100.0};
    f.hotlists.tag = ResultTag::Rows;
    // The row starts at a price of 1.0, so the 50.0 expected later can only come from the batch.
    f.hotlists.rows = {QuoteRow{symbol_of("NASDAQ:AAPL"), 1.0, 0.0, 0.0}};
    auto map = std::make_shared<data::OverviewData>();
    map->market = data::MarketScope::Us;
    map->size_basis = data::SizeBasis::MarketCap;
    // One tile per case. The previous close is price / (1 + change / 100), so a change of -100
    // percent would divide by zero, NaN gives no number, and FLAT has no price to publish.
    map->items = {overview_tile("NASDAQ:AAPL", 50.0, 25.0), overview_tile("NASDAQ:BAD", 10.0, -100.0),
                  overview_tile("NASDAQ:MSFT", 100.0, 0.0), overview_tile("NASDAQ:NVDA", 30.0, 1.0),
                  overview_tile("NASDAQ:FLAT", 0.0, 1.0),   overview_tile("NASDAQ:NOCHANGE", 5.0, std::nan(""))};
    const std::shared_ptr<const data::OverviewData> sent = map;
    // The batch is taken only if its request id matches the one noted here for its market.
    f.state.overview_in_flight[data::MarketScope::Us] = 7;
    f.send(ev::MarketOverview{sent, std::nullopt, 7, data::MarketScope::Us});
    f.run();

    // A tile of an unstreamed symbol is a live quote now: 50 after +25 % had a previous close of 40.
    ASSERT_TRUE(f.state.live_quotes.contains("NASDAQ:AAPL"));
    EXPECT_DOUBLE_EQ(f.state.live_quotes.at("NASDAQ:AAPL").last, 50.0);
    EXPECT_DOUBLE_EQ(f.state.live_quotes.at("NASDAQ:AAPL").prev_close, 40.0);
    EXPECT_DOUBLE_EQ(f.hotlists.rows[0].last, 50.0);
    EXPECT_NEAR(f.hotlists.rows[0].change, 25.0, 1e-9);
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    // The next checks read the new quote the way its users do: as the formatted watchlist row, and
    // through latest_price with a chart that shows another symbol.
    const WatchRowTexts row = watchlist_row_texts(f.state.live_quotes, palette, symbol_of("NASDAQ:AAPL"));
    EXPECT_EQ(row.price, "50.00");
    EXPECT_EQ(row.change, "+25.00%");
    EXPECT_EQ(latest_price(f.active, f.state, "NASDAQ:AAPL"), std::optional<double>(50.0));
    // No usable previous close (-100 %, no change), or no price: nothing published.
    for (const char* id : {"NASDAQ:BAD", "NASDAQ:FLAT", "NASDAQ:NOCHANGE"})
        EXPECT_FALSE(f.state.live_quotes.contains(id)) << id;
    // A streamed symbol's tile takes its live quote, and the live quote stays as it was.
    const auto& held = f.state.overview_data.at(data::MarketScope::Us);
    // The live quote wins over the batch's 100. Measured from its previous close of 100, the day
    // change becomes 10 percent.
    EXPECT_DOUBLE_EQ(held->items[2].price, 110.0);
    EXPECT_NEAR(held->items[2].returns[0], 10.0, 1e-9);
    // The tile's price moved by 110 / 100 = 1.1 and its week stood at 1.1 times the start, so the
    // week is now 1.1 * 1.1 = 1.21, or 21 percent.
    EXPECT_NEAR(held->items[2].returns[1], 21.0, 1e-9);  // the week's change follows the move
    // The map is sized by market cap, which follows the price: 1000 * 1.1 = 1100.
    EXPECT_NEAR(held->items[2].size, 1100.0, 1e-9);
    EXPECT_EQ(f.state.live_quotes.at("NASDAQ:MSFT"), (LiveQuote{110.0, 100.0}));
    // A streamed symbol with no live quote yet keeps the batch's tile and publishes nothing.
    EXPECT_DOUBLE_EQ(held->items[3].price, 30.0);
    EXPECT_FALSE(f.state.live_quotes.contains("NASDAQ:NVDA"));
    EXPECT_DOUBLE_EQ(sent->items[2].price, 100.0) << "the batch as sent is not changed under its holders";

    // The day prices between batches hand their prices on as well.
    f.state.overview_prices_in_flight[data::MarketScope::Us] = 8;
    auto prices = std::make_shared<data::DayPriceMap>();
    // A price of 60 after +20 percent implies a previous close of 60 / 1.2 = 50, which replaces
    // the 40 taken from the batch.
    prices->prices["AAPL"] = data::DayPrice{60.0, 20.0};
    f.send(ev::DayPrices{8, prices, std::nullopt, data::MarketScope::Us});
    f.run();
    EXPECT_DOUBLE_EQ(f.state.live_quotes.at("NASDAQ:AAPL").last, 60.0);
    EXPECT_DOUBLE_EQ(f.state.live_quotes.at("NASDAQ:AAPL").prev_close, 50.0);
    EXPECT_DOUBLE_EQ(f.hotlists.rows[0].last, 60.0);

    // A stale batch is dropped and changes no quote.
    auto stale = std::make_shared<data::OverviewData>(*map);
    // A price found nowhere else in the test, so it would be plain if the stale batch got through.
    stale->items[0].price = 999.0;
    f.send(ev::MarketOverview{stale, std::nullopt, 99, data::MarketScope::Us});
    f.run();
    EXPECT_DOUBLE_EQ(f.state.live_quotes.at("NASDAQ:AAPL").last, 60.0);
}

// A chart's own newer close moves the live quote of a symbol the hub doesn't
// quote, and with it that symbol's map tile and its sidebar row, as a quote
// from the hub would.
TEST(HubEvents, AChartsNewCloseMovesTheMapTileAndTheSidebarRow) {
    testing_util::AppHarness h(false);
    App& app = *h.app;
    app.hub.reset();  // no hub event (a watch-set change forgets quotes) lands behind the test's back
    Chart& chart = app.active_slot.chart;
    chart = new_chart(1, symbol_of("NASDAQ:AAPL"), 1, core::TimeUnit::Hour);
    // The last close of 55 differs from the live quote of 50 set below; that difference is what
    // the sync has to carry over.
    set_chart_bars(chart, hourly(kT0, {40, 45, 55}), false);
    chart.status.kind = ChartStatus::Kind::Live;
    app.hub_state.live_quotes["NASDAQ:AAPL"] = LiveQuote{50.0, 40.0};
    auto map = std::make_shared<data::OverviewData>();
    map->market = data::MarketScope::Us;
    map->items = {overview_tile("NASDAQ:AAPL", 50.0, 25.0)};
    app.hub_state.overview_data[data::MarketScope::Us] = map;
    app.side.hotlists.tag = ResultTag::Rows;
    // Tile and row both start at 50 and +25 percent, in step with the old quote, so both must
    // move.
    app.side.hotlists.rows = {QuoteRow{symbol_of("NASDAQ:AAPL"), 50.0, 25.0, 0.0}};

    const std::vector<QuoteUpdate> updates = sync_chart_closes_to_quotes(app);

    // The chart supplies only the new price. The previous close of 40 is kept from the live quote,
    // which makes the change 55 / 40 - 1 = 37.5 percent.
    ASSERT_EQ(updates, (std::vector<QuoteUpdate>{{"NASDAQ:AAPL", 55.0, 40.0}}));
    const auto& tile = app.hub_state.overview_data.at(data::MarketScope::Us)->items[0];
    EXPECT_DOUBLE_EQ(tile.price, 55.0);
    EXPECT_NEAR(tile.returns[0], 37.5, 1e-9);
    EXPECT_DOUBLE_EQ(app.side.hotlists.rows[0].last, 55.0);
    EXPECT_NEAR(app.side.hotlists.rows[0].change, 37.5, 1e-9);
}

// The bar's end depends on the count as well as the unit. Day 40 is past one month but inside
// three, so taking the unit alone would fail there. Day 100 is past any quarter, as three months
// have at most 92 days.
TEST(HubEvents, AQuarterlyBarTakesQuotesUntilItsQuarterEnds) {
    constexpr std::int64_t kDay = 24 * kHour;
    struct Case {
        std::int64_t after_open;
        bool folded;
    } cases[] = {{40 * kDay, true}, {85 * kDay, true}, {100 * kDay, false}};
    for (const auto& k : cases) {
        HubFixture f;
        f.active.tf = {3, core::TimeUnit::Month};
        // With a single bar, the hourly spacing of the helper plays no part; only the open time
        // kT0 counts.
        apply_chart_data_event(f.active, ev::ChartBars{hourly(kT0, {100.0}), 1, false});
        f.now_ms = kT0 + k.after_open;
        f.send(ev::Quote{"BINANCE:BTCUSDT", 150.0, 99.0, std::nullopt});
        f.run();
        EXPECT_EQ(f.active.bars.back().close == 150.0, k.folded) << k.after_open / kDay << " days";
    }
}

// The set goes from A, B to B, C. A left, and C's quote dates from before it was watched, so both
// are forgotten. B stayed and keeps its quote unless the event says the stream restarted.
TEST(HubEvents, WatchSetChangesForgetQuotes) {
    struct Case {
        bool restarted;
        bool keeps_stayer;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& k : cases) {
        HubFixture f;
        f.state.quote_watch_set = {"A", "B"};
        // C gets a quote although it is not watched yet, so that there is something to forget when
        // it joins.
        for (const char* s : {"A", "B", "C"}) f.state.live_quotes[s] = LiveQuote{1, 1};
        f.send(ev::WatchedSymbols{{"B", "C"}, k.restarted});
        f.run();
        EXPECT_FALSE(f.state.live_quotes.contains("A"));  // left
        EXPECT_FALSE(f.state.live_quotes.contains("C"));  // joined
        EXPECT_EQ(f.state.live_quotes.contains("B"), k.keeps_stayer);
        // The event's set replaces the old one; the two are not merged.
        EXPECT_EQ(f.state.quote_watch_set, (std::set<std::string>{"B", "C"}));
    }
}

TEST(HubEvents, SymbolEventsReachEveryChartOfTheSymbol) {
    HubFixture f;
    // Both charts now show the same symbol under different request ids. These events carry a
    // symbol id and no request id, so both charts must get them.
    f.other.symbol = f.active.symbol;
    f.send(ev::FundingRate{"BINANCE:BTCUSDT", 0.0001, 123, std::nullopt});
    f.send(ev::ExtendedQuote{"BINANCE:BTCUSDT", 10, 9, 5, core::ExtendedPhase::PreMarket});
    f.run();
    for (Chart* c : {&f.active, &f.other}) {
        ASSERT_TRUE(c->funding);
        EXPECT_EQ(c->funding->next_funding_ms, 123);
        ASSERT_TRUE(c->ext_quote);
        EXPECT_EQ(c->ext_quote->price, 10.0);
    }
    EXPECT_TRUE(f.state.extended_quotes.contains("BINANCE:BTCUSDT"));
    // An error takes the funding away from the chart, so an old rate isn't left standing.
    f.send(ev::FundingRate{"BINANCE:BTCUSDT", 0, 0, std::string("down")});
    // The Outside phase means there is no extended quote: the entry leaves the shared map, while
    // the chart keeps the phase itself.
    f.send(ev::ExtendedQuote{"BINANCE:BTCUSDT", 0, 0, 0, core::ExtendedPhase::Outside});
    f.run();
    EXPECT_FALSE(f.active.funding);
    EXPECT_FALSE(f.state.extended_quotes.contains("BINANCE:BTCUSDT"));
    ASSERT_TRUE(f.active.ext_quote);  // the absent-quote phase is still set on the chart
    EXPECT_EQ(f.active.ext_quote->phase, core::ExtendedPhase::Outside);
}

// The same move arrives twice. The first one switches the chart to the NYSE symbol and adds the
// notice; the second adds no further notice, yet symbol_moves holds both.
TEST(HubEvents, MovedSymbolIsTakenOverAndNoticedOnce) {
    HubFixture f;
    core::Symbol held = symbol_of("NASDAQ:AAPL");
    held.description = "Old Co";
    core::Symbol found = symbol_of("NYSE:AAPL");
    found.description = "New Co";
    f.send(ev::SymbolDetails{held, found});
    f.send(ev::SymbolDetails{held, found});
    f.run();
    EXPECT_EQ(f.other.symbol.id, "NYSE:AAPL");
    ASSERT_EQ(f.state.notices.size(), 1u);
    EXPECT_EQ(f.state.notices[0], (HubNotice{"NASDAQ no longer trades Old Co", "Showing NYSE's New Co instead."}));
    EXPECT_EQ(f.state.symbol_moves.size(), 2u);
}

TEST(HubEvents, AnswersAreKeptOnlyForTheirNewestRequest) {
    HubFixture f;
    f.state.search_request_id = 5;
    f.state.movers_request_id = 6;
    f.state.news_request_id = 7;
    f.state.dom_request_id = 8;
    f.state.overview_in_flight[data::MarketScope::Us] = 9;
    f.state.overview_prices_in_flight[data::MarketScope::Crypto] = 10;
    // The id is below the newest request's 5, so this answer is dropped and can't overwrite or
    // precede the one that follows.
    f.send(ev::SearchResults{{symbol_of("X:OLD")}, 4, true});
    f.send(ev::SearchResults{{symbol_of("X:NEW")}, 5, false});
    // Agent searches have ids above a base of their own, are not measured against
    // search_request_id and are kept per id. Here the answer whose last field is false leaves no
    // entry, and the one with true does.
    f.send(ev::SearchResults{{symbol_of("X:AGENT")}, kAgentSearchIdBase + 1, false});
    f.send(ev::SearchResults{{symbol_of("X:AGENT")}, kAgentSearchIdBase + 2, true});
    f.send(ev::Movers{nullptr, std::string("stale"), 1});
    // No data but an error is still an answer, so it is stored for the newest request.
    f.send(ev::Movers{nullptr, std::string("fresh"), 6});
    f.send(ev::News{nullptr, std::string("n"), 7});
    f.send(ev::OrderBook{nullptr, std::string("b"), 3});
    // The first answer takes id 9 out of the in-flight map, so the second finds no request to
    // match and the error stays "down".
    f.send(ev::MarketOverview{nullptr, std::string("down"), 9, data::MarketScope::Us});
    f.send(ev::MarketOverview{nullptr, std::string("again"), 9, data::MarketScope::Us});  // answered already
    // Even an answer with neither prices nor an error ends the request. Otherwise its market would
    // stay in flight.
    f.send(ev::DayPrices{10, nullptr, std::nullopt, data::MarketScope::Crypto});
    f.send(ev::PeekedQuotes{{{"X:Q", 1, 2}}, 1});  // no search dialog: dropped
    // History is kept under its own request id and fundamentals under their symbol, with no newest
    // id set for them in the state.
    f.send(ev::History{{}, std::nullopt, "X:H", {1, core::TimeUnit::Day}, 11});
    f.send(ev::Fundamentals{"X:F", nullptr, std::string("none"), 12});
    f.send(ev::OlderBarsDone{std::string("failed"), 1, 0});
    f.run();
    ASSERT_TRUE(f.state.search_results);
    EXPECT_EQ(f.state.search_results->symbols[0].id, "X:NEW");
    EXPECT_EQ(f.state.agent_search_results.size(), 1u);
    EXPECT_TRUE(f.state.agent_search_results.contains(kAgentSearchIdBase + 2));
    ASSERT_TRUE(f.state.movers);
    EXPECT_EQ(*f.state.movers->error, "fresh");
    EXPECT_TRUE(f.state.news);
    EXPECT_FALSE(f.state.order_book);
    EXPECT_EQ(f.state.overview_errors.at(data::MarketScope::Us), "down");
    EXPECT_TRUE(f.state.overview_failed_at.contains(data::MarketScope::Us));
    EXPECT_TRUE(f.state.overview_in_flight.empty());
    EXPECT_TRUE(f.state.overview_prices_in_flight.empty());
    EXPECT_TRUE(f.state.search_quotes.empty());
    EXPECT_TRUE(f.state.history_results.contains(11));
    EXPECT_TRUE(f.state.fundamentals.contains("X:F"));
    EXPECT_EQ(f.state.older_loads.size(), 1u);

    // The same event that was dropped above is taken once the dialog is open, so the flag alone
    // decides.
    f.state.search_dialog_open = true;
    f.send(ev::PeekedQuotes{{{"X:Q", 1, 2}}, 1});
    f.run();
    EXPECT_EQ(f.state.search_quotes.at("X:Q"), (LiveQuote{1, 2}));
}

// The start chart's path end to end: the demo hub's chart session delivers
// history and then live bars that move the last bar and the studies. The
// demo's clock stands still in the tests, and a bar it only sends again is no
// new data: the clock moves on a minute once the history is in.
TEST(HubEvents, DemoSessionFillsTheChartAndKeepsItLive) {
    // Declared before the hub so that it is destroyed after it; the hub is given this directory's
    // path.
    orv::test::TempDir dir;
    data::HubHandles hub = data::start_data_hub(dir.path(), true, {});
    Chart chart = new_chart(data::next_session_id(), core::popular_symbols().front(), 1, core::TimeUnit::Hour);
    // Two studies, so that the check at the end can compare the length of their outputs with the
    // bars.
    add_study(chart, test::study_of("volume"), {}, std::nullopt, true);
    add_study(chart, test::study_of("sma"), {}, std::nullopt, true);
    request_chart_data(hub.requests, chart);
    HubEventsState state;
    // If the hub never delivers, the loop ends here and the checks below fail, instead of the test
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
    // Zero stands for "history not in yet". It is set once, from the chart's version, so the clock
    // is moved on a single time.
    std::uint64_t versions_after_history = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // No hotlists or quote watch are passed. In demo mode quotes don't fold into bars, so the
        // moving last bar must come from the chart session itself.
        HubTargets t{{&chart}, &state, true, 0, std::chrono::steady_clock::now()};
        for (auto& e : data::drain_hub_events(hub.events)) route_hub_event(t, std::move(e));
        if (!chart.bars.empty() && versions_after_history == 0) {
            versions_after_history = chart.data_version;
            orv::test::demo_clock().advance(std::chrono::minutes(1));
        }
        // Checked after the history was noted, so only a version newer than the history's ends the
        // loop.
        if (versions_after_history && chart.data_version > versions_after_history) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Other tests use the same demo clock, so it is put back, and before the assertions, since a
    // failed ASSERT leaves the test at once.
    orv::test::demo_clock().set_ms(orv::test::kDemoInstantMs);
    EXPECT_EQ(chart.symbol.id, "BINANCE:BTCUSDT");
    ASSERT_GT(chart.bars.size(), 100u);
    EXPECT_GT(chart.data_version, versions_after_history);
    // Day flags and study outputs run parallel to the bars, one value per bar, and must still do
    // so after live updates.
    EXPECT_EQ(chart.day_flags.size(), chart.bars.size());
    for (const StudyEntry& s : chart.studies) EXPECT_EQ(s.instance.outputs.values[0].size(), chart.bars.size());
    EXPECT_EQ(chart.status.kind, ChartStatus::Kind::Live);
    data::send_hub_request(hub.requests, data::req::CloseChart{chart.request_id});
}

}  // namespace
}  // namespace orv::app
