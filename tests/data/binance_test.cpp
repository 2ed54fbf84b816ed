/*
 * Checks the Binance source: interval names, the parsing of kline rows and stream events, request
 * paths, paging, streams and the move from one host to another. The naming and parsing tests call
 * the functions directly. The others build a BinanceSource whose config leads to a local test
 * server, queue or compute its replies, and compare the bars, the errors and the requests the
 * server recorded. The index of the last answering host outlives a source, so the fixture sets it
 * back to zero before each test.
 */
#include "data/providers/crypto/binance.hpp"

#include "data/rotating_hosts.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <charconv>

#include "tests/data/crypto_fixture.hpp"

namespace orv::data::crypto {
namespace {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;
using test::Reply;
using test::sym;
using test::WsStep;

constexpr std::int64_t kMin = 60'000;

// `n` one-minute kline rows, the last opening at `last`.
std::string rows_ending(std::int64_t last, std::size_t n) {
    json rows = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        // Counts back from the last row: with three rows the times are last minus 120,000, last
        // minus 60,000 and last. The values mix strings and numbers, both of which the parser
        // takes.
        std::int64_t t = last - static_cast<std::int64_t>(n - 1 - i) * kMin;
        rows.push_back({t, "1.0", 2.0, "0.5", "1.5", "10"});
    }
    return rows.dump();
}

// Gives -1 when the key is missing, which lets a reply handler tell a request without a time
// limit. Reading stops at the first character that isn't a digit, such as the next "&".
std::int64_t query_number(const std::string& target, std::string_view key) {
    auto at = target.find(std::string(key) + "=");
    if (at == std::string::npos) return -1;
    std::int64_t v = 0;
    const char* p = target.data() + at + key.size() + 1;
    std::from_chars(p, target.data() + target.size(), v);
    return v;
}

class Binance : public test::CryptoExchange {
protected:
    void SetUp() override {
        CryptoExchange::SetUp();
        // An earlier test may have left an index at the second host, and the expected request
        // counts depend on starting at the first.
        binance_spot_index() = 0;
        binance_futures_index() = 0;
        binance_stream_index() = 0;
    }
};

TEST(BinanceNames, IntervalNamesAndTimeframes) {
    struct Case {
        Timeframe tf;
        std::optional<std::string> name;
    };
    // Case matters in these names: "1m" is a minute and "1M" a month. Lengths the exchange doesn't
    // offer, such as ten minutes or two days, have no name and are not rounded to a neighbour.
    const Case cases[] = {
        {{1, TimeUnit::Second}, "1s"},          {{1, TimeUnit::Minute}, "1m"}, {{15, TimeUnit::Minute}, "15m"},
        {{10, TimeUnit::Minute}, std::nullopt}, {{8, TimeUnit::Hour}, "8h"},   {{12, TimeUnit::Hour}, "12h"},
        {{3, TimeUnit::Hour}, std::nullopt},    {{1, TimeUnit::Day}, "1d"},    {{3, TimeUnit::Day}, "3d"},
        {{2, TimeUnit::Day}, std::nullopt},     {{1, TimeUnit::Week}, "1w"},   {{1, TimeUnit::Month}, "1M"},
        {{2, TimeUnit::Second}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(binance_interval_name(c.tf), c.name) << core::format_timeframe(c.tf);
    EXPECT_EQ(binance_timeframes().size(), 16u);
}

TEST(BinanceNames, KlineRows) {
    struct Case {
        const char* row;
        bool used;
    };
    // A row needs at least six values, and further ones are ignored. The open time must be a whole
    // number within the signed 64-bit range; the other five may be numbers or numeric strings, but
    // must be finite.
    const Case cases[] = {
        {R"([1700000000000,"1","2","0.5","1.5","10",123])", true},
        {R"([1700000000000,1,2,0.5,1.5,10])", true},
        {R"([1700000000000.5,1,2,0.5,1.5,10])", false},       // fractional open time
        {R"([18446744073709551615,1,2,0.5,1.5,10])", false},  // beyond the signed range
        {R"([1700000000000,1,2,0.5,1.5])", false},            // five values
        {R"([1700000000000,"x",2,0.5,1.5,10])", false},
        {R"([1700000000000," 1",2,0.5,1.5,10])", false},  // no trimming
        {R"({"t":1})", false},
        {R"([1700000000000,"nan",2,0.5,1.5,10])", false},
        {R"([1700000000000,1,2,0.5,"inf",10])", false},
    };
    for (const auto& c : cases) {
        auto rows = json::array({json::parse(c.row)});
        // A bad row is dropped and doesn't make the parser fail.
        EXPECT_EQ(parse_binance_klines(rows).size(), c.used ? 1u : 0u) << c.row;
    }
}

TEST(BinanceNames, KlineEvents) {
    // An event for a candle that is still open, "x" false, counts as a bar too.
    auto b = parse_binance_kline_event(
        R"({"e":"kline","k":{"t":1700000000000,"o":"1","h":"2","l":"0.5","c":"1.5","v":"3","x":false}})");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->time, 1700000000000);
    EXPECT_EQ(b->close, 1.5);
    // A subscription's acknowledgement has no "k" object and so gives no bar.
    EXPECT_FALSE(parse_binance_kline_event(R"({"result":null,"id":1})"));
    EXPECT_FALSE(parse_binance_kline_event("not json"));
    // Unlike the prices, the open time isn't accepted as a string.
    EXPECT_FALSE(parse_binance_kline_event(R"({"k":{"t":"1700000000000","o":1,"h":1,"l":1,"c":1,"v":1}})"));
}

TEST_F(Binance, RequestPathsAndPercentEncodedTickers) {
    server.set_default(Reply::json("[]"));
    BinanceSource spot(false, config());
    BinanceSource perp(true, config());
    ASSERT_TRUE(perp.latest(sym("BINANCE:ETHUSDT.P"), {1, TimeUnit::Hour}, 10));
    ASSERT_TRUE(spot.latest(sym("BINANCE:BTCUSDT"), {4, TimeUnit::Hour}, 10));
    // The ticker holds characters with a meaning in a query. Sent unescaped, "&x=1" would become a
    // parameter of its own.
    ASSERT_TRUE(spot.latest(sym("BINANCE:BTC/USDT&x=1"), {1, TimeUnit::Day}, 10));
    // The ".P" ending picks out the perpetual and isn't sent. The limit is a full page of 1000
    // although ten bars were asked for.
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "/fapi/v1/klines?symbol=ETHUSDT&interval=1h&limit=1000",
                             "/api/v3/klines?symbol=BTCUSDT&interval=4h&limit=1000",
                             "/api/v3/klines?symbol=BTC%2FUSDT%26x%3D1&interval=1d&limit=1000",
                         }));
}

