/*
 * Checks the Coinbase source in two layers: first the pure helpers (product names, granularities,
 * candle rows, trade messages, trade folding) on literal input, then the whole source against the
 * fixture's loopback server. A test queues its replies before the call, then compares both the
 * bars that come back and the exact request the server saw. Expected times are worked out from the
 * fixture's manual clock or from fixed instants, so no result depends on the wall clock.
 */
#include "data/providers/crypto/coinbase.hpp"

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

constexpr std::int64_t kMinuteMs = 60'000;

using test::sym;

TEST(CoinbaseNames, ProductIdsGranularityRows) {
    EXPECT_EQ(coinbase_product_id("COINBASE:BTCUSD"), "BTC-USD");
    EXPECT_EQ(coinbase_product_id("COINBASE:BTC-USD"), "BTC-USD");
    EXPECT_EQ(coinbase_product_id("COINBASE:ETHBTC"), "ETH-BTC");
    EXPECT_EQ(coinbase_granularity({6, TimeUnit::Hour}), 21600);
    EXPECT_FALSE(coinbase_granularity({4, TimeUnit::Hour}));
    EXPECT_FALSE(coinbase_granularity({30, TimeUnit::Minute}));
    struct Case {
        const char* row;
        bool used;
    };
    // Prices may be strings or numbers, but the time must be an integer: the float and the quoted
    // time are refused, as are a row of five cells and a time of 9000000000 seconds. A refused row
    // is left out without an error.
    const Case cases[] = {
        {R"([1700000000,"1","3","2","2.5","10"])", true}, {R"([1700000000.0,1,3,2,2.5,10])", false},
        {R"(["1700000000",1,3,2,2.5,10])", false},        {R"([1700000000,1,3,2,2.5])", false},
        {R"([9000000000,1,3,2,2.5,10])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_coinbase_rows(json::array({json::parse(c.row)})).size(), c.used ? 1u : 0u) << c.row;
    // A row runs time, low, high, open, with the time in seconds: 1,3,2 must come out as low 1,
    // high 3, open 2.
    auto b = parse_coinbase_rows(json::parse(R"([[1700000000,1,3,2,2.5,10]])"));
    EXPECT_EQ(b[0].time, 1'700'000'000'000);
    EXPECT_EQ(b[0].open, 2);
    EXPECT_EQ(b[0].high, 3);
    EXPECT_EQ(b[0].low, 1);
}

TEST(CoinbaseTrades, MatchesAndFolding) {
    auto t = parse_coinbase_match(
        R"({"type":"last_match","time":"2023-11-14T22:13:20.123456Z","price":"101.5","size":"0.5"})");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->time, 1'700'000'000'123);
    EXPECT_FALSE(parse_coinbase_match(R"({"type":"subscriptions","channels":[]})"));
    EXPECT_FALSE(parse_coinbase_match(R"({"type":"match","time":"yesterday","price":"1","size":"1"})"));

    // 1'700'000'040'000 is already a whole minute, so the remainder is 0 and m0 is that instant.
    const std::int64_t m0 = 1'700'000'040'000 - 1'700'000'040'000 % kMinuteMs;
    TradeFolder f({1, TimeUnit::Minute}, Bar{m0, 100, 101, 99, 100, 5});
    // Ten seconds into the seeded minute, so the seed is updated: high 101 becomes 102 and volume
    // 5 + 1 = 6.
    const Bar& a = f.fold({m0 + 10'000, 102, 1});
    EXPECT_EQ(a.time, m0);
    EXPECT_EQ(a.high, 102);
    EXPECT_EQ(a.close, 102);
    EXPECT_EQ(a.volume, 6);
    // One millisecond past the next minute's start: the new bar is stamped with that start, not
    // the trade's time, and opens at the trade's price.
    Bar next = f.fold({m0 + kMinuteMs + 1, 98, 2});
    EXPECT_EQ(next.time, m0 + kMinuteMs);
    EXPECT_EQ(next.open, 98);
    EXPECT_EQ(next.volume, 2);
    Bar late = f.fold({m0 + 5, 500, 9});  // a late trade leaves the bar alone
    EXPECT_EQ(late.time, next.time);
    EXPECT_EQ(late.close, 98);

    // Bars keep the phase of the seed: from m0 + 30 s, a trade at m0 + 100 s falls in the bar of
    // m0 + 90 s, not in that of the whole minute m0 + 60 s.
    TradeFolder phased({1, TimeUnit::Minute}, Bar{m0 + 30'000, 1, 1, 1, 1, 0});
    EXPECT_EQ(phased.fold({m0 + kMinuteMs + 40'000, 1, 1}).time, m0 + kMinuteMs + 30'000);
    // With no seed the bar starts at midnight UTC, here 80'000 s before the trade.
    TradeFolder daily({1, TimeUnit::Day}, std::nullopt);
    EXPECT_EQ(daily.fold({1'700'000'000'000, 1, 1}).time, 1'700'000'000'000 - 1'700'000'000'000 % 86'400'000);
}

class Coinbase : public test::CryptoExchange {};

TEST_F(Coinbase, WindowsAndErrors) {
    server.set_default(Reply::json("[]"));
    CoinbaseSource cb(config());
    // Ten minutes back lies well inside one window of 300 one-minute bars (18'000'000 ms), so a
    // single request reaches past the present. Its end stops 1 ms short of the next window's first
    // bar.
    const std::int64_t since = clock.now_ms() - 10 * kMinuteMs;
    ASSERT_TRUE(cb.since(sym("COINBASE:BTCUSD"), {1, TimeUnit::Minute}, since));
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(targets()[0], "/products/BTC-USD/candles?granularity=60&start=" + rfc3339_utc(since) +
                                "&end=" + rfc3339_utc(since + 18'000'000 - 1));
    server.enqueue(Reply::json(R"({"message":"NotFound"})"));
    EXPECT_EQ(cb.latest(sym("COINBASE:BTCUSD"), {1, TimeUnit::Minute}, 5).error(),
              FetchError::failed("Coinbase: NotFound"));
    server.enqueue(Reply::json(R"("text")"));
    EXPECT_EQ(cb.latest(sym("COINBASE:BTCUSD"), {1, TimeUnit::Minute}, 5).error(),
              FetchError::failed("Coinbase: unexpected reply"));
    // Nothing is queued here and the default reply is a valid empty list, so this error can only
    // come from the timeframe.
    EXPECT_EQ(cb.latest(sym("COINBASE:BTCUSD"), {4, TimeUnit::Hour}, 5).error(),
              FetchError::failed("Coinbase has no 4h bars"));
}

TEST_F(Coinbase, BeforeSortsAndKeepsTheNewest) {
    const std::int64_t before = 1'700'000'040'000 - 1'700'000'040'000 % kMinuteMs;
    json page = json::array();
    for (int i = 1; i <= 5; ++i) page.push_back({(before - i * kMinuteMs) / 1000, 1, 2, 1.5, 1.8, 3});  // newest first
    server.enqueue(Reply::json(page.dump()));
    // An empty page for an older window, should one be asked for: it adds no bars.
    server.enqueue(Reply::json("[]"));
    CoinbaseSource cb(config());
    auto r = cb.before(sym("COINBASE:BTCUSD"), {1, TimeUnit::Minute}, before, 3);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    // Of five candles served newest first, the three nearest to `before` remain, oldest in front.
    // The bar at `before` itself is excluded, which is why the window ends at before - 1.
    EXPECT_EQ(r->back().time, before - kMinuteMs);
    EXPECT_EQ(r->front().time, before - 3 * kMinuteMs);
    EXPECT_EQ(targets()[0], "/products/BTC-USD/candles?granularity=60&start=" +
                                rfc3339_utc(before - 1 - 299 * kMinuteMs) + "&end=" + rfc3339_utc(before - 1));
}

TEST_F(Coinbase, StreamSeedsThenFoldsTrades) {
    const std::int64_t m0 = clock.now_ms() - clock.now_ms() % kMinuteMs;
    // The seed candle has high 101 and volume 5; the trade of 2 at 103 falls in the same minute,
    // so the one recorded bar shows high 103 and volume 7. The sink stops at its first bar, which
    // therefore must already hold the trade.
    server.enqueue(Reply::json(json::array({json::array({m0 / 1000, 99, 101, 100, 100, 5})}).dump()));
    const std::string trade =
        json{{"type", "match"}, {"time", rfc3339_utc(m0)}, {"price", "103"}, {"size", "2"}}.dump();
    server.on_websocket(
        "/", test::ws_script({WsStep::expect(), WsStep::text(R"({"type":"subscriptions"})"), WsStep::text(trade)}));
    CoinbaseSource cb(config());
    test::RecordingSink rec;
    ASSERT_TRUE(cb.stream(sym("COINBASE:BTCUSD"), {1, TimeUnit::Minute}, rec.sink()));
    ASSERT_EQ(rec.bars.size(), 1u);
    EXPECT_EQ(rec.bars[0].time, m0);
    EXPECT_EQ(rec.bars[0].high, 103);
    EXPECT_EQ(rec.bars[0].volume, 7);
    server.stop();
    auto msgs = test::ws_messages(server);
    ASSERT_GE(msgs.size(), 1u);
    // Compared as whole text, with the keys in alphabetical order, as nlohmann::json writes an
    // object.
    EXPECT_EQ(msgs[0].payload, R"({"channels":["matches"],"product_ids":["BTC-USD"],"type":"subscribe"})");
}

}  // namespace
}  // namespace orv::data::crypto
