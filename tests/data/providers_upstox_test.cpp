#include "data/providers/request.hpp"
#include "data/providers/upstox/upstox.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"
#include <zlib.h>

#include <atomic>
#include <thread>

#include "tests/data/provider_fixture.hpp"

namespace orv::data {
namespace {

using namespace std::chrono_literals;
using test::fixture_reply;
using test::Reply;

std::string gzip(std::string_view text) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Reply gz_file(std::string_view json_text) { return Reply::text(gzip(json_text), 200, "application/gzip"); }

constexpr const char* kNseList = R"([
  {"segment":"NSE_EQ","trading_symbol":"TCS","instrument_key":"NSE_EQ|INE467B01029","name":"TCS"},
  {"segment":"NSE_FO","trading_symbol":"TCS24JUNFUT","instrument_key":"NSE_FO|1"},
  {"segment":"NSE_INDEX","trading_symbol":"NIFTY","instrument_key":"NSE_INDEX|Nifty 50"},
  {"segment":"BSE_EQ","trading_symbol":"ODD","instrument_key":"BSE_EQ|ODD1"},
  {"segment":"NSE_EQ","trading_symbol":"TCS","instrument_key":"NSE_EQ|LATER", "extra":{"segment":"x"}},
  {"segment":"NSE_EQ","trading_symbol":42,"instrument_key":"NSE_EQ|BAD"}
])";
constexpr const char* kBseList =
    R"([{"segment":"BSE_EQ","trading_symbol":"500325","instrument_key":"BSE_EQ|INE002A01018"}])";
constexpr const char* kNsePath = "/market-quote/instruments/exchange/NSE.json.gz";
constexpr const char* kBsePath = "/market-quote/instruments/exchange/BSE.json.gz";

class Upstox : public ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        reset_upstox_instruments();
    }
    void TearDown() override {
        reset_upstox_instruments();
        ProviderTest::TearDown();
    }
    UpstoxSource source() {
        return UpstoxSource(UpstoxConfig{"up-token", server.base_url(), server.base_url()}, agent());
    }
};

TEST_F(Upstox, IndexKeysNeedNoList) {
    server.set_default(Reply::status_only(500));
    EXPECT_EQ(*source().instrument_key("NSE:NIFTY"), "NSE_INDEX|Nifty 50");
    EXPECT_EQ(*source().instrument_key("NSE:BANKNIFTY"), "NSE_INDEX|Nifty Bank");
    EXPECT_EQ(*source().instrument_key("BSE:SENSEX"), "BSE_INDEX|SENSEX");
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_FALSE(source().instrument_key("nse:NIFTY")) << "the table is exact; this goes to the (broken) lists";
}