TEST_F(Binance, UnsupportedTimeframeFailsWithoutARequest) {
    BinanceSource spot(false, config());
    auto r = spot.latest(sym("BINANCE:BTCUSDT"), {2, TimeUnit::Day}, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FetchError::failed("Binance has no 2D bars"));
    test::RecordingSink rec;
    auto s = spot.stream(sym("BINANCE:BTCUSDT"), {10, TimeUnit::Minute}, rec.sink());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), FetchError::failed("Binance has no 10m bars"));
    // Both calls are refused before anything is sent.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Binance, ErrorObjectsAndOddReplies) {
    struct Case {
        std::string body;
        std::string text;
    };
    // The exchange's own message is passed on when there is one. An error object without it, or a
    // reply that is no list at all, gets the general text.
    const Case cases[] = {
        {R"({"code":-1121,"msg":"Invalid symbol."})", "Binance: Invalid symbol."},
        {R"({"code":-1121})", "Binance: unexpected reply"},
        {"42", "Binance: unexpected reply"},
        {"null", "Binance: unexpected reply"},
    };
    BinanceSource spot(false, config());
    for (const auto& c : cases) {
        server.enqueue(Reply::json(c.body));
        auto r = spot.latest(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 5);
        ASSERT_FALSE(r) << c.body;
        EXPECT_EQ(r.error(), FetchError::failed(c.text));
    }
}

TEST_F(Binance, RotationRemembersTheHostThatAnswered) {
    auto cfg = config();
    const std::string dead = "https://127.0.0.1:" + std::to_string(test::closed_port());
    // The dead host comes first, so the index has to move from 0 to 1.
    cfg.rest.binance_spot = {dead, server.base_url()};
    server.set_default(Reply::json(rows_ending(1'700'000'000'000, 3)));
    BinanceSource spot(false, cfg);
    auto r = spot.latest(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 3u);
    EXPECT_EQ(binance_spot_index().load(), 1u);
    ASSERT_TRUE(spot.latest(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 3));
    EXPECT_EQ(server.request_count(), 2u);  // the second call went straight to the answering host
}

