#include "data/hub_messages.hpp"
#include "data/providers/request.hpp"
#include "data/providers/yahoo/chart.hpp"
#include "data/providers/yahoo/ticker.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include "core/markets.hpp"
#include "tests/data/provider_fixture.hpp"
#include "tests/support/standing_clock.hpp"

#include <future>
#include <span>

namespace orv::data {
namespace {

using test::fixture_reply;
using test::Reply;

// ---- ticker mapping and encoding ------------------------------------------------

TEST(YahooTicker, MapsChartIdsToYahooTickers) {
    struct Case {
        const char* id;
        const char* ticker;
    } cases[] = {
        {"SP:SPX", "^GSPC"},
        {"NASDAQ:AAPL", "AAPL"},
        {"NYSE:BRK.B", "BRK.B"},
        {"NSE:RELIANCE", "RELIANCE.NS"},
        {"BSE:500325", "500325.BO"},
        {"FX:GBPJPY", "GBPJPY=X"},
        {"ICEEUR:BRN1!", "BZ=F"},
        {"COMEX:GC1!", "GC=F"},
        {"CME:ES1!", "ES=F"},
        {"NYMEX:CL1!", "CL=F"},
        {"CME:ES2!", "ES2!"},
        {"^GSPC", "^GSPC"},
        {"EURUSD=X", "EURUSD=X"},
        {"nse:TCS", "TCS"},
        {"X:Y:Z", "Y:Z"},
        {"NSE:NIFTY", "^NSEI"},
        {"TVC:DXY", "DX-Y.NYB"},
        {"CME:1!", "=F"},
    };
    for (const auto& c : cases) EXPECT_EQ(yahoo_ticker_for(c.id), c.ticker) << c.id;
}

// The lists of NSE shares by bare ticker (the movers, the stock overview) ask
// Yahoo by this name; only a whole symbol id can name an index.
TEST(YahooTicker, NseSharesByBareTicker) {
    struct {
        const char* ticker;
        const char* yahoo;
        bool same_as_id;  // what the symbol id "NSE:<ticker>" gives
    } cases[] = {
        {"TCS", "TCS.NS", true},
        {"M&M", "M&M.NS", true},
        {"BAJAJ-AUTO", "BAJAJ-AUTO.NS", true},
        {"NIFTY", "NIFTY.NS", false},  // "NSE:NIFTY" is the index
        {"", ".NS", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yahoo_nse_ticker(c.ticker), c.yahoo) << c.ticker;
        EXPECT_EQ(yahoo_ticker_for(std::string("NSE:") + c.ticker) == c.yahoo, c.same_as_id) << c.ticker;
    }
}

TEST(YahooTicker, PercentEncodesEverythingButUnreservedBytes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},
                 {"BRK-B", "BRK-B"},
                 {"^GSPC", "%5EGSPC"},
                 {"a b", "a%20b"},
                 {"\xC3\xA9", "%C3%A9"},
                 {"A/B?c=d&e#f", "A%2FB%3Fc%3Dd%26e%23f"},
                 {"x~y._z", "x~y._z"}};
    for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
}

// ---- history requests ---------------------------------------------------------------

class YahooChart : public ProviderTest {};

TEST_F(YahooChart, AsksForTheRangeOfEachInterval) {
    struct Case {
        const char* tf;
        const char* query;
    } cases[] = {
        {"1m", "interval=1m&range=7d&includePrePost=false&events=split"},
        {"5m", "interval=5m&range=60d&includePrePost=false&events=split"},
        {"1h", "interval=60m&range=730d&includePrePost=false&events=split"},
        {"1D", "interval=1d&period1=0&period2=1718028000&includePrePost=false&events=split"},
        {"1W", "interval=1d&period1=0&period2=1718028000&includePrePost=false&events=split"},
    };
    server.set_default(fixture_reply("providers/yahoo/chart_no_result.http"));
    YahooSource src(agent());
    for (const auto& c : cases) {
        server.clear_requests();
        (void)src.latest(symbol("NASDAQ:AAPL"), tf(c.tf), 500);
        ASSERT_EQ(server.request_count(), 1u) << c.tf;
        EXPECT_EQ(server.requests()[0].path(), "/v8/finance/chart/AAPL");
        EXPECT_EQ(server.requests()[0].query(), c.query) << c.tf;
    }
}

