/*
 * Drives the Alpaca, OANDA and IBKR sources against the fixture's local test server and checks
 * both the bars they return and the requests they send. A test first routes or enqueues canned
 * replies, then calls latest, since, before or stream, and then reads back what the server
 * recorded. That record grows over a test, so loops that read a request by index clear it before
 * each case. Stream tests pass a SinkLog by reference, which collects bars and idle ticks and can
 * end the stream by declining an item. IBKR also keeps contract ids in a cache outside the source
 * object, so its fixture clears that cache before each test.
 */
#include "data/providers/alpaca/bars.hpp"
#include "data/providers/ibkr/ibkr.hpp"
#include "data/providers/oanda/oanda.hpp"
#include "data/providers/request.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include "data/json.hpp"

#include <chrono>
#include <cmath>

#include "core/markets.hpp"
#include "tests/data/provider_fixture.hpp"
#include "tests/support/hang.hpp"

namespace orv::data {
namespace {

using namespace std::chrono_literals;
using test::fixture_reply;
using test::Reply;

// Returns the last value given for the key, still percent-encoded, or an empty text when the key
// is absent. The last one matters because the Alpaca query repeats a key: for
// "limit=10000&sort=desc&limit=300" the answer is "300".
std::string query_value(const test::RecordedRequest& r, std::string_view key) {
    std::string q = r.query();
    std::string needle = std::string(key) + "=";
    std::string last;
    for (std::size_t at = 0; (at = q.find(needle, at)) != std::string::npos; at += needle.size()) {
        // A match counts only at the start of the query or right after an ampersand. Without this,
        // a search for "token=" would also hit the tail of "page_token=".
        if (at != 0 && q[at - 1] != '&') continue;
        auto end = q.find('&', at);
        // For "a=12&b=3" and the key "a", at is 0, end is 4 and the needle is 2 long, so 4 - 0 - 2
        // = 2 characters are taken. The last pair has no ampersand after it and runs to the end of
        // the text.
        last = q.substr(at + needle.size(), end == std::string::npos ? std::string::npos : end - at - needle.size());
    }
    return last;
}

// ---- Alpaca ----------------------------------------------------------------------------

class Alpaca : public ProviderTest {
protected:
    // Builds a new source on each call, so two calls in one test share nothing held inside the
    // source object. The flag picks the feed: the queries below show "iex" without it and "sip"
    // with it.
    AlpacaSource source(bool sip = false) {
        return AlpacaSource(AlpacaConfig{"key-id", "sekret", sip, server.base_url(), {}}, agent());
    }
};

TEST_F(Alpaca, TimeframeTexts) {
    struct Case {
        const char* tf;
        const char* text;  // null: refused
    } cases[] = {{"1m", "1Min"},  {"59m", "59Min"},   {"4h", "4Hour"}, {"24h", nullptr},
                 {"1D", "1Day"},  {"3D", nullptr},    {"1W", "1Week"}, {"2M", "2Month"},
                 {"5M", nullptr}, {"12M", "12Month"}, {"1s", nullptr}};
    // A null text becomes nullopt, so accepted and refused timeframes go through the same
    // comparison. The limits sit between neighbours in the table: 59m is accepted while 24h is
    // refused, and 2M and 12M pass while 5M does not.
    for (const auto& c : cases)
        EXPECT_EQ(alpaca_timeframe(tf(c.tf)), c.text ? std::optional<std::string>(c.text) : std::nullopt) << c.tf;
    // The refusal must come from the source itself, before anything is sent; the request count of
    // zero below proves that.
    auto r = source().latest(symbol("NASDAQ:AAPL"), tf("3D"), 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Alpaca has no 3D bars");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Alpaca, LatestAsksNewestFirstAndSortsThem) {
    server.route("/v2/stocks/AAPL/bars", fixture_reply("providers/alpaca/bars_desc_daily.http"));
    // One request carries at most 10,000 bars: 20,000 is cut down to that, and 300 passes through
    // unchanged.
    struct Case {
        std::uint64_t count;
        const char* limit;
    } cases[] = {{20'000, "10000"}, {300, "300"}};
    for (const auto& c : cases) {
        // Without clearing, at(0) below would still be the request of the first case.
        server.clear_requests();
        auto r = source().latest(symbol("NASDAQ:AAPL"), tf("1D"), c.count);
        ASSERT_TRUE(r) << r.error().text;
        ASSERT_EQ(r->size(), 2u);
        // This is 2024-06-10 00:00 UTC. Midnight in New York in June is 04:00 UTC, so the daily
        // bar is moved to the start of its calendar date. The earlier bar comes first although the
        // query asks for descending order.
        EXPECT_EQ((*r)[0].time, 1'717'977'600'000) << "New York midnight stamped at 00:00 UTC of its date";
        EXPECT_EQ((*r)[1].time, 1'718'064'000'000);
        const auto req = server.requests().at(0);
        // Comparing the whole query pins the order of its parts too. It holds limit twice, first a
        // fixed 10000 and then the capped count.
        EXPECT_EQ(
            req.query(),
            std::string(
                "timeframe=1Day&adjustment=split&feed=iex&limit=10000&start=2016-01-01T00:00:00Z&sort=desc&limit=") +
                c.limit);
        EXPECT_EQ(req.header("APCA-API-KEY-ID"), "key-id");
        EXPECT_EQ(req.header("APCA-API-SECRET-KEY"), "sekret");
        // The secret belongs in a header. A request target often ends up in logs, so the secret
        // must not appear there.
        EXPECT_EQ(req.target.find("sekret"), std::string::npos);
    }
}

TEST_F(Alpaca, SinceFollowsPageTokens) {
    // Queued replies are handed out in order, so the first request gets page 1 and the follow-up
    // gets page 2.
    server.enqueue("/v2/stocks/AAPL/bars", fixture_reply("providers/alpaca/bars_page1.http"));
    server.enqueue("/v2/stocks/AAPL/bars", fixture_reply("providers/alpaca/bars_page2.http"));
    auto r = source(true).since(symbol("NASDAQ:AAPL"), tf("1m"), 1'718'026'200'000);
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->size(), 3u) << "malformed elements are skipped";
    EXPECT_DOUBLE_EQ(r->back().close, 11.5);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // 1'718'026'200'000 ms is 13:30:00 UTC on 10 June 2024, the moment passed to since.
    EXPECT_EQ(query_value(reqs[0], "start"), "2024-06-10T13:30:00Z");
    EXPECT_EQ(query_value(reqs[0], "feed"), "sip");
    // The token is compared in its encoded form: its closing "=" has to travel as %3D, and
    // query_value does not decode.
    EXPECT_EQ(query_value(reqs[1], "page_token"), "QUFQTHxNfDIwMjQ%3D");
}

TEST_F(Alpaca, SinceStopsAtTwoHundredThousandBars) {
    // The page is written as text: built as a JSON tree, this test's own
    // unoptimised code took most of its time.
    std::string page = R"({"bars":[)";
    for (int i = 0; i < 100'000; ++i) {
        if (i > 0) page += ',';
        page += R"({"t":")";
        // The ll suffix makes the product 64 bits wide. At i = 99,999 it is nearly 6,000,000,000,
        // which a 32-bit int can't hold.
        page += format_rfc3339_utc(1'600'000'000'000 + i * 60'000ll);
        page += R"(","o":1,"h":1,"l":1,"c":1,"v":1})";
    }
    page += R"(],"next_page_token":"more"})";
    // A route keeps giving the same reply, so there is a next page token after each page and only
    // the source's own limit can end the paging. The 200,000 bars are this page of 100,000 counted
    // twice, hence exactly two requests.
    server.route("/v2/stocks/AAPL/bars", Reply::json(page));
    auto r = source().since(symbol("NASDAQ:AAPL"), tf("1m"), 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 200'000u);
    EXPECT_EQ(server.request_count(), 2u);
}

// The bound is exclusive. One bar in the reply lies exactly on t and must be dropped, which leaves
// the bar of 09:59:00 with its close of 2.
TEST_F(Alpaca, BeforeEndsASecondEarlierAndDropsLaterBars) {
    server.route("/v2/stocks/AAPL/bars", Reply::json(R"({"bars":[
        {"t":"2024-06-10T10:00:00.500Z","o":1,"h":1,"l":1,"c":1,"v":1},
        {"t":"2024-06-10T09:59:00Z","o":2,"h":2,"l":2,"c":2,"v":2}]})"));
    const std::int64_t t = 1'718'013'600'500;  // 10:00:00.500
    auto r = source().before(symbol("NASDAQ:AAPL"), tf("1m"), t, 50'000);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_DOUBLE_EQ(r->front().close, 2);
    // One second before 10:00:00.500 is 09:59:59.500, and the text form drops the fraction. The
    // service may still send later bars, as this reply does, so the source filters them as well.
    EXPECT_EQ(query_value(server.requests()[0], "end"), "2024-06-10T09:59:59Z");
    EXPECT_EQ(query_value(server.requests()[0], "limit"), "10000");
}

TEST_F(Alpaca, ErrorsAndEncoding) {
    struct Case {
        const char* name;
        Reply reply;
        const char* text;
    } cases[] = {
        {"refused", fixture_reply("providers/alpaca/forbidden.http"), kRefusedKeyText.data()},
        {"message", fixture_reply("providers/alpaca/error_message.http"), "Alpaca: invalid symbol: A/B"},
        {"rate limited", Reply::status_only(429), "The data service answered with an error (429)."},
        {"server error", Reply::status_only(503), "The data service answered with an error (503)."},
        {"truncated", Reply::text(R"({"bars":[{"t":)"), "Unexpected reply from the data service: "},
    };
    for (auto& c : cases) {
        server.clear_requests();
        // The default reply answers whatever path is asked for, so a symbol encoded wrongly fails
        // the path check below and not the error text check.
        server.set_default(c.reply);
        auto r = source().latest(symbol("NASDAQ:A/B?x"), tf("1m"), 10);
        ASSERT_FALSE(r) << c.name;
        // Only the beginning is compared, because the truncated case goes on with details of the
        // parse failure.
        EXPECT_TRUE(r.error().text.starts_with(c.text)) << c.name << ": " << r.error().text;
        // The slash and the question mark are part of the symbol. Left as they are, the first
        // would split the path and the second would begin the query.
        EXPECT_EQ(server.requests().at(0).path(), "/v2/stocks/A%2FB%3Fx/bars") << c.name;
    }
}

// ---- OANDA -------------------------------------------------------------------------------

class Oanda : public ProviderTest {
protected:
    // Both base URLs point at the test server, so history and price stream are recorded in one
    // list. The stall time is how long a silent stream is tolerated; the long default keeps it out
    // of the tests that don't pass their own.
    OandaSource source(std::chrono::milliseconds stall = 30s) {
        OandaConfig c{"tok-123", "101-001", false, server.base_url(), server.base_url(), stall};
        return OandaSource(std::move(c), agent());
    }
};

TEST_F(Oanda, InstrumentsAndGranularities) {
    struct Case {
        const char* id;
        const char* instrument;
    } cases[] = {{"OANDA:EURUSD", "EUR_USD"},           {"OANDA:EUR_USD", "EUR_USD"},   {"OANDA:eur_usd", "eur_usd"},
                 {"OANDA:NAS100USD", "NAS100_USD"},     {"OANDA:AU200AUD", "AU200AUD"}, {"OANDA:XAUUSD", "XAU_USD"},
                 {"OANDA:AB\xC3\xA9XY", "AB\xC3\xA9XY"}};
    for (const auto& c : cases) EXPECT_EQ(oanda_instrument(c.id), c.instrument) << c.id;
    for (const char* t : {"3m", "2D"}) {
        auto r = source().latest(symbol("OANDA:EURUSD"), tf(t), 10);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, std::string("OANDA has no ") + t + " bars");
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Oanda, LatestReadsMidCandles) {
    // The request asks for 20,000 candles but the query below shows count=5000, the cap for one
    // OANDA request.
    server.route("/v3/instruments/EUR_USD/candles", fixture_reply("providers/oanda/candles_m1.http"));
    auto r = source().latest(symbol("OANDA:EURUSD"), tf("1m"), 20'000);
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->size(), 3u);
    EXPECT_DOUBLE_EQ((*r)[0].close, 1.08512);
    EXPECT_DOUBLE_EQ((*r)[0].volume, 12);
    EXPECT_DOUBLE_EQ((*r)[1].volume, 0) << "a volume text counts as none";
    EXPECT_EQ((*r)[2].time, 1'718'020'920'000) << "the forming candle is the last bar";
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.query(),
              "granularity=M1&price=M&dailyAlignment=0&alignmentTimezone=UTC&weeklyAlignment=Monday&count=5000");
    EXPECT_EQ(req.header("Authorization"), "Bearer tok-123");
}

TEST_F(Oanda, SincePagesOnFromTheLastCandle) {
    // Rounds down to a full hour: 1'700'000'000 s is 800 s past one, so t0 is 1'699'999'200'000
    // ms. Candle i then starts exactly i hours after t0.
    const std::int64_t t0 = 1'700'000'000'000 - 1'700'000'000'000 % 3'600'000;
    // Plays the service with 12,000 hourly candles, at most 5,000 to a reply. A from that doesn't
    // parse as RFC 3339 gets a 400, which would surface as a failed since.
    server.set_handler([&](const test::RecordedRequest& req) -> std::optional<Reply> {
        auto from = rfc3339_to_ms(query_value(req, "from"));
        if (!from) return Reply::status_only(400);
        // Rounds up to the next full hour; a time on the hour stays as it is. For t0 plus 90
        // minutes this gives 2, and the next line takes it back to 1, the candle that is running
        // at that time.
        std::int64_t first = (*from - t0 + 3'599'999) / 3'600'000;
        if (*from % 3'600'000 != 0) first -= 1;  // OANDA starts with the candle holding `from`
        nlohmann::json candles = nlohmann::json::array();
        for (std::int64_t i = std::max<std::int64_t>(first, 0); i < 12'000 && candles.size() < 5'000; ++i)
            candles.push_back({{"time", format_rfc3339_utc(t0 + i * 3'600'000)},
                               {"mid", {{"o", "1"}, {"h", "1"}, {"l", "1"}, {"c", "1"}}},
                               {"volume", 1}});
        return Reply::json(nlohmann::json{{"candles", candles}}.dump());
    });
    auto r = source().since(symbol("OANDA:EURUSD"), tf("1h"), t0);
    ASSERT_TRUE(r) << r.error().text;
    // The exact count catches a candle lost or repeated where two pages meet. Three requests
    // suffice because the third page holds fewer than 5,000 candles.
    EXPECT_EQ(r->size(), 12'000u);
    EXPECT_EQ(server.request_count(), 3u);
}

TEST_F(Oanda, BeforeRoundsTheBoundUpAndKeepsEarlierCandles) {
    server.route("/v3/instruments/EUR_USD/candles", Reply::json(R"({"candles":[
        {"time":"2024-06-10T12:00:00Z","mid":{"o":1,"h":1,"l":1,"c":1}},
        {"time":"2024-06-10T12:00:01Z","mid":{"o":2,"h":2,"l":2,"c":2}}]})"));
    auto r = source().before(symbol("OANDA:EURUSD"), tf("5s"), 1'718'020'800'250, 2);
    // The time asked for is 12:00:00.250. Whole seconds in the query mean the bound goes up to
    // 12:00:01, since 12:00:00 could cost the candle that starts then; the candle of 12:00:01 is
    // later than the bound and is filtered out of the reply.
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(r->front().time, 1'718'020'800'000);
    EXPECT_EQ(query_value(server.requests()[0], "to"), "2024-06-10T12:00:01Z");
    // Asking for zero bars is a success with an empty list, not an error.
    EXPECT_TRUE(source().before(symbol("OANDA:EURUSD"), tf("5s"), 1'718'020'800'250, 0)->empty());
}

TEST_F(Oanda, ErrorTexts) {
    server.route("/v3/instruments/EUR_USD/candles", fixture_reply("providers/oanda/error.http"));
    auto r = source().latest(symbol("OANDA:EURUSD"), tf("1m"), 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "OANDA: Invalid value specified for 'instrument'");
    // Routing the same path again replaces the earlier reply, so the second call meets the 401.
    server.route("/v3/instruments/EUR_USD/candles", Reply::status_only(401));
    EXPECT_EQ(source().latest(symbol("OANDA:EURUSD"), tf("1m"), 10).error().text, kRefusedKeyText);
    (void)source().latest(symbol("OANDA:EUR/USD?x"), tf("1m"), 10);
    EXPECT_EQ(server.requests().back().path(), "/v3/instruments/EUR%2FUSD%3Fx/candles") << "the instrument is encoded";
}

constexpr const char* kStreamPath = "/v3/accounts/101-001/pricing/stream";

// Writes one line of the price stream. The bid is a quoted number and the ask a bare one, so a
// test covers both forms; doubled braces are fmt's way to print one. The line break is added
// outside the raw literal, where "\\n" would stay two characters.
std::string price_line(const char* time, const char* bid, const char* ask) {
    return fmt::format(
               R"({{"type":"PRICE","time":"{}","bids":[{{"price":"{}","liquidity":1}}],"asks":[{{"price":{},"liquidity":1}}],"instrument":"EUR_USD"}})",
               time, bid, ask) +
           "\n";
}

TEST_F(Oanda, StreamFoldsMidPricesIntoBars) {
    server.route("/v3/instruments/EUR_USD/candles", fixture_reply("providers/oanda/candles_m1.http"));
    // This line ends in CR LF and the others in LF alone, so the reader has to cope with both.
    std::string body = R"({"type":"HEARTBEAT","time":"2024-06-10T12:05:00Z"})"
                       "\r\n";
    body += price_line("2024-06-10T12:05:10Z", "1.0850", "1.0852");
    body += price_line("2024-06-10T12:05:20Z", "1.0860", "1.0862");
    body += price_line("2024-06-10T12:05:30Z", "1.0840", "1.0842");
    // This price belongs to the 12:04 bar, which is over once 12:05 has begun. Its value of 2
    // would stand out at once if it were folded in.
    body += price_line("2024-06-10T12:04:00Z", "2", "2");
    body += R"({"type":"PRICE","time":"2024-06-10T12:05:40Z","bids":[],"asks":[{"price":"1"}]})"
            "\n";
    Reply r = Reply::text(body, 200, "application/octet-stream");
    r.chunked = true;
    r.chunk_size = 37;  // lines arrive cut across chunks
    server.route(kStreamPath, r);
    SinkLog log;
    // std::ref passes a reference to log and not a copy, so the bars can be read from log
    // afterwards.
    StreamSink sink = std::ref(log);
    auto end = source().stream(symbol("OANDA:EURUSD"), tf("1m"), sink);
    ASSERT_FALSE(end) << "a body that ends is a lost connection";
    EXPECT_EQ(end.error().kind, FetchError::Kind::Unreachable);
    ASSERT_EQ(log.bars.size(), 4u);
    // The open is the mid of 1.0850 and 1.0852, which is 1.0851, and the bar starts at 12:05:00.
    // Volume counts prices here: after the mids 1.0851, 1.0861 and 1.0841 it is 3, with the second
    // as the high and the third as both low and close.
    EXPECT_TRUE(same_bar(log.bars[0], {1'718'021'100'000, 1.0851, 1.0851, 1.0851, 1.0851, 1}));
    EXPECT_TRUE(same_bar(log.bars[2], {1'718'021'100'000, 1.0851, 1.0861, 1.0841, 1.0841, 3}));
    EXPECT_TRUE(same_bar(log.bars[3], log.bars[2])) << "a late price re-sends the bar unchanged";
    EXPECT_GE(log.idles, 2) << "the heartbeat and the price without bids are idle ticks";
    auto req = server.requests().back();
    EXPECT_EQ(req.query(), "instruments=EUR_USD");
    EXPECT_EQ(req.header("Authorization"), "Bearer tok-123");
}

TEST_F(Oanda, StreamRefusalsLongLinesAndSilence) {
    server.route("/v3/instruments/EUR_USD/candles", fixture_reply("providers/oanda/candles_m1.http"));
    struct Case {
        const char* name;
        Reply reply;
        const char* text;  // null: a lost connection
    } cases[] = {
        {"refused", Reply::status_only(401), "OANDA refused the token. Check it in Settings \u2192 Data providers."},
        {"server error", Reply::status_only(500), nullptr},
        {"endless line", Reply::text(std::string(kOandaMaxLine + 10, 'x')), nullptr},
        // Silent beyond the hang deadline: only the 1 s stall ends it in time.
        {"silence",
         [] {
             Reply r = Reply::text(price_line("2024-06-10T12:05:10Z", "1", "1"));
             r.body_delay = 2 * orv::test::kHangDeadline;
             return r;
         }(),
         nullptr},
    };
    // A refused token is a failure the user can mend and has its own words; the other three count
    // as a lost connection. In none of them may a bar reach the sink.
    for (auto& c : cases) {
        server.route(kStreamPath, c.reply);
        SinkLog log;
        StreamSink sink = std::ref(log);
        const auto started = std::chrono::steady_clock::now();
        auto end = source(1s).stream(symbol("OANDA:EURUSD"), tf("1m"), sink);
        ASSERT_FALSE(end) << c.name;
        if (c.text) {
            EXPECT_EQ(end.error().text, c.text) << c.name;
        } else {
            EXPECT_EQ(end.error().kind, FetchError::Kind::Unreachable) << c.name;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, orv::test::kHangDeadline) << c.name;
        EXPECT_TRUE(log.bars.empty()) << c.name;
    }
}

TEST_F(Oanda, ADecliningSinkEndsAQuietStream) {
    server.route("/v3/instruments/EUR_USD/candles", fixture_reply("providers/oanda/candles_m1.http"));
    Reply quiet = Reply::text(price_line("2024-06-10T12:05:10Z", "1", "1"));
    quiet.body_delay = 2 * orv::test::kHangDeadline;  // only the sink's refusal ends the stream in time
    server.route(kStreamPath, quiet);
    SinkLog log;
    // Makes the log decline after a small number of items. The stall limit and the reply's delay
    // are both twice the hang deadline, so neither can end the stream before the time check does.
    log.max_items = 2;
    StreamSink sink = std::ref(log);
    const auto started = std::chrono::steady_clock::now();
    // A stream ended by its sink is a success, while one that the other side ends is an error.
    EXPECT_TRUE(source(2 * orv::test::kHangDeadline).stream(symbol("OANDA:EURUSD"), tf("1m"), sink));
    EXPECT_LT(std::chrono::steady_clock::now() - started, orv::test::kHangDeadline)
        << "the sink hears from a quiet line about once a second";
}

// ---- IBKR ----------------------------------------------------------------------------------

class Ibkr : public ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        reset_yahoo_bases();  // the gateway shares the test server, which must not read as Yahoo
        // The cache outlives a source object. An id left by an earlier test would save the search
        // request that these tests count and read by index.
        clear_ibkr_conid_cache();
    }
    // Starts from the real gateway agent's settings, so its rules on TLS and redirects stay in
    // force, and changes just the clock and the timeout.
    IbkrSource source() {
        HttpAgentConfig c = gateway_http_agent(server.base_url()).config();
        c.clock = &clock;
        c.request_timeout = 2s;
        return IbkrSource(server.base_url(), HttpAgent(c));
    }
};

