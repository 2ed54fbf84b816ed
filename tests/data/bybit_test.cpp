/*
 * Runs BybitSource against a scripted server from the CryptoExchange fixture and checks the bars,
 * the error texts and the exact requests sent. Tests queue replies or a websocket script first,
 * then call latest, since, before or stream, and finally read back what the server received.
 * Replies list bars newest first, while results are expected oldest first. The fixture's clock
 * stands in for real time, so history windows and ping intervals need no waiting.
 */
#include "data/providers/crypto/bybit.hpp"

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

// Builds a successful reply in which the rows differ in time alone. The caller passes the times
// newest first, so a source that forgets to reverse them fails the order checks.
std::string kline_reply(std::initializer_list<std::int64_t> newest_first) {
    json list = json::array();
    for (auto t : newest_first) list.push_back({std::to_string(t), "1", "2", "0.5", "1.5", "9", "100"});
    return json{{"retCode", 0}, {"retMsg", "OK"}, {"result", {{"list", list}}}}.dump();
}

TEST(BybitNames, IntervalCodes) {
    struct Case {
        Timeframe tf;
        std::optional<std::string> code;
    };
    // Hours are sent as minutes, so 4h becomes 240 and 12h becomes 720, while day, week and month
    // are letters. Frames without a code, such as 8h or 2D, give nullopt, which callers must
    // handle.
    const Case cases[] = {
        {{1, TimeUnit::Minute}, "1"},          {{30, TimeUnit::Minute}, "30"},      {{4, TimeUnit::Hour}, "240"},
        {{12, TimeUnit::Hour}, "720"},         {{8, TimeUnit::Hour}, std::nullopt}, {{1, TimeUnit::Day}, "D"},
        {{2, TimeUnit::Day}, std::nullopt},    {{1, TimeUnit::Week}, "W"},          {{1, TimeUnit::Month}, "M"},
        {{1, TimeUnit::Second}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(bybit_interval_name(c.tf), c.code) << core::format_timeframe(c.tf);
    EXPECT_EQ(okx_bybit_timeframes().size(), 13u);
}

TEST(BybitNames, RowsAndStreamItems) {
    // One row of three survives: "x" is not a time, and the last row has five values, so its
    // volume is absent. Bad rows are skipped without failing the rest.
    auto rows = parse_bybit_kline_list(
        json::parse(R"([["1700000000000.9","1","2","0.5","1.5","3"],["x",1,1,1,1,1],[1,1,1,1,1]])"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].time, 1700000000000);  // the fraction of a millisecond is cut off
    // Prices may be text or numbers here, but start must be a whole JSON number. The items
    // starting at "2" and 1.5 are dropped, although the list parser above accepts a time given as
    // text with a fraction.
    auto items = parse_bybit_ws_kline(json::parse(
        R"([{"start":1,"open":"1","high":2,"low":0.5,"close":"1.5","volume":"3"},{"start":"2","open":1,"high":1,"low":1,"close":1,"volume":1},{"start":1.5,"open":1,"high":1,"low":1,"close":1,"volume":1}])"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].time, 1);
    // A subscription acknowledgement and a message on another topic yield no bars and are not
    // errors.
    EXPECT_TRUE(parse_bybit_stream_text(R"({"success":true,"op":"subscribe"})").empty());
    EXPECT_TRUE(parse_bybit_stream_text(R"({"topic":"tickers.BTCUSDT","data":[]})").empty());
}

class Bybit : public test::CryptoExchange {};

TEST_F(Bybit, RequestPathsErrorsAndOrder) {
    server.enqueue(Reply::json(kline_reply({3000, 2000, 1000})));
    BybitSource perp(true, config());
    // Two bars are asked for and three come back, because latest does not trim the reply to the
    // count. The request uses limit=1000 whatever the count, and the .P suffix is dropped from the
    // symbol.
    auto bars = perp.latest(sym("BYBIT:SOLUSDT.P"), {4, TimeUnit::Hour}, 2);
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->size(), 3u);
    EXPECT_EQ(bars->front().time, 1000);
    EXPECT_EQ(bars->back().time, 3000);
    EXPECT_EQ(targets().at(0), "/v5/market/kline?category=linear&symbol=SOLUSDT&interval=240&limit=1000");

    struct Case {
        std::string body;
        std::optional<std::string> text;
    };
    // A retCode of 10001 passes the exchange's message on. The value 0.0 is not taken as the
    // integer 0, so even "OK" becomes an error text. A plain 0 with no result is a success with no
    // bars.
    const Case cases[] = {
        {R"({"retCode":10001,"retMsg":"Invalid symbol"})", "Bybit: Invalid symbol"},
        {R"({"retCode":0.0,"retMsg":"OK","result":{"list":[]}})", "Bybit: OK"},
        {R"({"retCode":"0"})", "Bybit: unexpected reply"},
        {R"([1,2])", "Bybit: unexpected reply"},
        {R"({"retCode":0})", std::nullopt},
    };
    BybitSource spot(false, config());
    for (const auto& c : cases) {
        server.enqueue(Reply::json(c.body));
        auto r = spot.latest(sym("BYBIT:BTCUSDT"), {1, TimeUnit::Day}, 1);
        if (c.text) {
            ASSERT_FALSE(r) << c.body;
            EXPECT_EQ(r.error(), FetchError::failed(*c.text));
        } else {
            ASSERT_TRUE(r) << c.body;
            EXPECT_TRUE(r->empty());
        }
    }
    // Target 0 is the perpetual request above, so target 1 is the first one made by the loop.
    EXPECT_EQ(targets().at(1), "/v5/market/kline?category=spot&symbol=BTCUSDT&interval=D&limit=1000");
    auto bad = spot.latest(sym("BYBIT:BTCUSDT"), {8, TimeUnit::Hour}, 1);
    EXPECT_EQ(bad.error(), FetchError::failed("Bybit has no 8h bars"));
}

TEST_F(Bybit, SinceWalksWindowsAndIsBounded) {
    const std::int64_t h = 3'600'000;
    // Three days are 72 hourly bars, well inside one window of 1000, so a single request must do.
    // The default reply answers any number of requests, which is why the count is checked.
    const std::int64_t since = clock.now_ms() - 3 * 24 * h;
    server.set_default(Reply::json(kline_reply({since + 2 * h, since + h, since, since - h})));
    BybitSource spot(false, config());
    auto r = spot.since(sym("BYBIT:BTCUSDT"), {1, TimeUnit::Hour}, since);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 3u);  // the bar before the window's start is dropped
    ASSERT_EQ(server.request_count(), 1u);
    // The end is one millisecond short of since + 1000 h, so a bar opening exactly there belongs
    // to the next window and is not fetched twice.
    EXPECT_NE(targets()[0].find("&start=" + std::to_string(since) + "&end=" + std::to_string(since + 1000 * h - 1)),
              std::string::npos);

    auto cfg = config();
    // The range asked for is 10,000 minute bars, or ten windows of 1000. With two pages allowed
    // the call must fail instead of returning a history with a gap.
    cfg.max_pages = 2;
    BybitSource bounded(false, cfg);
    auto far = bounded.since(sym("BYBIT:BTCUSDT"), {1, TimeUnit::Minute}, clock.now_ms() - 10LL * 1000 * 60'000);
    ASSERT_FALSE(far);
    EXPECT_EQ(far.error(), FetchError::failed(too_much_history_text("Bybit")));
}

TEST_F(Bybit, BeforeStopsWhenNothingLiesBeforeTheEnd) {
    server.enqueue(Reply::json(kline_reply({5000, 4000})));
    server.enqueue(Reply::json(kline_reply({9000})));  // beyond the asked end: ends the loop
    BybitSource spot(false, config());
    // The asked end is exclusive, so 6000 is sent as 5999. The oldest bar received is 4000, which
    // makes the next end 3999. The bar at 9000 lies past that, so the loop stops with two bars
    // although ten were wanted.
    auto r = spot.before(sym("BYBIT:BTCUSDT"), {1, TimeUnit::Minute}, 6000, 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 2u);
    auto t = targets();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NE(t[0].find("&end=5999"), std::string::npos);
    EXPECT_NE(t[1].find("&end=3999"), std::string::npos);
}

TEST_F(Bybit, StreamSubscribesPingsAndSendsEveryBar) {
    const std::string two = R"({"topic":"kline.240.SOLUSDT","data":[)"
                            R"({"start":1000,"open":1,"high":2,"low":0.5,"close":1.5,"volume":3},)"
                            R"({"start":2000,"open":1.5,"high":2,"low":1,"close":1.2,"volume":1}]})";
    // The script waits for the subscription before it sends both bars in one message.
    server.on_websocket("/v5/public/linear", test::ws_script({WsStep::expect(), WsStep::text(two)}));
    BybitSource perp(true, config());
    test::RecordingSink rec;  // declines after the first bar; the second is still sent
    ASSERT_TRUE(perp.stream(sym("BYBIT:SOLUSDT.P"), {4, TimeUnit::Hour}, rec.sink()));
    ASSERT_EQ(rec.bars.size(), 2u);
    EXPECT_EQ(rec.bars[1].time, 2000);
    server.stop();
    auto msgs = test::ws_messages(server);
    ASSERT_GE(msgs.size(), 1u);
    // The payload is compared as text, so the order of its keys matters too.
    EXPECT_EQ(msgs[0].payload, R"({"args":["kline.240.SOLUSDT"],"op":"subscribe"})");
}

TEST_F(Bybit, StreamSendsTheApplicationPingEveryTwentySeconds) {
    server.on_websocket("/v5/public/spot", test::ws_script({WsStep::expect(), WsStep::expect()}));
    BybitSource spot(false, config());
    int calls = 0;
    // The scripted server sends no bars, yet the sink is still called. The second call moves the
    // clock on by 20 seconds, which makes a ping due at once, and the sixth returns false to end
    // the stream.
    StreamSink sink = [&](StreamItem&) {
        if (++calls == 2) clock.advance(std::chrono::seconds(20));
        return calls < 6;
    };
    ASSERT_TRUE(spot.stream(sym("BYBIT:BTCUSDT"), {1, TimeUnit::Day}, sink));
    server.stop();
    auto msgs = test::ws_messages(server);
    // One subscription and one ping: the clock moved by a single interval, so a second ping would
    // be a mistake.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].payload, R"({"op":"ping"})");
}

}  // namespace
}  // namespace orv::data::crypto
