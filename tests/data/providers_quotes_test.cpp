/*
 * Checks how Yahoo quotes are polled, using scripted chart replies and, in most tests, a clock
 * moved by hand. The tests build up in layers: which symbols are due, how one chart reply becomes
 * a price and a previous close, what a whole cycle sends, and how the loop hands quotes to a
 * callback. A cycle works on a QuotePollState, which carries the watched symbols, expressions and
 * timings from one call to the next, so repeated calls on the same state are what show the
 * throttling.
 */
#include "data/credentials.hpp"
#include "data/quote_poller.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include "tests/data/provider_fixture.hpp"

namespace orv::data {
namespace {

using test::Reply;

// Builds a chart reply with one result holding one block of daily bars. Timestamps are in seconds,
// and each close also serves as open, high, low and volume, so only the closes matter to a test.
// The two lists need equal lengths; both empty means a reply without bars. meta is taken by value,
// so adding the granularity leaves the caller's object alone.
nlohmann::json daily_reply(nlohmann::json meta, std::vector<std::int64_t> ts, std::vector<double> closes) {
    meta["dataGranularity"] = "1d";
    nlohmann::json q = {{"open", closes}, {"high", closes}, {"low", closes}, {"close", closes}, {"volume", closes}};
    return {{"chart", {{"result", {{{"meta", meta}, {"timestamp", ts}, {"indicators", {{"quote", {q}}}}}}}}}};
}

class QuotePolling : public ProviderTest {
protected:
    // Empty credentials are stored before each test, so that accounts saved by another test cannot
    // influence this one.
    void SetUp() override {
        ProviderTest::SetUp();
        store_credentials({});
    }
};

// A symbol comes due again after 30 seconds while its market is open and after 300 seconds while
// it is closed, with the limit itself counting as due: 29,999 ms is too early, 30,000 ms is not.
// The times are in milliseconds.
TEST_F(QuotePolling, DueRuleFollowsTheMarket) {
    const std::int64_t open_us = 1'718'028'000'000;   // Monday 10:00 New York
    const std::int64_t saturday = 1'717'848'000'000;  // Saturday noon UTC
    core::Symbol aapl = symbol("NASDAQ:AAPL");
    struct Case {
        std::int64_t now;
        std::int64_t age;
        bool due;
    } cases[] = {{open_us, 29'999, false},
                 {open_us, 30'000, true},
                 {saturday, 30'000, false},
                 {saturday, 299'999, false},
                 {saturday, 300'000, true}};
    for (const auto& c : cases) {
        // The map holds the time of the last fetch under the full symbol id, so now minus age
        // gives an entry of exactly that age.
        std::map<std::string, std::int64_t, std::less<>> last{{"NASDAQ:AAPL", c.now - c.age}};
        auto due = due_yahoo_symbols({aapl}, last, c.now);
        EXPECT_EQ(due.size(), c.due ? 1u : 0u) << c.now << " " << c.age;
    }
    EXPECT_EQ(due_yahoo_symbols({aapl}, {}, open_us).size(), 1u) << "never fetched: due";
    EXPECT_TRUE(due_yahoo_symbols({symbol("OANDA:EURUSD")}, {}, open_us).empty()) << "not Yahoo-routed";
}

// Each pair is the price and the previous close. With a market time on Monday, the previous close
// is Friday's 10, not Monday's own bar of 11. Without a market price the last bar serves as price,
// and without bars chartPreviousClose steps in. For Indian symbols price minus fulldayChange comes
// first: 105 - 5 = 100. If that is not positive, as with 105 - 105 = 0, the bars decide and give
// 90.
TEST_F(QuotePolling, ChartQuoteFindsThePreviousClose) {
    // These are in seconds, as Yahoo sends them, unlike the millisecond clock values in the other
    // tests.
    const std::int64_t d1 = 1'717'767'000, d2 = 1'718'026'200;  // Friday and Monday sessions
    struct Case {
        const char* name;
        const char* id;
        nlohmann::json reply;
        std::optional<std::pair<double, double>> quote;
    } cases[] = {
        {"price and time", "NYSE:XYZ",
         daily_reply(
             {{"exchangeTimezoneName", "America/New_York"}, {"regularMarketPrice", 12.0}, {"regularMarketTime", d2}},
             {d1, d2}, {10, 11}),
         std::pair{12.0, 10.0}},
        {"bars only", "NYSE:XYZ", daily_reply({{"exchangeTimezoneName", "America/New_York"}}, {d1, d2}, {10, 11}),
         std::pair{11.0, 10.0}},
        {"nothing", "NYSE:XYZ", daily_reply({{"exchangeTimezoneName", "America/New_York"}}, {}, {}), std::nullopt},
        {"chart previous close", "NYSE:XYZ",
         daily_reply({{"regularMarketPrice", 5.0}, {"chartPreviousClose", 4.0}}, {}, {}), std::pair{5.0, 4.0}},
        {"India shortcut", "NSE:TCS",
         daily_reply({{"regularMarketPrice", 105.0}, {"fulldayChange", 5.0}, {"regularMarketTime", d2}}, {d1, d2},
                     {90, 95}),
         std::pair{105.0, 100.0}},
        {"India shortcut not positive", "NSE:TCS",
         daily_reply({{"regularMarketPrice", 105.0}, {"fulldayChange", 105.0}, {"regularMarketTime", d2}}, {d1, d2},
                     {90, 95}),
         std::pair{105.0, 90.0}},
    };
    for (auto& c : cases) {
        server.route(std::string("/v8/finance/chart/") + (c.id[0] == 'N' && c.id[1] == 'S' ? "TCS.NS" : "XYZ"),
                     Reply::json(c.reply.dump()));
        EXPECT_EQ(yahoo_chart_quote(agent(), symbol(c.id)), c.quote) << c.name;
    }
    EXPECT_EQ(server.requests().at(0).query(), "interval=1d&range=5d&includePrePost=false&events=split");
}

// The members are quoted first and the expression after them from their results: 12 / 4 = 3. ABC's
// previous close is 0, so the expression's previous close is set to 0 instead of dividing 10 by 0.
TEST_F(QuotePolling, CycleQuotesYahooSymbolsOncePerSecondAndTheirExpressions) {
    server.route(
        "/v8/finance/chart/XYZ",
        Reply::json(daily_reply({{"regularMarketPrice", 12.0}}, {1'717'767'000, 1'718'026'200}, {10, 11}).dump()));
    server.route(
        "/v8/finance/chart/ABC",
        Reply::json(daily_reply({{"regularMarketPrice", 4.0}}, {1'717'767'000, 1'718'026'200}, {0, 2}).dump()));
    auto [etx, erx] = base::make_channel<HubEvent>();
    QuotePollState st(agent());
    st.clock = &clock;
    st.sink.events = HubEventSink{etx, nullptr, nullptr};
    st.watched = {symbol("NYSE:XYZ"), symbol("NYSE:ABC")};
    auto parsed = parse_expression("NYSE:XYZ/NYSE:ABC");
    ASSERT_TRUE(parsed);
    // Copied before the parsed expression is moved into the list below; taking it afterwards would
    // read a moved-from object.
    std::vector<std::string> members = parsed->symbols;
    st.sink.expressions.push_back({"NYSE:XYZ/NYSE:ABC", std::move(*parsed), std::move(members)});
    st.last_stream_cycle = clock.mono();  // no snapshot stage here
    yahoo_quote_poller(st);
    // The clock has not moved since the first call, so this one must send no request and no
    // further quote.
    yahoo_quote_poller(st);
    auto quotes = events_of<ev::Quote>(drain_hub_events(erx));
    ASSERT_EQ(quotes.size(), 3u);
    EXPECT_EQ(quotes[0].symbol_id, "NYSE:XYZ");
    EXPECT_EQ(quotes[2].symbol_id, "NYSE:XYZ/NYSE:ABC");
    EXPECT_DOUBLE_EQ(quotes[2].last, 3.0);
    EXPECT_DOUBLE_EQ(quotes[2].prev_close, 0.0) << "a member with previous close 0 gives 0";
    EXPECT_EQ(server.request_count(), 2u) << "the second cycle came within the second";
}

// Outside extended hours every read of a U.S. share clears its extended
// quote; the clear is sent once, not at every read (each wakes the window),
// whether the reads are answered or not.
TEST_F(QuotePolling, AnExtendedQuoteIsClearedOnceNotAtEveryRead) {
    const std::int64_t open_us = 1'718'028'000'000;  // Monday 10:00 New York: regular hours
    for (const bool answered : {true, false}) {
        // The second ticker has no scripted reply, so its reads go unanswered. Each pass also gets
        // a fresh state, so the record of what was already cleared starts anew.
        const std::string ticker = answered ? "XYZ" : "QRS";
        if (answered)
            server.route(
                "/v8/finance/chart/" + ticker,
                Reply::json(
                    daily_reply({{"regularMarketPrice", 12.0}}, {1'717'767'000, 1'718'026'200}, {10, 11}).dump()));
        clock.set_ms(open_us);
        auto [etx, erx] = base::make_channel<HubEvent>();
        QuotePollState st(agent());
        st.clock = &clock;
        st.sink.events = HubEventSink{etx, nullptr, nullptr};
        core::Symbol share = symbol("NYSE:" + ticker);
        share.kind = core::AssetClass::Stock;
        st.watched = {share};
        const std::size_t asked = count("/v8/finance/chart/" + ticker);
        // Steps of 31 seconds pass the 30-second limit of an open market, so each of the three
        // calls really reads. The stream time is renewed in the loop because the clock moves on.
        for (int read = 0; read < 3; ++read) {
            st.last_stream_cycle = clock.mono();  // no snapshot stage here
            yahoo_quote_poller(st);
            clock.advance(std::chrono::seconds(31));
        }
        EXPECT_EQ(count("/v8/finance/chart/" + ticker) - asked, 3u) << "each read came due";
        const auto cleared = events_of<ev::ExtendedQuote>(drain_hub_events(erx));
        ASSERT_EQ(cleared.size(), 1u) << (answered ? "answered" : "unanswered");
        EXPECT_EQ(cleared[0].symbol_id, share.id);
        EXPECT_EQ(cleared[0].phase, core::ExtendedPhase::Outside);
    }
}

// The loop runs on this thread and returns only after a stop, so the callback has to request it.
// One stop after the first quote also limits the result to a single entry.
TEST_F(QuotePolling, PollLoopForwardsQuotesToTheWatch) {
    server.route(
        "/v8/finance/chart/XYZ",
        Reply::json(daily_reply({{"regularMarketPrice", 12.0}}, {1'717'767'000, 1'718'026'200}, {10, 11}).dump()));
    auto [etx, erx] = base::make_channel<HubEvent>();
    std::vector<std::pair<std::string, double>> got;
    std::stop_source stop;
    yahoo_poll_loop(
        {symbol("NYSE:XYZ")}, HubEventSink{etx, nullptr, nullptr},
        [&](const std::string& id, double last, double) {
            got.emplace_back(id, last);
            stop.request_stop();  // the loop ends without its pause
        },
        stop.get_token());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_pair(std::string("NYSE:XYZ"), 12.0));
    EXPECT_TRUE(events_of<ev::Quote>(drain_hub_events(erx)).empty()) << "the watch sends the quotes itself";
}

}  // namespace
}  // namespace orv::data