TEST_F(Upstox, ListsGiveEquityKeysOnce) {
    server.route(kNsePath, gz_file(kNseList));
    server.route(kBsePath, gz_file(kBseList));
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { good += source().instrument_key("NSE:TCS").has_value(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 4);
    EXPECT_EQ(count(kNsePath), 1u) << "concurrent lookups share one download";
    EXPECT_EQ(*source().instrument_key("NSE:TCS"), "NSE_EQ|LATER") << "a later entry replaces the key";
    EXPECT_EQ(*source().instrument_key("BSE:ODD"), "BSE_EQ|ODD1") << "the segment names the exchange";
    EXPECT_EQ(*source().instrument_key("BSE:500325"), "BSE_EQ|INE002A01018");
    auto fut = source().instrument_key("NSE:TCS24JUNFUT");
    ASSERT_FALSE(fut);
    EXPECT_EQ(fut.error().text, "Upstox doesn't list NSE:TCS24JUNFUT.");
    EXPECT_FALSE(server.requests()[0].has_header("Authorization")) << "the lists are public files";
    EXPECT_EQ(count(kNsePath) + count(kBsePath), 2u);
}

TEST_F(Upstox, AFailedListIsFetchedAgainLater) {
    server.route(kNsePath, gz_file(kNseList));
    server.route(kBsePath, Reply::status_only(503));
    EXPECT_TRUE(source().instrument_key("NSE:TCS"));
    auto bse = source().instrument_key("BSE:500325");
    ASSERT_FALSE(bse);
    EXPECT_EQ(bse.error().kind, FetchError::Kind::Unreachable) << "not \"doesn't list\" while the list is missing";
    EXPECT_EQ(count(kBsePath), 1u) << "no new download within the retry pause";
    server.route(kBsePath, gz_file(kBseList));
    clock.advance(std::chrono::milliseconds(kUpstoxListRetryMs));
    auto later = source().instrument_key("BSE:500325");
    ASSERT_TRUE(later) << later.error().text;
    EXPECT_EQ(count(kNsePath), 1u) << "the list that loaded is not fetched again";
}

TEST_F(Upstox, UnreadableListsAndBounds) {
    struct Case {
        const char* name;
        Reply reply;
        std::optional<std::string> text;  // none: a lost connection
    } cases[] = {
        {"not gzip", Reply::text("[]"), "Upstox: couldn't read the instrument list."},
        {"gzip of non-JSON", gz_file("[{"), "Upstox: couldn't read the instrument list."},
        {"truncated gzip", Reply::text(gzip(kNseList).substr(0, 40)), "Upstox: couldn't read the instrument list."},
        {"not an array", gz_file(R"({"segment":"NSE_EQ"})"), "Upstox doesn't list NSE:TCS."},
        {"zeros beyond the bound of every reply", Reply::text(gzip(std::string(kMaxReplyBytes + 1, '\0'))),
         "Upstox: couldn't read the instrument list."},
        {"error status", Reply::status_only(404), std::nullopt},
    };
    for (auto& c : cases) {
        reset_upstox_instruments();
        server.route(kNsePath, c.reply);
        server.route(kBsePath, gz_file("[]"));
        auto r = source().instrument_key("NSE:TCS");
        ASSERT_FALSE(r) << c.name;
        if (c.text) {
            EXPECT_EQ(r.error().text, *c.text) << c.name;
        } else {
            EXPECT_EQ(r.error().kind, FetchError::Kind::Unreachable) << c.name;
        }
    }
    const std::string big(2 * 1024 * 1024, ' ');
    EXPECT_FALSE(gunzip_bounded(gzip(big), 1024 * 1024)) << "a list larger than allowed once decompressed";
    EXPECT_EQ(gunzip_bounded(gzip(big), 4 * 1024 * 1024)->size(), big.size());
}

TEST_F(Upstox, CandleAddressesAndRows) {
    server.route(kNsePath, gz_file(kNseList));
    server.route(kBsePath, gz_file(kBseList));
    server.set_default(fixture_reply("providers/upstox/candles_5m.http"));
    const std::int64_t end = 1'717'992'000'000;  // 2024-06-10 09:30 IST
    auto r = source().history("NSE_INDEX|Nifty 50", tf("5m"), end, 2);
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->size(), 2u);
    EXPECT_TRUE(same_bar((*r)[0], {1'717'991'100'000, 99, 100, 98, 99.5, 300}));
    EXPECT_TRUE(same_bar((*r)[1], {1'717'991'700'000, 101, 102, 100, 101.5, 0}));
    auto req = server.requests().back();
    EXPECT_EQ(req.path(), "/v3/historical-candle/NSE_INDEX%7CNifty%2050/minutes/5/2024-06-10/2024-05-13");
    EXPECT_EQ(req.header("Authorization"), "Bearer up-token");
    EXPECT_EQ(req.header("Accept"), "application/json");
}