TEST_F(YahooChart, RefusesIntervalsYahooLacksBeforeAnyRequest) {
    YahooSource src(agent());
    for (const char* t : {"4h", "45m", "1s", "2D"}) {
        auto r = src.latest(symbol("NASDAQ:AAPL"), tf(t), 10);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, std::string("Yahoo has no ") + t + " bars");
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(YahooChart, EncodesTheTickerInThePath) {
    server.set_default(fixture_reply("providers/yahoo/chart_no_result.http"));
    YahooSource src(agent());
    (void)src.latest(symbol("SP:SPX"), tf("1D"), 10);
    (void)src.latest(symbol("NYSE:A/B?x=1"), tf("1D"), 10);
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path(), "/v8/finance/chart/%5EGSPC");
    EXPECT_EQ(reqs[1].path(), "/v8/finance/chart/A%2FB%3Fx%3D1");
}

TEST_F(YahooChart, ReadsRowsAndFoldsTheFlatQuoteBar) {
    server.route("/v8/finance/chart/AAPL", fixture_reply("providers/yahoo/chart_1m.http"));
    YahooSource src(agent());
    auto r = src.latest(symbol("NASDAQ:AAPL"), tf("1m"), 10);
    ASSERT_TRUE(r) << r.error().text;
    std::vector<Bar> want = {
        {1'718'026'200'000, 10, 10.5, 9.5, 10.2, 100},
        {1'718'026'260'000, 11, 11.5, 10.5, 11.2, 0},
        {1'718'026'380'000, 13, 14, 12.5, 14, 400},
    };
    ASSERT_EQ(r->size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same_bar((*r)[i], want[i])) << i;
}

TEST_F(YahooChart, ReportsYahooFailuresInTheUsersWords) {
    struct Case {
        const char* name;
        Reply reply;
        const char* text;
    } cases[] = {
        {"no result", fixture_reply("providers/yahoo/chart_no_result.http"),
         "Yahoo: No data found, symbol may be delisted"},
        {"no result, no text", Reply::json(R"({"chart":{"result":[]}})"), "Yahoo: No data for this symbol."},
        {"granularity", fixture_reply("providers/yahoo/chart_wrong_granularity.http"),
         "Yahoo sent 1d bars instead of 1m."},
        {"not found", Reply::status_only(404),
         "Yahoo has no data for this symbol. It may have been renamed or delisted."},
    };
    YahooSource src(agent());
    for (auto& c : cases) {
        server.route("/v8/finance/chart/AAPL", c.reply);
        auto r = src.latest(symbol("NASDAQ:AAPL"), tf("1m"), 10);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().text, c.text) << c.name;
    }
    server.route("/v8/finance/chart/AAPL", fixture_reply("providers/yahoo/chart_truncated.http"));
    auto r = src.latest(symbol("NASDAQ:AAPL"), tf("1m"), 10);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("Unexpected reply from the data service")) << r.error().text;
}

TEST_F(YahooChart, RepairsTheSplitJumpOfDailyBarsAndStampsLocalDates) {
    server.route("/v8/finance/chart/XYZ", fixture_reply("providers/yahoo/chart_daily_split.http"));
    YahooSource src(agent());
    auto r = src.latest(symbol("NYSE:XYZ"), tf("1D"), 10);
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ(r->size(), 5u);
    EXPECT_TRUE(same_bar((*r)[0], {1'717'545'600'000, 50, 50.5, 49.5, 50.25, 2000}));
    EXPECT_TRUE(same_bar((*r)[3], {1'717'977'600'000, 51, 52, 50, 51.5, 2000}));
}

TEST_F(YahooChart, WeeklySinceFoldsTwoYearsOfDaysAndDropsTheCutWeek) {
    server.route("/v8/finance/chart/XYZ", fixture_reply("providers/yahoo/chart_daily_split.http"));
    YahooSource src(agent());
    auto r = src.since(symbol("NYSE:XYZ"), tf("1W"), kNow - 3 * 86'400'000);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(server.requests().at(0).query(), "interval=1d&range=2y&includePrePost=false&events=split");
    // Two weeks folded (3 + 2 days), the first dropped as cut by the range.
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].time, 1'717'977'600'000);  // Monday 2024-06-10
    EXPECT_DOUBLE_EQ((*r)[0].volume, 4000);
}

