/*
 * Checks the watch list's quote loop, from resolving symbols over REST to sending quotes from a
 * scripted DXLink feed into a channel. The loop runs on a second thread where a test has to read
 * the channel or act while it works. Closing the gate stops it, while a failure, an empty list or
 * an expired futures contract ends a run without that. The connection count is shared with the
 * loop, so the tests can fill it beforehand and check that slots come back.
 */
#include "data/tastytrade/quotes.hpp"

#include "data/providers/crypto/crypto_common.hpp"
#include "data/tastytrade/lookups.hpp"

#include <gtest/gtest.h>

#include <future>

#include "tests/data/crypto_fixture.hpp"
#include "tests/data/dxlink_server.hpp"
#include "tests/support/standing_clock.hpp"

namespace orv::data::tastytrade {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Reply;

// The price is a json value so that a test can send a number or a string such as "NaN".
json trade(const std::string& sym, std::int64_t day, json price) {
    return {{"eventType", "Trade"}, {"eventSymbol", sym}, {"dayId", day}, {"price", price}};
}
json summary(const std::string& sym, std::int64_t day, json prev) {
    return {{"eventType", "Summary"}, {"eventSymbol", sym}, {"dayId", day}, {"prevDayClosePrice", prev}};
}
// Events go out as objects with named fields, matching the FULL format the loop asks for, so no
// field configuration has to precede them.
std::string feed(std::vector<json> events) {
    return json{{"type", "FEED_DATA"}, {"channel", 3}, {"data", events}}.dump();
}

class TastytradeQuotes : public test::CryptoExchange {
protected:
    void SetUp() override {
        CryptoExchange::SetUp();
        test::route_tastytrade_tokens(server);
        server.route("/instruments/equities/AAPL", Reply::json(R"({"data":{"streamer-symbol":"AAPL"}})"));
        // MSFT fails to resolve on purpose, so that a test can mix a broken row with working ones.
        server.route("/instruments/equities/MSFT", Reply::status_only(404));
        HttpAgentConfig a;
        a.request_timeout = 10s;  // far above a loopback answer on a loaded machine
        client = std::make_unique<TastytradeClient>(server.base_url(), "s", "r", HttpAgent(a), &clock);
        cfg.ws = config().ws;
        auto [t, r] = base::make_channel<WatchQuote>();
        tx = std::move(t);
        rx = std::move(r);
    }
    // Polls until n quotes have arrived or the deadline passes. It may return fewer than n, so
    // callers must check the size before indexing.
    std::vector<WatchQuote> take(std::size_t n) {
        std::vector<WatchQuote> out;
        const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
        while (out.size() < n && std::chrono::steady_clock::now() < until) {
            if (auto q = rx.try_recv()) out.push_back(*q);
            else std::this_thread::sleep_for(5ms);
        }
        return out;
    }

    std::unique_ptr<TastytradeClient> client;
    DxlinkConnectionCount count;
    QuotesLoopConfig cfg;
    std::shared_ptr<SessionGate> gate = std::make_shared<SessionGate>();
    QuoteSender tx;
    base::Receiver<WatchQuote> rx;
};

TEST_F(TastytradeQuotes, StreamsChangedQuotesAndMarksRowsThatFailToResolve) {
    test::DxlinkScript s;
    s.authorized_first = true;
    // The trade of day 20001 pairs with the summary of the same day, giving 190.5 against 188.25
    // and not 187. Its repeat and the NaN price send nothing. Day 20002 has no summary, so 191
    // goes out with a previous close of 0.
    s.after_subscription = {
        feed({summary("AAPL", 20000, 187), summary("AAPL", 20001, "188.25")}),
        feed({trade("AAPL", 20001, 190.5), trade("AAPL", 20001, 190.5), trade("AAPL", 20001, "NaN")}),
        feed({trade("AAPL", 20002, 191), trade("AAPL", 20001, 150)}),
    };
    test::DxlinkServer dx(s);
    server.on_websocket("/realtime", dx.handler());
    auto run = std::async(std::launch::async, [&] {
        return dxlink_quotes_loop(*client, count, {"TASTYTRADE:MSFT", "TASTYTRADE:AAPL", "NASDAQ:AAPL"}, gate, tx, cfg);
    });
    // Five is one error for MSFT plus two prices, 190.5 and 191, for each of the two AAPL rows.
    auto q = take(5);
    // The gate must be closed before get, which would otherwise wait on a loop that is still
    // streaming.
    gate->close();
    auto outcome = run.get();
    EXPECT_TRUE(outcome);
    EXPECT_EQ(count.open(), 0u);
    ASSERT_EQ(q.size(), 5u);
    EXPECT_EQ(q[0].symbol_id, "TASTYTRADE:MSFT");
    ASSERT_TRUE(q[0].error);
    EXPECT_EQ(*q[0].error, "tastytrade did not find the requested resource for equity lookup (HTTP 404).");
    // Both rows of the one streamer symbol get each quote; repeats send nothing.
    EXPECT_EQ(q[1].symbol_id, "TASTYTRADE:AAPL");
    EXPECT_EQ(q[2].symbol_id, "NASDAQ:AAPL");
    EXPECT_EQ(q[1].last, 190.5);
    EXPECT_EQ(q[1].prev_close, 188.25);
    EXPECT_EQ(q[3].last, 191);
    EXPECT_EQ(q[3].prev_close, 0);  // no Summary of the new day yet
    // The fourth message subscribes to AAPL once although two rows want it, and leaves out MSFT,
    // which never resolved.
    auto sent = dx.received();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[2]["acceptDataFormat"], "FULL");
    EXPECT_EQ(
        sent[3].dump(),
        R"({"add":[{"symbol":"AAPL","type":"Trade"},{"symbol":"AAPL","type":"Summary"}],"channel":3,"type":"FEED_SUBSCRIPTION"})");
}