TEST_F(Upstox, HistoryWalksWindowsBack) {
    server.set_default(Reply::json(R"({"status":"success","data":{"candles":[]}})"));
    auto r = source().history("K", tf("30m"), 1'717'992'000'000, 5'000);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    ASSERT_EQ(server.request_count(), 4u) << "four empty windows end the walk";
    EXPECT_EQ(server.requests()[0].path(), "/v3/historical-candle/K/minutes/30/2024-06-10/2024-03-14");
    server.clear_requests();
    EXPECT_TRUE(source().history("K", tf("1D"), 946'684'800'001, 10)->empty());
    EXPECT_EQ(server.request_count(), 0u) << "nothing before 2000 is asked for";
    auto bad = source().history("K", tf("6h"), 1'717'992'000'000, 10);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "Upstox has no 6h bars");
}

TEST_F(Upstox, SincePagesAtMostTheCapOfEveryHistorySource) {
    // One-minute bars since time 0 would take 745 windows of 28 days.
    server.set_default(Reply::json(R"({"status":"success","data":{"candles":[]}})"));
    auto r = source().since(symbol("NSE:NIFTY"), tf("1m"), 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FetchError::failed(too_much_history_text("Upstox")));
    EXPECT_EQ(server.request_count(), std::size_t(kMaxHistoryPages));
}

TEST_F(Upstox, ReplyErrorsAndDailyDates) {
    server.route(kNsePath, gz_file(kNseList));
    server.route(kBsePath, gz_file(kBseList));
    server.set_default(fixture_reply("providers/upstox/error.http"));
    auto r = source().latest(symbol("NSE:TCS"), tf("1W"), 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Upstox: Instrument key is invalid");
    for (const auto& q : server.requests()) EXPECT_EQ(q.path().find("intraday"), std::string::npos);
    server.set_default(Reply::status_only(401));
    EXPECT_EQ(source().latest(symbol("NSE:TCS"), tf("1D"), 5).error().text, kRefusedKeyText);

    auto daily = parse_upstox_candles(
        nlohmann::json::parse(
            R"({"status":"success","data":{"candles":[["2024-01-02T00:00:00+05:30",1,2,0.5,1.5,10]]}})"),
        true);
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->at(0).time, 1'704'153'600'000) << "2 January in Kolkata is the bar of 2 January";
}

TEST_F(Upstox, LatestPutsTodayAfterHistory) {
    server.route(kNsePath, gz_file(kNseList));
    server.route(kBsePath, gz_file(kBseList));
    nlohmann::json today = {{"status", "success"}, {"data", {{"candles", nlohmann::json::array()}}}};
    for (int i = 0; i < 40; ++i)
        today["data"]["candles"].push_back(
            nlohmann::json::array({format_rfc3339_utc(1'718'000'000'000 + i * 60'000), 1, 1, 1, 1, 1}));
    server.route("/v3/historical-candle/intraday/NSE_EQ%7CLATER/minutes/1", Reply::json(today.dump()));
    server.set_default(Reply::json(R"({"status":"success","data":{"candles":[["2024-06-07T15:29:00+05:30",1,1,1,1,1],
        ["2024-06-07T15:28:00+05:30",1,1,1,1,1]]}})"));
    auto r = source().latest(symbol("NSE:TCS"), tf("1m"), 10);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->size(), 41u) << "one history bar and the 40 bars of today";
}

TEST_F(Upstox, StreamFoldsPolledQuotes) {
    server.route(kNsePath, gz_file(kNseList));
    server.route(kBsePath, gz_file(kBseList));
    server.set_default(Reply::json(R"({"status":"success","data":{"candles":[]}})"));
    const std::string quotes = "/v2/market-quote/quotes";
    server.enqueue(quotes,
                   Reply::json(R"({"status":"success","data":{"NSE_EQ:TCS":{"last_price":"2501.35","volume":1000}}})"));
    server.enqueue(quotes,
                   Reply::json(R"({"status":"success","data":{"NSE_EQ:TCS":{"last_price":2510,"volume":"1250"}}})"));
    server.enqueue(quotes, Reply::json(R"({"status":"success","data":{}})"));
    clock.set_ms(1'717'994'700'000);  // 10:15 IST
    SinkLog log;
    StreamSink sink = std::ref(log);
    auto end = source().stream(symbol("NSE:TCS"), tf("1h"), sink);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().text, "Upstox: no quote for this symbol.");
    ASSERT_EQ(log.bars.size(), 2u);
    EXPECT_EQ(log.idles, 20) << "a tick every 100 ms between polls a second apart";
    EXPECT_TRUE(same_bar(log.bars[0], {1'717'993'800'000, 2501.35, 2501.35, 2501.35, 2501.35, 0}));
    EXPECT_DOUBLE_EQ(log.bars[1].volume, 250);
    EXPECT_DOUBLE_EQ(log.bars[1].high, 2510);
    EXPECT_EQ(server.requests().back().query(), "instrument_key=NSE_EQ%7CLATER");
}

}  // namespace
}  // namespace orv::data
