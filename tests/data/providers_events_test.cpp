/*
 * Drives the earnings and fundamentals code against a scripted local server and checks both the
 * rows that come back and the requests that went out. Earnings tests call fetch_chart_events,
 * which asks Yahoo's visualization and quoteSummary pages and then Nasdaq, and merges the answers
 * by report date. Fundamentals tests go from the pure readers up to answer_fundamentals and the
 * queued job. The Yahoo calls share one stored session, a cookie plus a crumb, which lives outside
 * the fixture and so has to be cleared between tests. Tests without the fixture work on JSON or
 * demo data alone.
 */
#include "data/hub_messages.hpp"
#include "data/providers/chart_events.hpp"
#include "data/providers/fundamentals.hpp"
#include "data/providers/yahoo/session.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <cmath>

#include "core/markets.hpp"
#include "tests/data/provider_fixture.hpp"

namespace orv::data {
namespace {

using test::fixture_reply;
using test::Reply;

// Used both to script replies and to count requests, so a test can show that a step was skipped.
constexpr const char* kVis = "/v1/finance/visualization";
constexpr const char* kCrumb = "/v1/test/getcrumb";

// The Yahoo session pages, and a clean session store around each test.
class YahooDataTest : public ProviderTest {
protected:
    // The base set-up comes first and is undone last. The session store is reached through free
    // functions, so a session left by one test would otherwise let the next one skip the cookie
    // and crumb pages.
    void SetUp() override {
        ProviderTest::SetUp();
        yahoo_session_clear();
        server.route("/", fixture_reply("providers/yahoo/cookie_page.http"));
        // The line break is deliberate: the tests expect "crumb-1" in queries and in the store, so
        // the reader has to trim the reply before keeping it.
        server.route(kCrumb, Reply::text("crumb-1\n"));
    }
    void TearDown() override {
        yahoo_session_clear();
        ProviderTest::TearDown();
    }
};

// ---- earnings ---------------------------------------------------------------------------

class ChartEarnings : public YahooDataTest {};

// Four past reports and one upcoming report come out as five rows in ascending date order, each
// stamped with midnight UTC of its day. For example, 1,722,470,400,000 is 2024-08-01.
TEST_F(ChartEarnings, MergesTheThreeSourcesPerReport) {
    server.route(kVis, fixture_reply("providers/yahoo/visualization.http"));
    server.route("/v10/finance/quoteSummary/XYZ", fixture_reply("providers/yahoo/quote_summary_calendar.http"));
    server.route("/api/company/XYZ/earnings-surprise", fixture_reply("providers/nasdaq/earnings_surprise.http"));
    auto rows = fetch_chart_events(agent(), symbol("NYSE:XYZ"));
    ASSERT_TRUE(rows) << rows.error().text;
    ASSERT_EQ(rows->size(), 5u);
    const std::int64_t dates[] = {1'691'020'800'000, 1'698'883'200'000, 1'706'745'600'000, 1'714'608'000'000,
                                  1'722'470'400'000};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ((*rows)[i].date, dates[i]) << i;
    // For this row the surprise equals the difference over the estimate in percent: (1.26 - 1.19)
    // / 1.19 * 100 is about 5.88. A rounded figure would fail the 1e-9 tolerance.
    EXPECT_NEAR(*(*rows)[0].surprise, (1.26 - 1.19) / 1.19 * 100, 1e-9);
    EXPECT_DOUBLE_EQ(*(*rows)[2].actual, 2.18);
    EXPECT_DOUBLE_EQ(*(*rows)[2].surprise, 3.81);
    // The upcoming report has an estimate but no actual yet, so the field must be empty, not zero.
    EXPECT_FALSE((*rows)[4].actual);
    EXPECT_DOUBLE_EQ(*(*rows)[4].estimate, 1.34);

    // The session was started once and shared; the crumb and cookie went out.
    EXPECT_EQ(count(kCrumb), 1u);
    for (const auto& r : server.requests()) {
        if (r.path() == kVis) {
            EXPECT_EQ(r.method, "POST");
            // Both cookies from the start page are sent back in one header, joined with "; ". The
            // crumb travels in the query instead, and Yahoo gets the ticker without its exchange
            // prefix.
            EXPECT_EQ(r.header("Cookie"), "A3=d=AQABBK&S=AQAAAP; B=xyz");
            EXPECT_EQ(r.query(), "crumb=crumb-1&lang=en-US&region=US");
            auto body = nlohmann::json::parse(r.body);
            EXPECT_EQ(body["query"]["operands"][1], "XYZ");
        }
        if (r.path() == "/api/company/XYZ/earnings-surprise") {
            EXPECT_EQ(r.header("Accept"), "application/json");
        }
    }
    // The session must also be in the store after the fetch, because later calls take it from
    // there.
    ASSERT_TRUE(yahoo_session_load());
    EXPECT_EQ(yahoo_session_load()->crumb, "crumb-1");
}

// An error is reported only when nothing was found and the Nasdaq step itself failed. For an
// Indian symbol that step succeeds with no rows and sends no request, so even a broken or limiting
// Yahoo yields an empty list. For a U.S. symbol the Nasdaq failure supplies the text, for example
// status 503 or a body that is not JSON.
TEST_F(ChartEarnings, OneFailingSourceNeverStopsTheOthers) {
    struct Case {
        const char* name;
        const char* id;
        Reply yahoo;
        Reply nasdaq;
        std::optional<std::string> error;  // none: an (empty) list
    } cases[] = {
        {"Indian symbol, Yahoo broken", "NSE:TCS", Reply::text("oops", 500), Reply::status_only(500), std::nullopt},
        {"U.S. symbol, all broken", "NASDAQ:XYZ", Reply::text("oops", 500), Reply::status_only(503),
         "Nasdaq answered with an error (503)."},
        {"Nasdaq not JSON", "NASDAQ:XYZ", Reply::text("oops", 500), Reply::text("<html>"), "Nasdaq sent no earnings."},
        {"Yahoo limiting", "NSE:TCS", Reply::status_only(429), Reply::status_only(500), std::nullopt},
    };
    for (auto& c : cases) {
        server.clear_requests();
        server.route(kVis, c.yahoo);
        // Yahoo's path needs its own form of the ticker: NSE:TCS becomes TCS.NS, while NASDAQ:XYZ
        // stays XYZ. Testing the first two letters is enough to tell NSE from NASDAQ.
        server.route(std::string("/v10/finance/quoteSummary/") + (c.id[0] == 'N' && c.id[1] == 'S' ? "TCS.NS" : "XYZ"),
                     c.yahoo);
        server.route("/api/company/XYZ/earnings-surprise", c.nasdaq);
        auto rows = fetch_chart_events(agent(), symbol(c.id));
        ASSERT_EQ(rows.has_value(), !c.error.has_value()) << c.name;
        if (c.error) {
            EXPECT_EQ(rows.error().text, *c.error) << c.name;
        } else {
            EXPECT_TRUE(rows->empty()) << c.name;
        }
        // The second letter is S only for the NSE cases, which must never reach Nasdaq.
        if (c.id[1] == 'S') {
            EXPECT_EQ(count("/api/company/TCS/earnings-surprise"), 0u) << c.name;
        }
    }
}

// Starts from a stored session that the server refuses. The visualization call gets 401, renews
// the session and succeeds on its second try. The quoteSummary call gets 401 both times and gives
// up after two, leaving the four visualization rows standing.
TEST_F(ChartEarnings, ARefusedSessionIsRenewedOnce) {
    yahoo_session_store({"old=1", "stale"});
    // Enqueued replies are used up in order, so the 401 answers the first call and the fixture the
    // second. A routed reply, as for quoteSummary below, answers every time.
    server.enqueue(kVis, Reply::status_only(401));
    server.enqueue(kVis, fixture_reply("providers/yahoo/visualization.http"));
    server.route("/v10/finance/quoteSummary/XYZ", Reply::status_only(401));
    server.route("/api/company/XYZ/earnings-surprise", Reply::json("{}"));
    auto rows = fetch_chart_events(agent(), symbol("NYSE:XYZ"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 4u);
    EXPECT_EQ(count(kVis), 2u);
    EXPECT_EQ(count("/v10/finance/quoteSummary/XYZ"), 2u) << "a second 401 is read, not retried";
    EXPECT_EQ(yahoo_session_load()->crumb, "crumb-1");
    // The first request must carry the old cookie, which shows that a stored session is tried
    // before a new one is fetched.
    EXPECT_EQ(server.requests()[0].header("Cookie"), "old=1");
}

TEST_F(ChartEarnings, NoSessionEndsTheYahooSteps) {
    // Replaces the cookie page from SetUp. Without a cookie there is no session, so the
    // visualization page must not be asked at all.
    server.route("/", Reply::text("no cookies"));
    auto rows = fetch_chart_events(agent(), symbol("NSE:TCS"));
    ASSERT_TRUE(rows);  // the Nasdaq step of a non-U.S. symbol is an empty success
    EXPECT_TRUE(rows->empty());
    EXPECT_EQ(count(kVis), 0u);
}

// The upcoming row stays for a full day after its midnight, with the end included: at day +
// 86,400,000 ms it is still listed, one millisecond later it is gone. The symbol is given the UTC
// zone so that its day starts exactly at that constant.
TEST_F(ChartEarnings, TheUpcomingReportCountsUntilItsDayHasPassed) {
    const std::int64_t day = 1'722'470'400'000;  // 2024-08-01, 00:00 UTC
    struct Case {
        std::int64_t now;
        bool row;
    } cases[] = {{day + 86'400'000, true}, {day + 86'400'001, false}, {day - 1, true}};
    // An empty object yields no past reports, so the row count depends on the calendar row alone.
    server.route(kVis, Reply::json("{}"));
    server.route("/v10/finance/quoteSummary/TCS.NS", fixture_reply("providers/yahoo/quote_summary_calendar.http"));
    for (const auto& c : cases) {
        clock.set_ms(c.now);
        auto rows = fetch_chart_events(agent(), symbol("NSE:TCS", "UTC"));
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->size(), c.row ? 1u : 0u) << c.now;
    }
}

// A row without a valid date is dropped, while a row with an unreadable number is kept without
// that number. The date must be month/day/year text with nothing after it and must exist:
// 2/29/2024 passes, but 2/30, month 13, a trailing space and an integer all fail. The result is
// midnight UTC although a New York zone is passed.
TEST(EarningsRows, NasdaqDatesAndNumbers) {
    struct Case {
        nlohmann::json row;
        std::optional<std::int64_t> date;
        std::optional<double> actual;
    } cases[] = {
        {{{"dateReported", "2/29/2024"}, {"eps", "1.25"}}, 1'709'164'800'000, 1.25},
        {{{"dateReported", "2/30/2024"}, {"eps", 1}}, std::nullopt, std::nullopt},
        {{{"dateReported", "13/1/2024"}, {"eps", 1}}, std::nullopt, std::nullopt},
        {{{"dateReported", "2/29/2024"}, {"eps", "N/A"}}, 1'709'164'800'000, std::nullopt},
        {{{"dateReported", "2/29/2024 "}, {"eps", 1}}, std::nullopt, std::nullopt},
        {{{"dateReported", 20240229}, {"eps", 1}}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto rows = parse_nasdaq_earnings(nlohmann::json::array({c.row}), core::find_zone("America/New_York"));
        ASSERT_EQ(rows.size(), c.date ? 1u : 0u) << c.row.dump();
        if (!c.date) continue;
        EXPECT_EQ(rows[0].date, *c.date);
        EXPECT_EQ(rows[0].actual, c.actual) << c.row.dump();
    }
    // Unlike the Nasdaq reader, which takes the text "1.25" as a number, this one accepts only
    // JSON numbers. The four rows differ in one point each: type 1 as a number, type "1" as text,
    // a bad time, and an estimate sent as text. The second and fourth survive, so vis[1] is the
    // fourth.
    auto vis = parse_visualization_rows(nlohmann::json::parse(R"([["A","2024-02-29T12:00:00Z",1,2,3,1],
        ["A","2024-02-29T12:00:00Z",1,2,3,"1"], ["A","not a time",1,2,3], ["A","2024-02-29T12:00:00Z","1",2]])"),
                                        nullptr);
    ASSERT_EQ(vis.size(), 2u) << "a non-text type is accepted, type 1 and a bad time are skipped";
    EXPECT_FALSE(vis[1].estimate) << "a number sent as text is not a number here";
}

// ---- fundamentals -------------------------------------------------------------------------

TEST(Fundamentals, ReadsTheQuoteSummary) {
    // The fixture states its accounts in another currency than the INR price, so amounts are
    // converted: the reported EBITDA of 1,000,000,000 becomes 80,000,000,000. The reported ratio
    // of 7.5 no longer fits, and EV/EBITDA is worked out again as 1,100 / 80 = 13.75 (both in
    // billions).
    auto reply = nlohmann::json::parse(fixture_reply("providers/yahoo/quote_summary_full.http").body);
    auto f = read_quote_summary(reply);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->currency, "INR");
    EXPECT_DOUBLE_EQ(f->net_income, 40'000'000'000.0);
    EXPECT_DOUBLE_EQ(f->ebitda, 80'000'000'000.0);
    EXPECT_DOUBLE_EQ(f->revenue, 320'000'000'000.0);
    EXPECT_DOUBLE_EQ(f->ev_to_ebitda, 1'100'000'000'000.0 / 80'000'000'000.0);
    EXPECT_DOUBLE_EQ(f->float_shares, 3'000'000'000.0);
    EXPECT_DOUBLE_EQ(f->gross_margin, 0.4);

    // With both currencies equal nothing is converted, and the reported figures come through as
    // they are.
    reply["quoteSummary"]["result"][0]["financialData"]["financialCurrency"] = "INR";
    f = read_quote_summary(reply);
    EXPECT_DOUBLE_EQ(f->ev_to_ebitda, 7.5) << "same currency: the reported ratio";
    EXPECT_DOUBLE_EQ(f->ebitda, 1'000'000'000.0);

    reply["quoteSummary"]["result"][0]["financialData"]["financialCurrency"] = "USD";
    // With a net income of -5 the converted figures cannot be had, so they become NaN instead of
    // staying in the wrong currency. The market cap needs no conversion and survives.
    reply["quoteSummary"]["result"][0]["defaultKeyStatistics"]["netIncomeToCommon"]["raw"] = -5;
    f = read_quote_summary(reply);
    EXPECT_TRUE(std::isnan(f->ebitda) && std::isnan(f->ev_to_ebitda) && std::isnan(f->net_income));
    EXPECT_DOUBLE_EQ(f->market_cap, 1'000'000'000'000.0);
}

// Yahoo's own description is used only when it sits under quoteSummary; an empty result or an
// error elsewhere gives the general text. A result entry that is not an object still counts as a
// record, with an empty currency and NaN numbers, so callers must test each number with isnan.
TEST(Fundamentals, FailuresAndNumberForms) {
    struct Case {
        const char* reply;
        const char* failure;  // null: a record
    } cases[] = {
        {R"({"quoteSummary":{"result":null,"error":{"description":"Quote not found"}}})", "Quote not found"},
        {R"({"quoteSummary":{"result":[],"error":null}})", "No fundamentals for this symbol."},
        {R"({"finance":{"error":{"description":"x"}}})", "No fundamentals for this symbol."},
        {R"({"quoteSummary":{"result":["text"]}})", nullptr},
    };
    for (const auto& c : cases) {
        auto f = read_quote_summary(nlohmann::json::parse(c.reply));
        ASSERT_EQ(f.has_value(), c.failure == nullptr) << c.reply;
        if (c.failure) {
            EXPECT_EQ(f.error(), c.failure);
        } else {
            EXPECT_TRUE(f->currency.empty() && std::isnan(f->market_cap) && std::isnan(f->shares));
        }
    }
    // A number may come plain or wrapped in an object with "raw". The formatted text is never
    // parsed, so "fmt" alone or a quoted "3" gives NaN.
    EXPECT_EQ(raw_number(nlohmann::json::parse(R"({"raw":3,"fmt":"3"})")), 3);
    EXPECT_EQ(raw_number(nlohmann::json(7)), 7);
    EXPECT_TRUE(std::isnan(raw_number(nlohmann::json::parse(R"({"fmt":"3"})"))));
    EXPECT_TRUE(std::isnan(raw_number(nlohmann::json("3"))));

    // No share count is sent, so it is derived as market cap over price: 1,000,000,000,000 / 200 =
    // 5,000,000,000. The float of 5,000,500,000 is exactly 0.01 % above that and is kept.
    auto shares = read_quote_summary(nlohmann::json::parse(
        R"({"quoteSummary":{"result":[{"price":{"marketCap":1000000000000,"regularMarketPrice":200},
            "defaultKeyStatistics":{"floatShares":5000500000}}]}})"));
    EXPECT_DOUBLE_EQ(shares->shares, 5'000'000'000.0);
    EXPECT_DOUBLE_EQ(shares->float_shares, 5'000'500'000.0) << "the float may exceed the shares by 0.01 %";
}

// Fixed expected values show that the same symbol gives the same record on each run. Any change to
// how the figures are derived breaks this test. Market cap must equal net income times trailing
// P/E, so the demo figures agree with each other.
TEST(Fundamentals, DemoRecordIsMadeFromTheSymbolAlone) {
    auto f = demo_fundamentals("NASDAQ:AAPL", "USD");
    EXPECT_NEAR(f.shares, 2'153'600'000.0, 1e-3);
    EXPECT_NEAR(f.revenue, 539'960'000'000.0, 1e-1);
    EXPECT_NEAR(f.gross_margin, 0.2944, 1e-12);
    EXPECT_NEAR(f.trailing_pe, 13.6695, 1e-12);
    EXPECT_NEAR(f.float_shares, 1'561'295'392.0, 1e-3);
    EXPECT_NEAR(f.revenue_growth, -0.0149, 1e-12);
    EXPECT_NEAR(f.market_cap, f.net_income * f.trailing_pe, 1e-3);
    EXPECT_EQ(f.currency, "USD");
}

class FundamentalsFetch : public YahooDataTest {};

// Every Yahoo call that needs the session asks through one function: these
// are the answers its three earlier copies gave differently (a second refusal
// read as a reply, or its JSON body handed back).
TEST_F(YahooDataTest, ASessionRequestRenewsOnceAndNeverReadsASecondRefusal) {
    // The session is renewed after a 401 or 403, and only once. A 429 ends the request at once,
    // even on the second send. Other statuses, such as 404 or 502, are handed back for the caller
    // to judge.
    struct Case {
        const char* name;
        std::vector<std::uint16_t> statuses;
        std::optional<std::uint16_t> reply;  // the status handed back, else the failure below
        const char* failure;
        std::size_t sends;
    } cases[] = {
        {"ok", {200}, 200, nullptr, 1},
        {"refused, then ok", {401, 200}, 200, nullptr, 2},
        {"forbidden, then not found", {403, 404}, 404, nullptr, 2},
        {"refused twice", {401, 401}, std::nullopt, "Yahoo answered with an error (401).", 2},
        {"refused, then forbidden", {401, 403}, std::nullopt, "Yahoo answered with an error (403).", 2},
        {"limited", {429}, std::nullopt, "Yahoo is limiting requests; try again in a minute.", 1},
        {"refused, then limited", {401, 429}, std::nullopt, "Yahoo is limiting requests; try again in a minute.", 2},
        {"bad gateway", {502}, 502, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t sends = 0;
        // Stands in for the real request, one status per call. A send beyond the list makes at()
        // throw, so an extra retry fails the test. The body is valid JSON in each case, so the
        // outcome has to come from the status.
        auto got = yahoo_session_request(agent(), [&](const YahooSession&) -> Fetched<CookieReply> {
            CookieReply r;
            r.status = c.statuses.at(sends++);
            r.body = R"({"finance":{"error":"refused"}})";
            return r;
        });
        EXPECT_EQ(sends, c.sends);
        if (c.reply) {
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ(got->status, *c.reply);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().text, c.failure);
        }
    }
    std::size_t sends = 0;
    // A transport failure is not a refusal: it is passed on unchanged, with no renewal and no
    // second send.
    auto unreachable = yahoo_session_request(agent(), [&](const YahooSession&) -> Fetched<CookieReply> {
        ++sends;
        return std::unexpected(FetchError::unreachable());
    });
    EXPECT_EQ(sends, 1u);
    EXPECT_EQ(unreachable.error(), FetchError::unreachable());
}

// Here a 502 becomes an error text, whereas the session function only hands it back. A 404 with a
// JSON body is still read, so the user sees Yahoo's "Quote not found" and not a status number.
TEST_F(FundamentalsFetch, AnswersEachStatusInTheUsersWords) {
    const std::string path = "/v10/finance/quoteSummary/AAPL";
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        const char* failure;
        std::size_t gets;
    } cases[] = {
        {"ok", {fixture_reply("providers/yahoo/quote_summary_full.http")}, nullptr, 1},
        {"refused twice, JSON",
         {Reply::status_only(401), Reply::json("{}", 401)},
         "Yahoo answered with an error (401).",
         2},
        {"refused twice, not JSON",
         {Reply::status_only(401), Reply::status_only(401)},
         "Yahoo answered with an error (401).",
         2},
        {"limited", {Reply::status_only(429)}, "Yahoo is limiting requests; try again in a minute.", 1},
        {"bad gateway", {Reply::text("", 502)}, "Yahoo answered with an error (502).", 1},
        {"not found",
         {Reply::json(R"({"quoteSummary":{"result":null,"error":{"description":"Quote not found"}}})", 404)},
         "Quote not found",
         1},
    };
    for (auto& c : cases) {
        server.clear_requests();
        // Each case expects as many gets as it queues replies, so none is left over to answer the
        // next case. The log is cleared first so that the count covers this case alone.
        for (auto& r : c.replies) server.enqueue(path, r);
        auto f = answer_fundamentals(agent(), symbol("NASDAQ:AAPL"), false);
        ASSERT_EQ(f.has_value(), c.failure == nullptr) << c.name;
        if (c.failure) {
            EXPECT_EQ(f.error(), c.failure) << c.name;
        }
        EXPECT_EQ(count(path), c.gets) << c.name;
        for (const auto& r : server.requests()) {
            if (r.path() == path) {
                EXPECT_EQ(r.query(), "modules=price,summaryDetail,defaultKeyStatistics,financialData&crumb=crumb-1");
            }
        }
    }
}

// The last argument switches demo mode on. Without it a forex pair is turned down by its kind;
// with it even a crypto symbol gets a record. Neither path may touch the network, not even to
// start a session.
TEST_F(FundamentalsFetch, ForexAndCryptoAskNobodyOutsideDemoMode) {
    core::Symbol fx = symbol("FX:EURUSD");
    fx.kind = core::AssetClass::Forex;
    auto f = answer_fundamentals(agent(), fx, false);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), "No company fundamentals for this market.");
    fx.kind = core::AssetClass::Crypto;
    EXPECT_TRUE(answer_fundamentals(agent(), fx, true));
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(FundamentalsJob, AnswersEveryQueuedRequestThenEnds) {
    auto [tx, rx] = base::make_channel<FundamentalsRequest>();
    auto [etx, erx] = base::make_channel<HubEvent>();
    core::Symbol btc;
    btc.id = "BINANCE:BTCUSDT";
    btc.kind = core::AssetClass::Crypto;
    tx.send({btc, 7});
    tx.send({btc, 8});
    // Drops the sender before the job runs. The job works on this thread and ends when the channel
    // is closed and empty, so keeping the sender would leave it waiting for more requests.
    tx = {};
    fundamentals_job(std::move(rx), HubEventSink{etx, nullptr, nullptr}, true);
    auto events = drain_hub_events(erx);
    ASSERT_EQ(events.size(), 2u);
    // The second event must carry id 8: answers keep the order of the requests, and the id tells
    // apart two requests for the same symbol.
    const auto& e = std::get<ev::Fundamentals>(events[1]);
    EXPECT_EQ(e.symbol_id, "BINANCE:BTCUSDT");
    EXPECT_EQ(e.request_id, 8u);
    ASSERT_TRUE(e.data);
    EXPECT_FALSE(e.error);
}

}  // namespace
}  // namespace orv::data