TEST_F(YahooChart, SinceAsksForFiveDaysOfRecentIntradayBars) {
    server.route("/v8/finance/chart/AAPL", fixture_reply("providers/yahoo/chart_1m.http"));
    YahooSource src(agent());
    auto r = src.since(symbol("NASDAQ:AAPL"), tf("1m"), 1'718'026'260'000);
    ASSERT_TRUE(r);
    EXPECT_EQ(server.requests().at(0).query(), "interval=1m&range=5d&includePrePost=false&events=split");
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(r->front().time, 1'718'026'260'000);
    EXPECT_TRUE(src.before(symbol("NASDAQ:AAPL"), tf("1m"), kNow, 10)->empty());
}

// ---- reading replies without the network -------------------------------------------

nlohmann::json chart_reply(const nlohmann::json& meta, std::vector<std::int64_t> ts, std::vector<double> o,
                           std::vector<double> h, std::vector<double> l, std::vector<double> c, std::vector<double> v) {
    nlohmann::json q = {{"open", o}, {"high", h}, {"low", l}, {"close", c}, {"volume", v}};
    return {{"chart", {{"result", {{{"meta", meta}, {"timestamp", ts}, {"indicators", {{"quote", {q}}}}}}}}}};
}

TEST(YahooRows, LastBarRuleFoldsOnlyWithinOneSpan) {
    // Previous 1-minute bar at P; the flat bar sits 40 s, 60 s or 180 s after it.
    const std::int64_t p = 1'718'026'380;
    nlohmann::json period = {{"pre", {{"start", 1'718'006'400}, {"end", 1'718'026'200}}},
                             {"regular", {{"start", 1'718'026'200}, {"end", 1'718'049'600}}},
                             {"post", {{"start", 1'718'049'600}, {"end", 1'718'064'000}}}};
    struct Case {
        std::int64_t offset;
        bool in_session;
        double close;
    } cases[] = {{40, true, 20}, {180, true, 13.2}, {60, true, 13.2}, {60, false, 20}, {40, false, 20}};
    for (const auto& c : cases) {
        const std::int64_t l = c.in_session ? p + c.offset : 1'718'050'000 + c.offset;
        const std::int64_t prev = c.in_session ? p : 1'718'050'000;
        nlohmann::json meta = {
            {"exchangeTimezoneName", "America/New_York"}, {"regularMarketTime", l}, {"currentTradingPeriod", period}};
        auto r = read_yahoo_chart(chart_reply(meta, {prev - 60, prev, l}, {1, 13, 20}, {1, 13.5, 20}, {1, 12.5, 20},
                                              {1, 13.2, 20}, {1, 400, 0}),
                                  "NASDAQ:AAPL", *core::parse_timeframe_text("1m"), "1m", false);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->bars.size(), 2u) << c.offset;
        EXPECT_DOUBLE_EQ(r->bars.back().close, c.close) << c.offset << " " << c.in_session;
    }
}