TEST_F(Ibkr, BarSizesAndPeriods) {
    EXPECT_EQ(ibkr_bar_size(tf("10m")), "10min");
    EXPECT_EQ(ibkr_bar_size(tf("8h")), "8h");
    // A month is "1m" to IBKR, whereas minutes are written "min". Confusing the two would ask for
    // bars of a wholly different size.
    EXPECT_EQ(ibkr_bar_size(tf("1M")), "1m");
    EXPECT_EQ(ibkr_bar_size(tf("45m")), std::nullopt);
    struct Case {
        const char* tf;
        std::uint64_t n;
        const char* period;
    } cases[] = {{"5m", 300, "4d"}, {"1D", 1000, "4y"}, {"1D", 5000, "4y"}, {"1D", 20, "28d"},
                 {"1D", 30, "2m"},  {"1W", 10, "4m"},   {"1m", 0, "4d"},    {"1M", 12, "2y"}};
    for (const auto& c : cases) EXPECT_EQ(ibkr_period(tf(c.tf), c.n), c.period) << c.tf << " " << c.n;
    for (const char* t : {"45m", "1s"}) {
        auto r = source().latest(symbol("IBKR:AAPL"), tf(t), 10);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, std::string("IBKR has no ") + t + " bars");
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Ibkr, LooksUpTheContractOnceAndReadsHistory) {
    server.route("/v1/api/iserver/secdef/search", fixture_reply("providers/ibkr/search.http"));
    server.route("/v1/api/iserver/marketdata/history", fixture_reply("providers/ibkr/history_1d.http"));
    auto r = source().latest(symbol("IBKR:AAPL", "Asia/Tokyo"), tf("1D"), 5);
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].time, 1'709'337'600'000) << "20:00 UTC on 1 March is 2 March in Tokyo";
    EXPECT_DOUBLE_EQ((*r)[1].close, 2.5);
    auto again = source().latest(symbol("IBKR:AAPL", "Asia/Tokyo"), tf("1D"), 1);
    ASSERT_TRUE(again);
    // The same history reply holds two bars, so the source itself trims the result to the count
    // asked for.
    EXPECT_EQ(again->size(), 1u);
    auto reqs = server.requests();
    // The three are one search and two histories, though each call used a new source.
    ASSERT_EQ(reqs.size(), 3u) << "the second lookup comes from the cache";
    EXPECT_EQ(reqs[0].query(), "symbol=AAPL&secType=STK");
    EXPECT_EQ(reqs[1].query(), "conid=265598&period=7d&bar=1d&outsideRth=false");
    EXPECT_FALSE(reqs[1].has_header("User-Agent"));
}

