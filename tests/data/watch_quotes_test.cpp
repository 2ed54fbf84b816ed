#include "base/thread.hpp"
#include "data/demo.hpp"
#include "data/watch_quotes.hpp"

#include "data/providers/crypto/binance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/data/crypto_fixture.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/paced_clock.hpp"
#include "tests/support/standing_clock.hpp"

namespace orv::data {
namespace {

using namespace std::chrono_literals;
using test::WsStep;

using test::sym;

TEST(WatchQuoteNames, BinanceTickerMessages) {
    auto t =
        parse_binance_ticker(R"({"stream":"btcusdt@kline_1d","data":{"k":{"s":"BTCUSDT","c":"43250.5","o":42000}}})");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ticker, "BTCUSDT");
    EXPECT_EQ(t->price, 43250.5);
    EXPECT_EQ(t->prev_close, 42000);
    EXPECT_FALSE(parse_binance_ticker(R"({"data":{"k":{"s":"BTCUSDT","c":"43250.5"}}})"));
    EXPECT_FALSE(parse_binance_ticker(R"({"data":{"k":{"s":"BTCUSDT","c":"x","o":1}}})"));
    EXPECT_FALSE(parse_binance_ticker("nope"));
}

TEST(WatchQuoteNames, TastytradeRouting) {
    struct Case {
        core::Symbol s;
        std::size_t index;
        bool routed;
    };
    const Case cases[] = {
        {sym("NASDAQ:AAPL", core::AssetClass::Stock), 0, true},
        {sym("NASDAQ:AAPL", core::AssetClass::Stock), 2, false},  // after the watchlist's entries
        {sym("CME:ES1!", core::AssetClass::Futures), 0, false},
        {sym("TASTYTRADE:/ES", core::AssetClass::Futures), 1, true},
        {sym("BINANCE:BTCUSDT"), 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(tastytrade_routed(c.s, c.index, 2), c.routed) << c.s.id << " " << c.index;
}

class WatchQuotes : public test::CryptoExchange {
protected:
    // A member, not a test's local: the watch's thread reads the clock until
    // TearDown has stopped it, so it must outlive the test's body (an ASSERT
    // that returns early included).
    const orv::test::PacedClock paced_clock{1'700'000'000'000};
    void SetUp() override {
        CryptoExchange::SetUp();
        crypto::binance_stream_index() = 0;
    }
    void TearDown() override {
        stop();
        // The watch's thread holds the last copies of the sink: once they are
        // gone it has ended and no longer reaches the fixture's clock or server.
        sink = HubEventSink{};
        const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
        while (std::chrono::steady_clock::now() < until) {
            (void)drain_hub_events(rx);
            if (rx.disconnected()) break;
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(rx.disconnected());
        CryptoExchange::TearDown();
    }
    void stop() {
        if (watch.running) {
            watch.running->gate->close();
            watch.running->control.send(SessionControl{SessionControl::Kind::Stop, 0});
            watch.running.reset();
        }
        // The watch's threads end before the test's server and sink go.
        EXPECT_TRUE(base::wait_for_detached_threads(orv::test::kHangDeadline));
    }
    QuoteWatchConfig cfg() {
        QuoteWatchConfig c;
        c.crypto = config();
        c.crypto.clock = &base::system_clock();
        c.crypto.ws.clock = &base::system_clock();
        c.snapshot = [](const core::Symbol& s) -> std::optional<std::pair<double, double>> {
            if (s.id == "BYBIT:SOLUSDT") return std::pair{150.0, 140.0};
            return std::nullopt;
        };
        c.slice = 10ms;
        return c;
    }
    // Quotes until `want` distinct ids have one (or the hang deadline passed).
    std::map<std::string, ev::Quote> quotes_until(std::size_t want) {
        std::map<std::string, ev::Quote> out;
        const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
        while (out.size() < want && std::chrono::steady_clock::now() < until) {
            for (auto& e : drain_hub_events(rx))
                if (auto* q = std::get_if<ev::Quote>(&e)) out[q->symbol_id] = *q;
                else if (auto* w = std::get_if<ev::WatchedSymbols>(&e)) watched.push_back(*w);
            std::this_thread::sleep_for(5ms);
        }
        return out;
    }

    base::Receiver<HubEvent> rx;
    HubEventSink sink;
    QuoteWatchState watch;
    std::vector<ev::WatchedSymbols> watched;

public:
    WatchQuotes() {
        auto [tx, r] = base::make_channel<HubEvent>();
        rx = std::move(r);
        sink = HubEventSink{std::move(tx), nullptr, nullptr};
    }
};

TEST_F(WatchQuotes, DemoQuotesEverySymbolAndFormula) {
    watch.symbols = {sym("BINANCE:BTCUSDT"), sym("TASTYTRADE:/ES", core::AssetClass::Futures),
                     sym("BINANCE:BTCUSDT/BINANCE:ETHUSDT"), sym("BINANCE:BTCUSDT")};
    watch.watchlist_count = 4;
    spawn_quote_watch(watch, true, sink, nullptr, false, cfg());
    auto q = quotes_until(4);
    EXPECT_EQ(q.size(), 4u) << [&] {
        std::string s;
        for (auto& [k, v] : q) s += k + " ";
        return s;
    }();
    EXPECT_TRUE(q.contains("TASTYTRADE:/ES"));
    EXPECT_TRUE(q.contains("BINANCE:ETHUSDT"));
    ASSERT_TRUE(q.contains("BINANCE:BTCUSDT/BINANCE:ETHUSDT"));
    EXPECT_NEAR(q["BINANCE:BTCUSDT/BINANCE:ETHUSDT"].last, q["BINANCE:BTCUSDT"].last / q["BINANCE:ETHUSDT"].last, 1e-9);
}

// A watchlist must show every row at the price its chart shows, and keep
// every row moving while the watch runs, not only the charted one.
TEST_F(WatchQuotes, DemoQuotesEveryRowAtItsOnePriceAndRepeat) {
    const orv::test::PacedClock& clock = paced_clock;
    const std::int64_t start = clock.now_ms();
    watch.symbols = {sym("BINANCE:BTCUSDT"), sym("BINANCE:ETHUSDT")};
    QuoteWatchConfig c = cfg();
    c.crypto.clock = &clock;
    std::vector<ev::Quote> seen;
    spawn_quote_watch(watch, true, sink, nullptr, false, c);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (seen.size() < 6 && std::chrono::steady_clock::now() < until) {
        for (auto& e : drain_hub_events(rx))
            if (auto* q = std::get_if<ev::Quote>(&e)) seen.push_back(*q);
        std::this_thread::sleep_for(5ms);
    }
    stop();
    ASSERT_GE(seen.size(), 6u) << "the demo watch stopped quoting after its first pass";
    const std::int64_t every = c.demo_every.count();
    for (std::size_t i = 0; i < 6; ++i) {
        const core::Symbol s = sym(i % 2 == 0 ? "BINANCE:BTCUSDT" : "BINANCE:ETHUSDT");
        const std::int64_t at = start + std::int64_t(i / 2) * every;
        ASSERT_EQ(seen[i].symbol_id, s.id) << i;
        EXPECT_EQ(seen[i].last, demo_live_price(s, at)) << i;
        EXPECT_EQ(seen[i].last, demo_bars(s, {1, core::TimeUnit::Hour}, at).back().close) << i;
        EXPECT_EQ(seen[i].prev_close, demo_quote(s, at).second) << i;
    }
    EXPECT_NE(seen[0].last, seen[4].last) << "BTC did not move in a second";
    EXPECT_NE(seen[1].last, seen[5].last) << "ETH did not move in a second";
}

// With a focus, made-up prices move every step for the symbols in it (a
// formula's terms included) and only on the seldom whole pass for the rest;
// a new focus is taken without a new watch.
TEST_F(WatchQuotes, DemoQuotesMoveForTheFocusAndTheRestSeldom) {
    const orv::test::PacedClock& clock = paced_clock;
    watch.symbols = {sym("BINANCE:BTCUSDT"), sym("BINANCE:ETHUSDT"), sym("BINANCE:SOLUSDT"), sym("BINANCE:XRPUSDT"),
                     sym("BINANCE:ETHUSDT/BINANCE:SOLUSDT")};
    set_quote_focus(watch, {"BINANCE:BTCUSDT", "BINANCE:ETHUSDT/BINANCE:SOLUSDT"});
    QuoteWatchConfig c = cfg();
    c.crypto.clock = &clock;
    c.demo_rest_every = std::chrono::hours(1);
    spawn_quote_watch(watch, true, sink, nullptr, false, c);
    std::vector<std::string> seen;
    auto quotes_until = [&](std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
        while (seen.size() < n && std::chrono::steady_clock::now() < until) {
            for (auto& e : drain_hub_events(rx))
                if (auto* q = std::get_if<ev::Quote>(&e)) seen.push_back(q->symbol_id);
            std::this_thread::sleep_for(1ms);
        }
        return seen.size() >= n;
    };
    // The first pass quotes every row once; the next three only the focus,
    // the formula again after each of its terms.
    const std::string formula = "BINANCE:ETHUSDT/BINANCE:SOLUSDT";
    ASSERT_TRUE(quotes_until(5 + 3 * 5));
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 5),
              (std::vector<std::string>{"BINANCE:BTCUSDT", "BINANCE:ETHUSDT", "BINANCE:SOLUSDT", formula,
                                        "BINANCE:XRPUSDT"}));
    const std::vector<std::string> step{"BINANCE:BTCUSDT", "BINANCE:ETHUSDT", formula, "BINANCE:SOLUSDT", formula};
    for (std::ptrdiff_t pass = 0; pass < 3; ++pass)
        EXPECT_EQ(std::vector<std::string>(seen.begin() + 5 + pass * 5, seen.begin() + 10 + pass * 5), step) << pass;

    // The focus moves to XRP: from the next step on only XRP moves.
    set_quote_focus(watch, {"BINANCE:XRPUSDT"});
    ASSERT_TRUE(test::wait_until([&] {
        (void)quotes_until(seen.size() + 1);
        return seen.size() >= 3 && seen[seen.size() - 1] == "BINANCE:XRPUSDT" &&
               seen[seen.size() - 2] == "BINANCE:XRPUSDT" && seen[seen.size() - 3] == "BINANCE:XRPUSDT";
    })) << "the new focus was taken";
    EXPECT_TRUE(watch.running) << "by the running watch";
}

TEST_F(WatchQuotes, LiveBinanceStreamSnapshotsAndFormulas) {
    const std::string btc = R"({"stream":"btcusdt@kline_1d","data":{"k":{"s":"BTCUSDT","c":"43250.5","o":42000}}})";
    const std::string eth = R"({"stream":"ethusdt@kline_1d","data":{"k":{"s":"ETHUSDT","c":"2000","o":"1900"}}})";
    server.on_websocket("/stream", test::ws_script({WsStep::text(btc), WsStep::text(eth)}));
    watch.symbols = {sym("BINANCE:BTCUSDT"), sym("BYBIT:SOLUSDT"), sym("BINANCE:BTCUSDT.P"),
                     sym("BINANCE:BTCUSDT/BINANCE:ETHUSDT")};
    watch.watchlist_count = 2;
    spawn_quote_watch(watch, false, sink, nullptr, false, cfg());
    auto q = quotes_until(4);
    ASSERT_TRUE(q.contains("BINANCE:BTCUSDT"));
    EXPECT_EQ(q["BINANCE:BTCUSDT"].last, 43250.5);
    EXPECT_EQ(q["BINANCE:BTCUSDT"].prev_close, 42000);
    ASSERT_TRUE(q.contains("BYBIT:SOLUSDT"));
    EXPECT_EQ(q["BYBIT:SOLUSDT"].prev_close, 140);
    ASSERT_TRUE(q.contains("BINANCE:BTCUSDT/BINANCE:ETHUSDT"));
    EXPECT_NEAR(q["BINANCE:BTCUSDT/BINANCE:ETHUSDT"].last, 43250.5 / 2000, 1e-12);
    auto reqs = server.requests();
    ASSERT_GE(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/stream?streams=btcusdt@kline_1d/ethusdt@kline_1d");
}

TEST_F(WatchQuotes, ABinanceStreamThatFailsIsRetriedWithGrowingPauses) {
    std::mutex m;
    std::vector<std::int64_t> attempts;  // manual-clock ms of each connection
    server.on_websocket("/stream", [&](test::WsConnection& ws) {
        {
            std::lock_guard lock(m);
            attempts.push_back(clock.now_ms());
        }
        ws.drop();
    });
    auto c = cfg();
    c.crypto.clock = &clock;  // the pauses run on the manual clock
    c.crypto.ws.clock = &clock;
    c.slice = 200ms;
    watch.symbols = {sym("BINANCE:BTCUSDT")};
    watch.watchlist_count = 1;
    spawn_quote_watch(watch, false, sink, nullptr, false, c);
    const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
    for (;;) {
        {
            std::lock_guard lock(m);
            if (attempts.size() >= 8 || std::chrono::steady_clock::now() > until) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    stop();
    server.stop();  // no handler may touch `attempts` from here on
    std::lock_guard lock(m);
    ASSERT_GE(attempts.size(), 8u);
    const std::int64_t want[] = {1'000, 2'000, 4'000, 8'000, 16'000, 30'000, 30'000};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(attempts[i + 1] - attempts[i], want[i]) << i;
}

// Replacing or ending a watch ends its waits at once, whatever kind of wait
// each of its threads is in: the watch's clock never moves, and a sleep not
// ended by the stop outlasts the test.
TEST_F(WatchQuotes, StoppingEndsEveryWaitAtOnce) {
    server.on_websocket("/stream", [](test::WsConnection& ws) { ws.drop(); });
    struct Case {
        const char* name;
        bool demo;
        const char* symbol;
        bool snapshot;  // the symbol's quotes come from snapshots, an hour apart
    };
    const Case cases[] = {
        {"the demo's next pass", true, "BINANCE:BTCUSDT", false},
        {"the pause before reconnecting the Binance stream", false, "BINANCE:BTCUSDT", false},
        {"the wait for the next snapshot", false, "BYBIT:SOLUSDT", true},
    };
    for (const Case& c : cases) {
        const orv::test::StandingClock clock;
        auto snapshots = std::make_shared<std::atomic<int>>(0);
        QuoteWatchConfig config = cfg();
        config.crypto.clock = &clock;
        config.crypto.ws.clock = &clock;
        config.snapshot_every = std::chrono::hours(1);
        config.slice = std::chrono::minutes(10);
        config.snapshot = [snapshots](const core::Symbol&) -> std::optional<std::pair<double, double>> {
            ++*snapshots;
            return std::pair{150.0, 140.0};
        };
        watch.symbols = {sym(c.symbol)};
        watch.watchlist_count = 1;
        spawn_quote_watch(watch, c.demo, sink, nullptr, false, config);
        ASSERT_TRUE(orv::test::wait_until([&] { return clock.sleeps() >= 1 && (!c.snapshot || *snapshots >= 1); }))
            << c.name;
        stop();  // fails unless every thread of the watch ended
        (void)drain_hub_events(rx);
    }
}

TEST_F(WatchQuotes, TastytradeSetIsAnnouncedOnlyWhenItChanges) {
    TastytradeQuoteFeed feed = [](std::vector<core::Symbol>, std::shared_ptr<SessionGate>, QuoteSender) {};
    const std::vector<core::Symbol> list{sym("NASDAQ:AAPL", core::AssetClass::Stock),
                                         sym("NASDAQ:MSFT", core::AssetClass::Stock)};
    watch.symbols = list;
    watch.watchlist_count = 1;
    auto c = cfg();
    c.snapshot = [](const core::Symbol&) { return std::optional<std::pair<double, double>>{}; };
    spawn_quote_watch(watch, false, sink, &feed, false, c);
    spawn_quote_watch(watch, false, sink, &feed, false, c);
    std::this_thread::sleep_for(50ms);
    for (auto& e : drain_hub_events(rx))
        if (auto* w = std::get_if<ev::WatchedSymbols>(&e)) watched.push_back(*w);
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(watched[0].symbol_ids, (std::set<std::string>{"NASDAQ:AAPL"}));
    spawn_quote_watch(watch, false, sink, &feed, true, c);  // a rebuilt client announces again
    watch.symbols.clear();
    spawn_quote_watch(watch, false, sink, &feed, false, c);  // and an empty watch empties the set
    EXPECT_FALSE(watch.running);
    for (auto& e : drain_hub_events(rx))
        if (auto* w = std::get_if<ev::WatchedSymbols>(&e)) watched.push_back(*w);
    ASSERT_EQ(watched.size(), 3u);
    EXPECT_TRUE(watched[1].restarted);
    EXPECT_TRUE(watched[2].symbol_ids.empty());
}

}  // namespace
}  // namespace orv::data
