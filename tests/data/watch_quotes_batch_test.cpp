/*
 * Runs a quote batch against the fixture's exchange server and checks the events it puts on a hub
 * channel. Each test hands its symbols to run, which builds the channel and the configuration,
 * calls the job and drains the channel once the job has returned. A demo batch answers with one
 * event for all its symbols. A live batch sends an event per group that got an answer, and symbols
 * without a price are simply absent.
 */
#include "data/watch_quotes_batch.hpp"

#include "data/demo.hpp"
#include "data/rotating_hosts.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include "tests/data/crypto_fixture.hpp"

namespace orv::data {
namespace {

using test::Reply;

using test::sym;

class QuoteBatch : public test::CryptoExchange {
protected:
    std::vector<ev::PeekedQuotes> run(const std::vector<core::Symbol>& symbols, bool demo) {
        auto [tx, rx] = base::make_channel<HubEvent>();
        HubEventSink sink{std::move(tx), nullptr, nullptr};
        QuoteBatchConfig c;
        c.crypto = config();
        // Only these two ids have a snapshot price, as last price and previous close; any other
        // symbol that reaches the snapshot goes unanswered.
        c.snapshot = [](const core::Symbol& s) -> std::optional<std::pair<double, double>> {
            if (s.id == "BYBIT:SOLUSDT" || s.id == "BINANCE:BTCUSDT.P") return std::pair{2.0, 1.0};
            return std::nullopt;
        };
        quote_batch_job(symbols, 9, demo, sink, c);
        std::vector<ev::PeekedQuotes> out;
        // std::get throws on any other kind of event, so a stray one fails the test.
        for (auto& e : drain_hub_events(rx)) out.push_back(std::get<ev::PeekedQuotes>(e));
        return out;
    }
};

TEST_F(QuoteBatch, DemoAnswersEverySymbolInOneEvent) {
    auto events = run({sym("TASTYTRADE:AAPL"), sym("A:X/B:Y")}, true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rows.size(), 2u);
    EXPECT_EQ(events[0].request_id, 9u);
    // An empty demo batch still sends its one event, while an empty live batch sends none.
    EXPECT_EQ(run({}, true).size(), 1u);
    EXPECT_TRUE(run({}, false).empty());
}

// A search row quotes the price every chart of the symbol ends at.
TEST_F(QuoteBatch, DemoPeeksQuoteTheChartsPrices) {
    auto events = run({sym("BINANCE:BTCUSDT"), sym("NASDAQ:AAPL")}, true);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].rows.size(), 2u);
    // The job reads this same clock through its configuration. The exact comparisons below need
    // both to see the same moment.
    const std::int64_t now = config().clock->now_ms();
    for (const core::Timeframe tf :
         {core::Timeframe{1, core::TimeUnit::Hour}, core::Timeframe{1, core::TimeUnit::Day}}) {
        EXPECT_EQ(events[0].rows[0].last, demo_bars(sym("BINANCE:BTCUSDT"), tf, now).back().close);
        EXPECT_EQ(events[0].rows[1].last, demo_bars(sym("NASDAQ:AAPL"), tf, now).back().close);
    }
    EXPECT_EQ(events[0].rows[1].prev_close, demo_quote(sym("NASDAQ:AAPL"), now).second);
}

TEST_F(QuoteBatch, GroupsAnswerOnTheirOwn) {
    binance_spot_index() = 0;
    // The reply leaves out ETHUSDT, which is asked for as well: the missing symbol gets no row and
    // does not cost BTCUSDT its own.
    server.enqueue(Reply::json(R"([{"symbol":"BTCUSDT","openPrice":"100","lastPrice":"110"}])"));
    auto events = run({sym("BINANCE:BTCUSDT"), sym("BINANCE:ETHUSDT"), sym("BINANCE:BTCUSDT.P"), sym("BYBIT:SOLUSDT"),
                       sym("KRAKEN:NOPE"), sym("TASTYTRADE:AAPL"), sym("BINANCE:BTCUSDT/BINANCE:ETHUSDT")},
                      false);
    std::map<std::string, ev::PeekedQuote> rows;
    // Rows are gathered by id, so the order in which the groups answer does not matter.
    for (const auto& e : events)
        for (const auto& r : e.rows) rows[r.symbol_id] = r;
    EXPECT_EQ(events.size(), 3u);  // Binance (with one row), and one per answered other symbol
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows["BINANCE:BTCUSDT"].last, 110);
    EXPECT_EQ(rows["BINANCE:BTCUSDT"].prev_close, 100);
    EXPECT_TRUE(rows.contains("BINANCE:BTCUSDT.P"));
    EXPECT_TRUE(rows.contains("BYBIT:SOLUSDT"));
}

}  // namespace
}  // namespace orv::data