TEST_F(Binance, RotationStopsAt404AndKeepsTheLastTextOtherwise) {
    test::TestServer second(test::TestCertificates::shared());
    auto cfg = config();
    cfg.rest.binance_spot = {server.base_url(), second.base_url()};
    BinanceSource spot(false, cfg);

    // A 404 counts as the final answer, so the second host isn't asked.
    server.enqueue(Reply::status_only(404));
    auto r = spot.latest(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 3);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FetchError::failed("The data service answered with an error (404)."));
    EXPECT_EQ(second.request_count(), 0u);

    // After a 503 the other host is tried. It gives no HTTP answer, so the 503 remains the error
    // that is reported.
    server.enqueue(Reply::status_only(503));
    second.stop();  // the second host no longer answers at all
    auto r2 = spot.latest(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 3);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error(), FetchError::failed("The data service answered with an error (503)."));
    // No host gave a usable answer, so the index stays where it was.
    EXPECT_EQ(binance_spot_index().load(), 0u);
}

TEST_F(Binance, BeforePagesBackAndKeepsTheNewest) {
    server.set_handler([](const test::RecordedRequest& r) -> std::optional<Reply> {
        // Plays an exchange with endless history: each reply holds the 1000 minutes up to the
        // requested end, rounded down to a whole minute.
        const std::int64_t end = query_number(r.target, "endTime");
        const std::int64_t last = end - end % kMin;
        return Reply::json(rows_ending(last, 1000));
    });
    BinanceSource spot(false, config());
    const std::int64_t before = 1'700'000'000'000 - 1'700'000'000'000 % kMin;
    // 1500 bars take two pages of 1000, and the oldest 500 of those are dropped.
    auto r = spot.before(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, before, 1500);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1500u);
    EXPECT_EQ(r->back().time, before - kMin);
    EXPECT_EQ(r->front().time, before - 1500 * kMin);
    ASSERT_EQ(server.request_count(), 2u);
    auto reqs = server.requests();
    // The end time sent is one millisecond below the limit, because a bar opening exactly at
    // `before` doesn't belong in the answer. The second page ends just below the oldest bar of the
    // first in the same way.
    EXPECT_EQ(query_number(reqs[0].target, "endTime"), before - 1);
    EXPECT_EQ(query_number(reqs[1].target, "endTime"), before - 1000 * kMin - 1);
    // Asking for no bars gives an empty answer without a request.
    EXPECT_TRUE(spot.before(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, before, 0)->empty());
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(Binance, SinceStopsAtAShortPageAndIsBounded) {
    // The first page is full, with minutes 1 to 1000, so a second is asked for. That one holds
    // minutes 1001 to 1999, one row short of a page, which ends the walk.
    server.enqueue(Reply::json(rows_ending(1000 * kMin, 1000)));
    server.enqueue(Reply::json(rows_ending(1999 * kMin, 999)));
    auto cfg = config();
    cfg.max_pages = 5;
    BinanceSource spot(false, cfg);
    auto r = spot.since(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, kMin);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 1999u);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The next page starts one millisecond after the last bar, so that bar isn't sent again.
    EXPECT_EQ(query_number(reqs[1].target, "startTime"), 1000 * kMin + 1);

    // A service that always has another full page: the paging gives up with a clear error.
    server.clear_requests();
    server.set_handler([](const test::RecordedRequest& q) -> std::optional<Reply> {
        // Rounds the start up to a whole minute: 60,001 becomes minute 2. Each reply therefore
        // follows on from the last and is always full.
        const std::int64_t first = (query_number(q.target, "startTime") + kMin - 1) / kMin * kMin;
        return Reply::json(rows_ending(first + 999 * kMin, 1000));
    });
    auto endless = spot.since(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, kMin);
    // Running into the page limit is an error; the bars read so far are not returned as if they
    // were complete.
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error(), FetchError::failed(too_much_history_text("Binance")));
    EXPECT_EQ(server.request_count(), 5u);
}

TEST_F(Binance, AServerIgnoringTheTimeLimitsGivesNoBarTwice) {
    // The same full page whatever the end or start time asked for, with one time sent twice.
    json rows = json::parse(rows_ending(5000 * kMin, 1000));
    rows.push_back(rows.back());
    server.set_default(Reply::json(rows.dump()));
    BinanceSource spot(false, config());
    // The page covers minutes 4001 to 5000. The 799 bars before minute 4800 qualify, and the
    // newest 500 of them are minutes 4300 to 4799.
    auto older = spot.before(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 4800 * kMin, 500);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->size(), 500u);
    EXPECT_EQ(older->back().time, 4799 * kMin);
    EXPECT_LE(server.request_count(), 2u) << "a page that doesn't move back ends the walk";
    // 1500 bars are more than one page, so `latest` has to page back as well and meets the same
    // page again. The times must rise strictly, which rules out a repeated bar.
    for (const auto& page : {spot.latest(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 1500),
                             spot.since(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 4500 * kMin)}) {
        ASSERT_TRUE(page);
        for (std::size_t i = 1; i < page->size(); ++i) ASSERT_LT((*page)[i - 1].time, (*page)[i].time) << i;
    }
}

