/*
 * Checks tastytrade candle history and live candle streams against a scripted DXLink server
 * reached over the local test server's websocket. A chart request is turned into a candle symbol
 * such as SPY{=5m,tho=true}, subscribed to, and answered with a snapshot whose flags mark its
 * start and end. The sources and jobs in a test work on one shared context holding the client, the
 * connection count and the stream handle. That sharing lets two charts use one socket, and it also
 * decides when the stream thread must have ended.
 */
#include "data/tastytrade/charts.hpp"

#include "data/tastytrade/feed.hpp"

#include <gtest/gtest.h>

#include <future>

#include "tests/data/crypto_fixture.hpp"
#include "tests/data/dxlink_server.hpp"

namespace orv::data::tastytrade {
namespace {

using namespace std::chrono_literals;
using core::TimeUnit;
using nlohmann::json;
using test::Reply;

using test::sym;

constexpr std::int64_t kMin = 60'000;

// A COMPACT FEED_CONFIG with eventType first, and a snapshot of candles at these times.
std::vector<std::string> snapshot_messages(const std::string& candle_symbol, std::vector<std::int64_t> times) {
    // COMPACT data carries values without names, so this order must match the order in which the
    // loop below appends them.
    json fields = {"eventType", "eventSymbol", "eventFlags", "index", "time", "open", "high", "low", "close", "volume"};
    std::string config = json{{"type", "FEED_CONFIG"},
                              {"channel", "$CH"},
                              {"dataFormat", "COMPACT"},
                              {"eventFields", {{"Candle", fields}}}}
                             .dump();
    json values = json::array();
    // The index counts down from the number of candles, so three times get 3, 2 and 1 whatever
    // their order. The first candle opens the snapshot and the last closes it; a single candle
    // carries both flags.
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::uint64_t fl = 0;
        if (i == 0) fl |= flags::kSnapshotBegin;
        if (i + 1 == times.size()) fl |= flags::kSnapshotEnd;
        // Ten values per candle go into one flat array, with nothing but the field count
        // separating one candle from the next.
        for (json v : {json("Candle"), json(candle_symbol), json(fl), json(static_cast<std::int64_t>(times.size() - i)),
                       json(times[i]), json(10), json(12), json(9), json(11), json(100)})
            values.push_back(v);
    }
    return {config, json{{"type", "FEED_DATA"}, {"channel", "$CH"}, {"data", {"Candle", values}}}.dump()};
}

// Fixture whose context is what the chart code shares between sources. ctx belongs to the derived
// class, so it is released before anything the base fixture owns.
class TastytradeCharts : public test::CryptoExchange {
protected:
    void SetUp() override {
        // The base must be set up first, because the routes and the websocket settings below come
        // from it.
        CryptoExchange::SetUp();
        test::route_tastytrade_tokens(server);
        server.route("/instruments/equities/SPY", Reply::json(R"({"data":{"streamer-symbol":"SPY"}})"));
        HttpAgentConfig a;
        a.request_timeout = 10s;  // far above a loopback answer on a loaded machine
        ctx = std::make_shared<TastytradeChartContext>();
        ctx->client = std::make_shared<TastytradeClient>(server.base_url(), "s", "r", HttpAgent(a), &clock);
        ctx->count = std::make_shared<DxlinkConnectionCount>();
        ctx->stream = std::make_shared<CandleStreamHandle>();
        ctx->ws = config().ws;
    }
    std::shared_ptr<TastytradeChartContext> ctx;
};

TEST_F(TastytradeCharts, PeriodsAndCandleSymbols) {
    EXPECT_EQ(tastytrade_timeframes().size(), 5u);
    // Two minutes, four hours and one day are outside the five supported timeframes, and the error
    // names the timeframe in its formatted form.
    for (auto tf :
         {core::Timeframe{2, TimeUnit::Minute}, core::Timeframe{4, TimeUnit::Hour}, core::Timeframe{1, TimeUnit::Day}})
        EXPECT_EQ(candle_period(tf).error(),
                  FetchError::failed("tastytrade has no " + core::format_timeframe(tf) + " candles."));
    const auto spy = sym("AMEX:SPY", core::AssetClass::Fund);
    EXPECT_EQ(*candle_subscription_symbol(*ctx, spy, {5, TimeUnit::Minute}), "SPY{=5m,tho=true}");
    EXPECT_EQ(*candle_subscription_symbol(*ctx, spy, {1, TimeUnit::Hour}), "SPY{=h,a=s,tho=true}");
    // With extended hours off, equity symbols carry tho=true, and hourly ones a=s as well.
    // Switching them on reduces the one-minute symbol to {=m}. The setting stays on for the
    // futures checks below.
    ctx->extended_hours = true;
    EXPECT_EQ(*candle_subscription_symbol(*ctx, spy, {1, TimeUnit::Minute}), "SPY{=m}");
    EXPECT_EQ(candle_subscription_symbol(*ctx, sym("BINANCE:BTCUSDT", core::AssetClass::Crypto), {1, TimeUnit::Minute})
                  .error(),
              FetchError::failed("Tastytrade charts support U.S. equities, ETFs, and ES and NQ futures."));

    clock.set_ms(1'764'590'400'000);  // 2025-12-01
    json item = {{"product-code", "ES"},     {"active", true},
                 {"active-month", true},     {"is-tradeable", true},
                 {"is-closing-only", false}, {"expiration-date", "2025-12-19"},
                 {"symbol", "/ESZ5"},        {"streamer-symbol", "/ESZ25:XCME"}};
    server.route("/instruments/futures", Reply::json(json{{"data", {{"items", {item}}}}}.dump()));
    TastytradeSource source(ctx);
    // Asked before any contract has been looked up, so there is no note to give yet.
    EXPECT_FALSE(source.source_note(sym("CME:ES1!", core::AssetClass::Futures)));
    EXPECT_EQ(*candle_subscription_symbol(*ctx, sym("CME:ES1!", core::AssetClass::Futures), {15, TimeUnit::Minute}),
              "/ESZ25:XCME{=15m}");
    EXPECT_EQ(*candle_subscription_symbol(*ctx, sym("YAHOO:ES=F", core::AssetClass::Futures), {1, TimeUnit::Hour}),
              "/ESZ25:XCME{=h}");
    // Two spellings of the ES future were resolved above with a single lookup, so the contract is
    // remembered per product and not per symbol text. The note for a third spelling, /ES, then
    // names that same contract.
    std::size_t lookups = 0;
    for (const auto& r : server.requests()) lookups += r.path() == "/instruments/futures";
    EXPECT_EQ(lookups, 1u);
    auto note = source.source_note(sym("TASTYTRADE:/ES", core::AssetClass::Futures));
    ASSERT_TRUE(note);
    EXPECT_EQ(**note, "/ESZ25:XCME");
}

TEST_F(TastytradeCharts, HistoryWaitsForTheSnapshotAndKeepsTheWindow) {
    // Rounds down to a whole minute so that candle times and window edges can be compared exactly.
    const std::int64_t now = clock.now_ms() - clock.now_ms() % kMin;
    const std::string candle = "SPY{=5m,tho=true}";
    test::DxlinkScript s;
    s.authorized_first = true;
    // The candles arrive out of order, at 10, 15 and 5 minutes ago. The window runs from 20
    // minutes ago up to, but not including, 5 minutes ago, which leaves 15 and 10 in ascending
    // order.
    s.after_subscription = snapshot_messages(candle, {now - 10 * kMin, now - 15 * kMin, now - 5 * kMin});
    test::DxlinkServer dx(s);
    server.on_websocket("/realtime", dx.handler());
    const auto spy = sym("AMEX:SPY", core::AssetClass::Fund);
    auto bars = tastytrade_history_job(*ctx, spy, {5, TimeUnit::Minute}, now - 20 * kMin, now - 5 * kMin);
    ASSERT_TRUE(bars) << bars.error().text;
    ASSERT_EQ(bars->size(), 2u);  // the candle at `to` is left out, the rest ascending
    EXPECT_EQ(bars->front().time, now - 15 * kMin);
    EXPECT_EQ(bars->back().time, now - 10 * kMin);
    // The job has to give its connection slot back once it is done.
    EXPECT_EQ(ctx->count->open(), 0u);
    server.stop();
    auto sent = dx.received();
    auto sub = std::find_if(sent.begin(), sent.end(),
                            [](const json& m) { return m.value("type", "") == "FEED_SUBSCRIPTION"; });
    ASSERT_NE(sub, sent.end());
    // The subscription carries only a start time, so the end of the window has to be applied to
    // the candles after they arrive.
    EXPECT_EQ(sub->dump(), json({{"add", {{{"fromTime", now - 20 * kMin}, {"symbol", candle}, {"type", "Candle"}}}},
                                 {"channel", 3},
                                 {"type", "FEED_SUBSCRIPTION"}})
                               .dump());
}

TEST_F(TastytradeCharts, HistoryLimitsWithoutTraffic) {
    const auto spy = sym("AMEX:SPY", core::AssetClass::Fund);
    // Five takes against a limit of five use up the slots, so a job that wants a connection must
    // be turned down.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(ctx->count->try_take(5));
    // The window ends before it starts. That gives an empty success even with no slot free, so the
    // window is checked before a slot is taken.
    auto empty = tastytrade_history_job(*ctx, spy, {1, TimeUnit::Minute}, clock.now_ms(), clock.now_ms() - 1);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto full = tastytrade_history_job(*ctx, spy, {1, TimeUnit::Minute}, clock.now_ms() - kMin, clock.now_ms());
    EXPECT_EQ(full.error(), FetchError::service_failed(std::string(kConnectionLimitText)));
    // The refused job made no request at all, not even for a token, so the slot is claimed before
    // any REST call.
    EXPECT_EQ(server.request_count(), 0u);
    TastytradeSource source(ctx);
    // The slots are still taken, yet this call returns an empty success instead of the limit
    // error.
    auto none = source.before(spy, {4, TimeUnit::Hour}, clock.now_ms(), 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// A DXLink server that answers the SPY minute subscription with two candles
// before `now` and stays two seconds.
test::DxlinkScript spy_minutes(std::int64_t now) {
    test::DxlinkScript s;
    s.authorized_first = true;
    s.after_subscription = snapshot_messages("SPY{=m,tho=true}", {now - 2 * kMin, now - kMin});
    // Staying open gives the second chart time to join the first chart's connection instead of
    // finding it closed.
    s.stay = 2s;
    return s;
}

TEST_F(TastytradeCharts, TwoChartsShareOneStreamConnection) {
    const std::int64_t now = clock.now_ms() - clock.now_ms() % kMin;
    test::DxlinkServer dx(spy_minutes(now));
    server.on_websocket("/realtime", dx.handler());
    const auto spy = sym("AMEX:SPY", core::AssetClass::Fund);
    // Each chart has its own source on the same ctx. Returning false from the callback ends the
    // stream, here at the first batch; without one, the chart gives up at the 40th other item.
    // incomplete starts as true so that a run without a batch cannot pass for a complete one.
    auto chart = [&] {
        TastytradeSource source(ctx);
        std::vector<Bar> got;
        bool incomplete = true;
        int idle = 0;
        auto r = source.stream_from(spy, {1, TimeUnit::Minute}, now - 3 * kMin, [&](StreamItem& item) {
            if (item.kind == StreamItem::Kind::Batch) {
                got = item.bars;
                incomplete = item.flag != 0;
                return false;
            }
            return ++idle < 40;
        });
        return std::tuple{r.has_value(), got, incomplete};
    };
    auto a = std::async(std::launch::async, chart);
    auto b = std::async(std::launch::async, chart);
    auto [ra, bars_a, inc_a] = a.get();
    auto [rb, bars_b, inc_b] = b.get();
    EXPECT_TRUE(ra);
    EXPECT_TRUE(rb);
    EXPECT_EQ(bars_a.size(), 2u);
    EXPECT_EQ(bars_b.size(), 2u);
    EXPECT_FALSE(inc_a);
    // Two charts with two candles each and one websocket request show that the later chart got the
    // snapshot without a second connection.
    std::size_t sockets = 0;
    for (const auto& r : server.requests()) sockets += r.path() == "/realtime";
    EXPECT_EQ(sockets, 1u);
}

// The stream thread uses the client and clock its starter passed in: the
// last owner of the stream waits for it, so nothing of it outlives them.
TEST_F(TastytradeCharts, TheStreamHasEndedWhenItsLastOwnerLetsGo) {
    const std::int64_t now = clock.now_ms() - clock.now_ms() % kMin;
    test::DxlinkServer dx(spy_minutes(now));
    server.on_websocket("/realtime", dx.handler());
    {
        // The inner scope destroys the source and its hold on the context before the ownership
        // check below.
        TastytradeSource source(ctx);
        bool got = false;
        int idle = 0;  // idle items come every 250 ms: a minute at most
        auto r = source.stream_from(sym("AMEX:SPY", core::AssetClass::Fund), {1, TimeUnit::Minute}, now - 3 * kMin,
                                    [&](StreamItem& item) {
                                        got = got || item.kind == StreamItem::Kind::Batch;
                                        return !got && ++idle < 240;
                                    });
        EXPECT_TRUE(r);
        EXPECT_TRUE(got);
    }
    // A weak pointer watches the client without keeping it alive. It must have expired as soon as
    // reset returns, with no waiting, which holds only if the stream thread has already let go of
    // the client.
    const std::weak_ptr<TastytradeClient> client = ctx->client;
    ctx.reset();
    EXPECT_TRUE(client.expired());
}

}  // namespace
}  // namespace orv::data::tastytrade