TEST_F(TastytradeQuotes, LimitsRefusalsAndCompactConfig) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(count.try_take(4));
    auto full = dxlink_quotes_loop(*client, count, {"TASTYTRADE:AAPL"}, gate, tx, cfg);
    EXPECT_EQ(full.error(), FetchError::service_failed(std::string(kConnectionLimitText)));
    // Returns the four slots taken by this test, so that the later run can connect. The refused
    // loop kept none, as the final count of zero confirms.
    for (int i = 0; i < 4; ++i) count.give_back();

    EXPECT_TRUE(dxlink_quotes_loop(*client, count, {}, gate, tx, cfg));  // empty watch: success, no request

    test::DxlinkScript refusing;
    refusing.refuse_token = true;
    test::DxlinkServer dx(refusing);
    server.on_websocket("/realtime", dx.handler());
    // A refusal at the feed also drops the cached quote token, so the next run has to request
    // another, and the slot is returned even though the run failed.
    auto refused = dxlink_quotes_loop(*client, count, {"TASTYTRADE:AAPL"}, gate, tx, cfg);
    EXPECT_EQ(refused.error(), FetchError::failed(std::string(kRefusedText)));
    EXPECT_FALSE(client->quote);  // the refused token is forgotten
    EXPECT_EQ(count.open(), 0u);
}

// The feed's pause before it connects again ends the moment the watch stops:
// the pause's clock never moves, and a sleep not ended by the stop outlasts the test.
TEST_F(TastytradeQuotes, StoppingEndsThePauseBeforeReconnecting) {
    auto full = std::make_shared<DxlinkConnectionCount>();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(full->try_take(4));  // every run fails at once
    const orv::test::StandingClock standing;
    QuotesLoopConfig c = cfg;
    // Only the websocket settings get the standing clock; the client keeps the fixture's clock.
    c.ws.clock = &standing;
    auto shared = std::make_shared<TastytradeClient>(server.base_url(), "s", "r", HttpAgent(), &clock);
    auto run = std::async(std::launch::async,
                          [&] { tastytrade_watchlist_thread({"TASTYTRADE:AAPL"}, gate, tx, shared, full, c); });
    // The gate may close only once the pause has begun. Closing it earlier could end the thread
    // before it ever sleeps, and the test would prove nothing about the pause.
    ASSERT_TRUE(orv::test::wait_until([&] { return standing.sleeps() >= 1; }));
    gate->close();
    EXPECT_EQ(run.wait_for(orv::test::kHangDeadline), std::future_status::ready);
}

TEST_F(TastytradeQuotes, AFuturesRowIsResolvedAgainAfterItsContractExpires) {
    clock.set_ms(1'764'590'400'000);  // 2025-12-01 12:00 UTC
    json item = {{"product-code", "ES"},     {"active", true},
                 {"active-month", true},     {"is-tradeable", true},
                 {"is-closing-only", false}, {"expiration-date", "2025-12-02"},
                 {"symbol", "/ESZ5"},        {"streamer-symbol", "/ESZ25:XCME"}};
    // The contract expires on 2025-12-02, a day after the clock's date, so it still qualifies when
    // the row is first resolved.
    server.route("/instruments/futures", Reply::json(json{{"data", {{"items", {item}}}}}.dump()));
    test::DxlinkScript s;
    s.authorized_first = true;
    s.after_subscription = {feed({trade("/ESZ25:XCME", 20001, 6000)})};
    test::DxlinkServer dx(s);
    server.on_websocket("/realtime", dx.handler());
    auto run = std::async(std::launch::async,
                          [&] { return dxlink_quotes_loop(*client, count, {"TASTYTRADE:/ES"}, gate, tx, cfg); });
    // Waiting for a quote makes sure the row is resolved and streaming before the date changes.
    auto q = take(1);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].last, 6000);
    // New York reaches the expiration date. Only the calendar moves: moving the
    // steady clock a day too would make the feed's silence check end the run
    // as a failure whenever it looks before the date check does.
    clock.set_ms(clock.now_ms() + std::chrono::milliseconds(std::chrono::hours(24)).count());
    ASSERT_EQ(run.wait_for(orv::test::kHangDeadline),
              std::future_status::ready);  // the run ends by itself so the next one re-resolves
    EXPECT_TRUE(run.get());
    // An open gate shows that the loop ended because of the date and not because the watch was
    // stopped, and it reports success, not an error.
    EXPECT_TRUE(gate->open());
}

}  // namespace
}  // namespace orv::data::tastytrade