TEST_F(Ibkr, FailuresReadAsTheGatewaysTrouble) {
    struct Case {
        const char* name;
        Reply search;
        const char* text;
    } cases[] = {
        {"unknown", Reply::json("[]"), "IBKR doesn't know A&B=1."},
        {"server error", Reply::status_only(500), "The data service answered with an error (500)."},
        {"not JSON", Reply::text("<html>"), "Unexpected reply from the data service: "},
        {"history error", fixture_reply("providers/ibkr/search.http"), "IBKR: no bars"},
    };
    server.route("/v1/api/iserver/marketdata/history", Reply::json(R"({"error":"no bars"})"));
    for (auto& c : cases) {
        // Each case must search again, or an id cached by another case would skip the reply under
        // test.
        clear_ibkr_conid_cache();
        server.clear_requests();
        server.route("/v1/api/iserver/secdef/search", c.search);
        auto r = source().latest(symbol("IBKR:A&B=1"), tf("1D"), 5);
        ASSERT_FALSE(r) << c.name;
        EXPECT_TRUE(r.error().text.starts_with(c.text)) << c.name << ": " << r.error().text;
        // The symbol holds an ampersand and an equals sign, which unencoded would add a second
        // parameter to the query.
        EXPECT_EQ(server.requests().at(0).query(), "symbol=A%26B%3D1&secType=STK") << c.name;
    }
    // Nothing listens on a closed port, so the connection itself fails. That gets a text telling
    // the user to start the gateway, unlike the replies above.
    IbkrSource down(fmt::format("https://127.0.0.1:{}", test::closed_port()),
                    gateway_http_agent(fmt::format("https://127.0.0.1:{}", test::closed_port())));
    auto r = down.latest(symbol("IBKR:AAPL"), tf("1D"), 5);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "Can't reach the IBKR gateway. Start the Client Portal gateway and log in, then try again.");
}