TEST(YahooRows, IndianDailyChartGainsTheQuoteDayOnlyOnSpecialDays) {
    // 2024-06-08 is a Saturday; 2024-06-11 an ordinary Tuesday.
    struct Case {
        std::int64_t quote_s;
        std::size_t bars;
    } cases[] = {{1'717'833'600, 2}, {1'718'092'800, 1}};
    for (const auto& c : cases) {
        nlohmann::json meta = {{"exchangeTimezoneName", "Asia/Kolkata"},
                               {"regularMarketPrice", 105.0},
                               {"regularMarketTime", c.quote_s},
                               {"fulldayChange", 5.0},
                               {"regularMarketDayHigh", 107.0},
                               {"regularMarketDayLow", 99.0},
                               {"regularMarketVolume", 1234}};
        auto r = read_yahoo_chart(chart_reply(meta, {1'717'732'800}, {90}, {91}, {89}, {90}, {10}), "NSE:TCS",
                                  *core::parse_timeframe_text("1D"), "1d", false);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->bars.size(), c.bars) << c.quote_s;
        if (c.bars == 2) {
            EXPECT_TRUE(same_bar(r->bars[1], {1'717'804'800'000, 100, 107, 99, 105, 1234}));
        }
    }
}

TEST(YahooEvents, ReadsDividendsAndSplitsAtLocalDates) {
    auto reply = nlohmann::json::parse(fixture_reply("providers/yahoo/chart_daily_split.http").body);
    ChartEventsData e = parse_yahoo_chart(reply);
    ASSERT_EQ(e.dividends.size(), 1u);
    EXPECT_EQ(e.dividends[0], std::make_pair(std::int64_t{1'717'632'000'000}, 0.25));
    ASSERT_EQ(e.splits.size(), 1u);
    EXPECT_EQ(e.splits[0], std::make_pair(std::int64_t{1'717'977'600'000}, 2.0));
    EXPECT_TRUE(e.earnings.empty());
    EXPECT_TRUE(parse_yahoo_chart(nlohmann::json::parse("[1,2]")).splits.empty());
}

TEST(YahooSplits, RepairsDeclaredAndObservedJumpsOnly) {
    const std::int64_t h = 3'600'000, day = 86'400'000;
    const std::int64_t split_day = 1'717'977'600'000;  // 2024-06-10
    struct Case {
        const char* name;
        double close_before, open_after, ratio;
        std::optional<double> factor;  // applied to the first bar's prices
    } cases[] = {
        {"declared 2:1 with jump", 100, 50, 2, 0.5},
        {"declared 2:1 already adjusted", 50, 50, 2, std::nullopt},
        {"declared 2:1, data jumps 3.02", 151, 50, 2, 1.0 / 3},
        {"reverse split 1:2 priced up", 50, 100, 0.5, 2},
        {"small jump", 100, 90, 1.1, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<Bar> bars = {{split_day - day + 14 * h, 10, 11, 9, c.close_before, 100},
                                 {split_day + 14 * h, c.open_after, c.open_after, c.open_after, c.open_after, 100}};
        auto r = repair_split_jumps(bars, {{split_day, c.ratio}}, core::find_zone("America/New_York"));
        ASSERT_EQ(r.has_value(), c.factor.has_value()) << c.name;
        if (!r) continue;
        EXPECT_NEAR((*r)[0].close, c.close_before * *c.factor, 1e-9) << c.name;
        EXPECT_NEAR((*r)[0].volume, 100 / *c.factor, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ((*r)[1].close, c.open_after) << c.name;
    }
    std::vector<Bar> far = {{split_day - 20 * day, 1, 1, 1, 100, 1}, {split_day + 8 * day, 50, 50, 50, 50, 1}};
    EXPECT_FALSE(repair_split_jumps(far, {{split_day, 2.0}}, nullptr)) << "bar day more than 7 days after the split";
    // A split after the last bar has no bar to compare with. The bar just past the span
    // would make a 2:1 jump, so reading beyond the end shows as a repair.
    std::vector<Bar> wider = {{split_day - day + 14 * h, 10, 11, 9, 100, 100},
                              {split_day + 14 * h, 50, 50, 50, 50, 100}};
    EXPECT_FALSE(repair_split_jumps(std::span<const Bar>(wider).first(1), {{split_day, 2.0}},
                                    core::find_zone("America/New_York")))
        << "split after the last bar";
}

TEST(YahooRows, AColumnShorterThanTheTimesLeavesItsLastRowOut) {
    using nlohmann::json;
    struct Case {
        const char* column;
        std::size_t bars;
        double last_volume;
    } cases[] = {{"open", 1, 10}, {"high", 1, 10}, {"low", 1, 10}, {"close", 1, 10}, {"volume", 2, 0}};
    for (const auto& c : cases) {
        json reply =
            json::parse(R"({"chart":{"result":[{"meta":{},"timestamp":[1718026200,1718026260],"indicators":{"quote":[)"
                        R"({"open":[1,1],"high":[2,2],"low":[0.5,0.5],"close":[1.5,1.5],"volume":[10,10]}]}}]}})");
        // The removed value's bytes stay in the array's storage, so a read past the end finds a number.
        reply["chart"]["result"][0]["indicators"]["quote"][0][c.column].get_ref<json::array_t&>().pop_back();
        auto r = read_yahoo_chart(reply, "NASDAQ:AAPL", core::Timeframe{1, core::TimeUnit::Minute}, "1m", false);
        ASSERT_TRUE(r) << c.column;
        ASSERT_EQ(r->bars.size(), c.bars) << c.column;
        EXPECT_EQ(r->bars.back().volume, c.last_volume) << c.column;
    }
}

// ---- live polling -------------------------------------------------------------------------

class YahooStream : public ProviderTest {};

TEST_F(YahooStream, StoppedWithinThirtySecondsMakesNoRequest) {
    YahooSource src(agent());
    SinkLog log;
    log.max_items = 100;  // 25 s of idle ticks
    StreamSink sink = std::ref(log);
    EXPECT_TRUE(src.stream(symbol("NASDAQ:AAPL"), tf("1m"), sink));
    EXPECT_EQ(log.idles, 100);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(YahooStream, PollsEveryThirtySecondsFromTheCursor) {
    server.route("/v8/finance/chart/AAPL", fixture_reply("providers/yahoo/chart_1m.http"));
    clock.set_ms(1'718'026'500'000);
    YahooSource src(agent());
    SinkLog log;
    log.max_items = 120 + 1 + 120 + 1;  // two polls
    StreamSink sink = std::ref(log);
    EXPECT_TRUE(src.stream(symbol("NASDAQ:AAPL"), tf("1m"), sink));
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].query(), "interval=1m&range=5d&includePrePost=false&events=split");
    // The cursor starts two bars back: the bar at 13:33 and the folded quote come through, twice.
    ASSERT_EQ(log.bars.size(), 2u);
    EXPECT_EQ(log.bars[0].time, 1'718'026'380'000);
    EXPECT_EQ(log.bars[1].time, 1'718'026'380'000);
}

TEST_F(YahooStream, IndianIntradayAddsTheQuoteBar) {
    // 2024-06-10 10:00 IST; the quote is 5 minutes old, the last polled bar 2 minutes older.
    const std::int64_t now_s = 1'717'993'800, quote_s = now_s - 300, bar_s = quote_s - 120;
    clock.set_ms(now_s * 1000);
    auto reply = [&](double price, double volume) {
        nlohmann::json meta = {{"exchangeTimezoneName", "Asia/Kolkata"},
                               {"regularMarketPrice", price},
                               {"regularMarketTime", quote_s},
                               {"regularMarketVolume", volume},
                               {"dataGranularity", "1m"}};
        return Reply::json(chart_reply(meta, {bar_s}, {10}, {10}, {10}, {10}, {1}).dump());
    };
    server.enqueue(reply(3000, 1000));
    server.enqueue(reply(3010, 1500));
    YahooSource src(agent());
    SinkLog log;
    log.max_items = 120 + 1 + 120 + 1;
    StreamSink sink = std::ref(log);
    ASSERT_TRUE(src.stream(symbol("NSE:TCS", "Asia/Kolkata"), tf("1m"), sink));
    // The polled bar lies before the cursor; only the quote bars come through.
    ASSERT_EQ(log.bars.size(), 2u);
    EXPECT_TRUE(same_bar(log.bars[0], {quote_s * 1000, 3000, 3000, 3000, 3000, 0}));
    EXPECT_TRUE(same_bar(log.bars[1], {quote_s * 1000, 3000, 3010, 3000, 3010, 500}));
}

// Between two looks the stream offers its sink the wait: a sink that waits on
// its own stop takes it, and a stop during it ends the stream at once (the
// agent's clock never moves; a sleep not ended by the stop outlasts the test).
TEST_F(YahooStream, AStopEndsTheWaitBetweenLooksAtOnce) {
    const orv::test::StandingClock standing;
    HttpAgentConfig config = agent().config();
    config.clock = &standing;
    YahooSource src{HttpAgent(config)};
    std::stop_source stop;
    std::atomic<int> pauses{0};
    StreamSink sink = [&](StreamItem& item) {
        if (item.kind != StreamItem::Kind::Pause) return !stop.stop_requested();
        ++pauses;
        return wait_out_pause(item, stop.get_token());
    };
    auto streaming = std::async(std::launch::async, [&] { return src.stream(symbol("NASDAQ:AAPL"), tf("1m"), sink); });
    ASSERT_TRUE(orv::test::wait_until([&] { return standing.sleeps() >= 1; }));
    stop.request_stop();
    ASSERT_EQ(streaming.wait_for(orv::test::kHangDeadline), std::future_status::ready);
    EXPECT_TRUE(streaming.get());
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(YahooStream, AFailedPollEndsTheStream) {
    server.route("/v8/finance/chart/AAPL", fixture_reply("providers/yahoo/chart_no_result.http"));
    YahooSource src(agent());
    SinkLog log;
    StreamSink sink = std::ref(log);
    auto r = src.stream(symbol("NASDAQ:AAPL"), tf("1m"), sink);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Yahoo: No data found, symbol may be delisted");
}

}  // namespace
}  // namespace orv::data
