/*
 * Checks the Kraken provider at two levels: pure helpers that turn symbols, timeframes and JSON
 * into Kraken's forms, and a source object talking to a local server. In the fetch tests a reply
 * is queued before the call that consumes it, and the recorded request targets show what was
 * asked. The streaming test scripts a socket instead, collects bars in a sink and then reads back
 * the subscribe message.
 */
#include "data/providers/crypto/kraken.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include "tests/data/crypto_fixture.hpp"

namespace orv::data::crypto {
namespace {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;
using test::Reply;
using test::WsStep;

using test::sym;

// Rows start at first_s, so (1699999940, 3, 60) gives 1699999940, 1700000000 and 1700000060. The
// number under "last" sits beside the row array, so the parser has to tell the two apart.
std::string ohlc_reply(std::int64_t first_s, int n, std::int64_t step_s) {
    json rows = json::array();
    for (int i = 0; i < n; ++i) rows.push_back({first_s + i * step_s, "1", "2", "0.5", "1.5", "1.2", "7", 3});
    return json{{"error", json::array()}, {"result", {{"XXBTZUSD", rows}, {"last", first_s}}}}.dump();
}

// BTC becomes XBT in the REST name of BTCUSD, but ETHBTC keeps its BTC; the stream name takes a
// slash and no renaming.
TEST(KrakenNames, PairsIntervalsAndRows) {
    EXPECT_EQ(kraken_pair_names("KRAKEN:BTCUSD").rest, "XBTUSD");
    EXPECT_EQ(kraken_pair_names("KRAKEN:BTCUSD").ws, "BTC/USD");
    EXPECT_EQ(kraken_pair_names("KRAKEN:ETHBTC").rest, "ETHBTC");
    EXPECT_EQ(kraken_pair_names("KRAKEN:ETHBTC").ws, "ETH/BTC");
    // With no quote currency recognised, the slash stays and the part after it is empty.
    EXPECT_EQ(kraken_pair_names("KRAKEN:ABC").ws, "ABC/");
    // Intervals are in minutes: 4 * 60 = 240 and 7 * 24 * 60 = 10080. A timeframe without an exact
    // match gives no value instead of the nearest one.
    EXPECT_EQ(kraken_interval({4, TimeUnit::Hour}), 240);
    EXPECT_EQ(kraken_interval({1, TimeUnit::Week}), 10080);
    EXPECT_FALSE(kraken_interval({3, TimeUnit::Minute}));
    EXPECT_FALSE(kraken_interval({2, TimeUnit::Hour}));
    struct Case {
        const char* row;
        bool used;
    };
    // The second row lacks its last two fields and the third has its time in milliseconds where
    // seconds are expected; both are dropped.
    const Case cases[] = {{R"([1700000000,"1","2","0.5","1.5","1.2","7",3])", true},
                          {R"([1700000000,"1","2","0.5","1.5","1.2"])", false},
                          {R"([1700000000000,"1","2","0.5","1.5","1.2","7",3])", false}};
    for (const auto& c : cases)
        EXPECT_EQ(parse_kraken_rows(json::array({json::parse(c.row)})).size(), c.used ? 1u : 0u);
    // Prices may be numbers or strings. The item that has only "open" is skipped without losing
    // the one before it.
    auto items = parse_kraken_ohlc(json::parse(
        R"([{"interval_begin":"2023-11-14T22:13:00.000000000Z","open":1,"high":"2","low":0.5,"close":1.5,"volume":3},{"open":1}])"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].time, 1'699'999'980'000);
}

class Kraken : public test::CryptoExchange {};

TEST_F(Kraken, RepliesErrorsAndLatest) {
    // The reply holds 150 bars and 100 are asked for, so the source must cut the list itself.
    server.enqueue(Reply::json(ohlc_reply(1'700'000'000, 150, 60)));
    KrakenSource k(config());
    auto r = k.latest(sym("KRAKEN:BTCUSD"), {1, TimeUnit::Minute}, 100);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 100u);
    EXPECT_EQ(targets()[0], "/0/public/OHLC?pair=XBTUSD&interval=1");
    struct Case {
        std::string body;
        std::optional<std::string> text;
    };
    // A non-string error entry falls back to a general text, and a missing result is a failure,
    // but a result without rows is a success with no bars.
    const Case cases[] = {
        {R"({"error":["EQuery:Unknown asset pair"]})", "Kraken: EQuery:Unknown asset pair"},
        {R"({"error":[42]})", "Kraken: error"},
        {R"({"error":[]})", "Kraken: unexpected reply"},
        {R"({"error":[],"result":{"last":1}})", std::nullopt},
    };
    for (const auto& c : cases) {
        server.enqueue(Reply::json(c.body));
        auto x = k.latest(sym("KRAKEN:BTCUSD"), {1, TimeUnit::Minute}, 5);
        if (c.text) EXPECT_EQ(x.error(), FetchError::failed(*c.text)) << c.body;
        else EXPECT_TRUE(x && x->empty()) << c.body;
    }
    // No reply is queued for this call; it must still succeed with an empty list.
    EXPECT_TRUE(k.before(sym("KRAKEN:BTCUSD"), {1, TimeUnit::Minute}, 1, 10)->empty());
}

TEST_F(Kraken, SinceDropsOlderBarsAndReportsAGap) {
    KrakenSource k(config());
    // The bar at 1699999940 precedes the asked instant, so two of the three remain.
    server.enqueue(Reply::json(ohlc_reply(1'699'999'940, 3, 60)));
    auto r = k.since(sym("KRAKEN:BTCUSD"), {1, TimeUnit::Minute}, 1'700'000'000'000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 2u);
    // The request asks from one second before the instant: 1700000000 - 1 = 1699999999.
    EXPECT_NE(targets()[0].find("&since=1699999999"), std::string::npos);

    // The reply starts an hour after the asked instant: the bars between are lost.
    server.enqueue(Reply::json(ohlc_reply(1'700'003'600, 3, 60)));
    auto gap = k.since(sym("KRAKEN:BTCUSD"), {1, TimeUnit::Minute}, 1'700'000'000'000);
    ASSERT_FALSE(gap);
    EXPECT_EQ(gap.error(), FetchError::failed(kraken_gap_text()));
}

TEST_F(Kraken, StreamSubscribesAndSendsEachItem) {
    const std::string two =
        R"({"channel":"ohlc","type":"update","data":[)"
        R"({"interval_begin":"2023-11-14T22:13:00Z","open":1,"high":2,"low":0.5,"close":1.5,"volume":3},)"
        R"({"interval_begin":"2023-11-14T22:14:00Z","open":1,"high":2,"low":0.5,"close":1.5,"volume":3}]})";
    // The server first waits for a client message. The status message must produce no bar, and the
    // single update must produce two.
    server.on_websocket(
        "/v2", test::ws_script({WsStep::expect(), WsStep::text(R"({"channel":"status"})"), WsStep::text(two)}));
    KrakenSource k(config());
    test::RecordingSink rec;
    ASSERT_TRUE(k.stream(sym("KRAKEN:BTCUSD"), {1, TimeUnit::Hour}, rec.sink()));
    EXPECT_EQ(rec.bars.size(), 2u);
    server.stop();
    auto msgs = test::ws_messages(server);
    ASSERT_GE(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].payload,
              R"({"method":"subscribe","params":{"channel":"ohlc","interval":60,"symbol":["BTC/USD"]}})");
}

}  // namespace
}  // namespace orv::data::crypto