TEST_F(Ibkr, SnapshotsExtendTheLiveBar) {
    server.route("/v1/api/iserver/secdef/search", fixture_reply("providers/ibkr/search.http"));
    server.route("/v1/api/iserver/marketdata/history", Reply::json(R"({"data":[]})"));
    // Sits exactly on a minute, so the live bar starts at this very time.
    clock.set_ms(1'718'028'000'000);  // 14:00:00 UTC
    server.enqueue("/v1/api/iserver/marketdata/snapshot", fixture_reply("providers/ibkr/snapshot.http"));
    // The price carries letters in front of the number, and 184 must still be read. The day volume
    // comes as 87_raw here and as a text under 87 in the last snapshot.
    server.enqueue("/v1/api/iserver/marketdata/snapshot", Reply::json(R"([{"31":"HC184","87_raw":1250}])"));
    server.enqueue("/v1/api/iserver/marketdata/snapshot", Reply::json(R"([{"31":"nan","87_raw":1300}])"));
    server.enqueue("/v1/api/iserver/marketdata/snapshot", Reply::json(R"([{"31":"181","87":"1200"}])"));
    SinkLog log;
    log.max_items = 4 + 3 * 10;
    StreamSink sink = std::ref(log);
    ASSERT_TRUE(source().stream(symbol("IBKR:AAPL"), tf("1m"), sink));
    ASSERT_GE(log.bars.size(), 3u);
    EXPECT_TRUE(same_bar(log.bars[0], {1'718'028'000'000, 182.5, 182.5, 182.5, 182.5, 0}));
    // IBKR reports the volume of the whole day, so a bar gets the growth between snapshots. The
    // first one sets the starting point and adds 0; the rise to 1250 adds 250.
    EXPECT_TRUE(same_bar(log.bars[1], {1'718'028'000'000, 182.5, 184, 182.5, 184, 250}));
    EXPECT_DOUBLE_EQ(log.bars.back().close, 181) << "a price that isn't a number never becomes the close";
    // The drop to 1200 is not subtracted, and the 1300 that came with the "nan" price has not been
    // added either.
    EXPECT_DOUBLE_EQ(log.bars.back().volume, 250) << "a falling day volume adds nothing";
    EXPECT_EQ(server.requests().back().query(), "conids=265598&fields=31,87");
}