TEST_F(Binance, LatestPagesBackOnlyWhenShort) {
    server.set_handler([](const test::RecordedRequest& r) -> std::optional<Reply> {
        const std::int64_t end = query_number(r.target, "endTime");
        // A request without an end time is for the newest page.
        if (end < 0) return Reply::json(rows_ending(5000 * kMin, 1000));
        if (end < 3000 * kMin) return Reply::json("[]");
        return Reply::json(rows_ending(end - end % kMin, 1000));
    });
    BinanceSource spot(false, config());
    // One page is enough here and is returned whole, more than the 300 asked for.
    auto few = spot.latest(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 300);
    ASSERT_TRUE(few);
    EXPECT_EQ(few->size(), 1000u);
    server.clear_requests();
    // Takes three pages, minutes 4001 to 5000, 3001 to 4000 and 2001 to 3000, and is cut to the
    // newest 2500.
    auto many = spot.latest(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 2500);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), 2500u);
    EXPECT_EQ(many->back().time, 5000 * kMin);
    for (std::size_t i = 1; i < many->size(); ++i) ASSERT_EQ((*many)[i].time - (*many)[i - 1].time, kMin);
}

TEST_F(Binance, SpotStreamReadsKlinesAndClosesWhenTheSinkStops) {
    const std::string kline =
        R"({"e":"kline","s":"BTCUSDT","k":{"t":1700000040000,"o":"1","h":"3","l":"0.5","c":"2","v":"7","x":false}})";
    // The stream path has the symbol in lower case, unlike the REST requests.
    server.on_websocket("/ws/btcusdt@kline_4h",
                        test::ws_script({WsStep::text(R"({"result":null,"id":1})"), WsStep::text(kline)}));
    BinanceSource spot(false, config());
    test::RecordingSink rec;
    auto r = spot.stream(sym("BINANCE:BTCUSDT"), {4, TimeUnit::Hour}, rec.sink());
    ASSERT_TRUE(r) << static_cast<int>(r.error().kind);
    ASSERT_EQ(rec.bars.size(), 1u);
    EXPECT_EQ(rec.bars[0].time, 1700000040000);
    EXPECT_EQ(rec.bars[0].high, 3);
    // A message that holds no bar still reaches the sink, as a "nothing".
    EXPECT_GE(rec.nothings, 1);  // the acknowledgement, at least
    auto reqs = server.requests();
    // One connection served the whole stream; the source didn't connect again after the sink
    // stopped.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/ws/btcusdt@kline_4h");
}

TEST_F(Binance, PerpetualStreamUsesTheFuturesPath) {
    // Futures streams have a path prefix of their own, and the ".P" ending is dropped here as
    // well.
    server.on_websocket("/market/ws/ethusdt@kline_1h",
                        test::ws_script({WsStep::text(R"({"k":{"t":1,"o":1,"h":1,"l":1,"c":1,"v":1}})")}));
    BinanceSource perp(true, config());
    test::RecordingSink rec;
    ASSERT_TRUE(perp.stream(sym("BINANCE:ETHUSDT.P"), {1, TimeUnit::Hour}, rec.sink()));
    EXPECT_EQ(rec.bars.size(), 1u);
}

TEST_F(Binance, StreamFallsBackToTheOtherHostAndRemembersIt) {
    server.on_websocket("/ws/btcusdt@kline_1m",
                        test::ws_script({WsStep::text(R"({"k":{"t":1,"o":1,"h":1,"l":1,"c":1,"v":1}})")}));
    auto cfg = config();
    // Replaces just the first stream host with a port nobody listens on, so the bar can only have
    // come through the second.
    cfg.streams.binance_spot[0] = {"127.0.0.1", test::closed_port()};
    BinanceSource spot(false, cfg);
    test::RecordingSink rec;
    ASSERT_TRUE(spot.stream(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, rec.sink()));
    EXPECT_EQ(binance_stream_index().load(), 1u);
}

TEST_F(Binance, StreamFailureIsTheConnectionsError) {
    server.on_websocket("/ws/btcusdt@kline_1m", test::ws_script({WsStep::drop()}));
    BinanceSource spot(false, config());
    test::RecordingSink rec;
    // Set high so that the sink doesn't end the stream first; what ends it is the dropped
    // connection, which must come back as an error.
    rec.stop_after = 100;
    auto r = spot.stream(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, rec.sink());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FetchError::unreachable());
}

}  // namespace
}  // namespace orv::data::crypto