TEST(GatewayAgent, LoopbackExemptionIsNarrow) {
    HttpAgent local = gateway_http_agent("https://localhost:5000");
    EXPECT_FALSE(local.config().verify_tls);
    EXPECT_TRUE(local.config().loopback_only);
    EXPECT_FALSE(local.config().follow_redirects);
    // In each of these the real host is another one, and "localhost" is merely the start of a
    // longer name, the part after a fragment sign, the user name or the path. The exemption must
    // follow the parsed host, not a search in the text.
    for (const char* url : {"https://localhost.example.com:5000", "https://evil.example#@localhost/",
                            "https://localhost@gw.example.com/", "https://gw.example.com/localhost"}) {
        EXPECT_TRUE(gateway_http_agent(url).config().verify_tls) << url;
    }
    // The host comes back without the brackets of an IPv6 address and in lower case, so that it
    // can be compared directly.
    EXPECT_EQ(client_url_host("https://[::1]:5000/v1"), "::1");
    EXPECT_EQ(client_url_host("https://LocalHost:5000"), "localhost");

    // Unverified connections reach loopback addresses only, whatever the name resolves to.
    HttpAgentConfig c;
    c.verify_tls = false;
    c.loopback_only = true;
    c.connect_timeout = 2 * orv::test::kHangDeadline;  // an attempt would outlast the hang deadline
    c.request_timeout = 2 * orv::test::kHangDeadline;
    const auto started = std::chrono::steady_clock::now();
    HttpRequest req;
    // This address is reserved for documentation and is not loopback, so the request must be
    // refused on the address alone.
    req.url = "https://192.0.2.1:5000/v1/api/tickle";
    auto r = http_perform(HttpAgent(c), req);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ReplyError::Kind::NetworkFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, orv::test::kHangDeadline)
        << "refused before any connection attempt";
}

TEST_F(Ibkr, TheGatewayAgentFollowsNoRedirect) {
    test::TestServer elsewhere(test::TestCertificates::shared());
    elsewhere.set_default(Reply::json("[]"));
    server.route("/v1/api/iserver/secdef/search",
                 Reply::status_only(302).with_header("Location", elsewhere.url("/v1/api/iserver/secdef/search")));
    auto r = source().latest(symbol("IBKR:AAPL"), tf("1D"), 5);
    ASSERT_FALSE(r);
    // This count is the real check: had the redirect been followed, the empty list from the other
    // server would have led to an error as well.
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

}  // namespace
}  // namespace orv::data
