/*
 * Drives the tastytrade REST client against a local TLS server and checks tokens, status texts,
 * JSON fetches and instrument lookups. A test sets the server's replies with route for a standing
 * answer or enqueue for a one-time one, calls a free function on a client, then reads back what
 * the server received. Token lifetimes are measured on a manual clock, so time passes only when a
 * test moves it. The client keeps its tokens between calls, so the order of calls within a test
 * decides whether a request goes out. The contract rule and the status texts are checked without
 * network traffic.
 */
#include "data/tastytrade/auth.hpp"
#include "data/tastytrade/lookups.hpp"
#include "data/providers/crypto/crypto_common.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <thread>

#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"

namespace orv::data::tastytrade {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Reply;

class TastytradeRest : public ::testing::Test {
protected:
    // The extra roots are set through a free function, not on one client, so TearDown clears them
    // again for whatever test runs next. A failed ASSERT here keeps the test body from running
    // against a server whose certificate would be rejected.
    void SetUp() override { ASSERT_TRUE(set_extra_trusted_roots(test::TestCertificates::shared().ca_file())); }
    void TearDown() override { set_extra_trusted_roots({}); }

    // Each call builds a client with no cached token, so its first request has to fetch one. The
    // secret contains a double quote so that the token request must escape it in JSON. The client
    // gets the address of the fixture's clock and must not outlive the fixture.
    std::unique_ptr<TastytradeClient> client() {
        HttpAgentConfig c;
        c.user_agent = "orvantis/0.3.4";
        c.request_timeout = 10s;  // far above a loopback answer on a loaded machine
        c.max_body_bytes = 65'537;
        return std::make_unique<TastytradeClient>(server.base_url(), "sec\"ret", "refresh", HttpAgent(c), &clock);
    }
    // Both arguments are pasted in as raw text. That lets expires be a number, a fraction or a
    // quoted string, and nullopt leaves the field out; a token holding a quote or backslash would
    // break the JSON.
    static Reply token_reply(const std::string& token = "tok1", std::optional<std::string> expires = "3600") {
        std::string body = R"({"access_token":")" + token + "\"";
        if (expires) body += R"(,"expires_in":)" + *expires;
        return Reply::json(body + "}");
    }
    // Counts since the last clear_requests. In these tests the POSTs are the OAuth token requests,
    // so the result tells how many refreshes took place.
    std::size_t posts() const {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.method == "POST";
        return n;
    }

    base::ManualClock clock{1'765'000'000'000};
    test::TestServer server{test::TestCertificates::shared()};
};

TEST_F(TastytradeRest, TokenRequestAndLifetimes) {
    struct Case {
        std::optional<std::string> expires_in;
        int lifetime_s;
    };
    // The expected lifetimes fit min(expires_in, 900) less 30 seconds, not below zero: 3600 gives
    // 900 - 30 = 870, 600 gives 570, and 20 gives 0. A missing, fractional or quoted value ends at
    // 870 as well.
    const Case cases[] = {{"3600", 870},       {"600", 570},   {"20", 0},
                          {std::nullopt, 870}, {"900.5", 870}, {"\"900\"", 870}};
    for (const auto& c : cases) {
        // Each row starts with an empty request log and a new client, so the first call below
        // accounts for exactly one POST.
        server.clear_requests();
        auto cl = client();
        server.route("/oauth/token", token_reply("tok", c.expires_in));
        ASSERT_TRUE(tastytrade_oauth(*cl));
        // One second before the lifetime ends the cached token must still serve, so the count
        // stays at 1. A lifetime of 0 skips this step, which would otherwise move the clock back
        // by a second.
        if (c.lifetime_s > 0) {
            clock.advance(std::chrono::seconds(c.lifetime_s - 1));
            ASSERT_TRUE(tastytrade_oauth(*cl));
            EXPECT_EQ(posts(), 1u) << c.lifetime_s;
        }
        // For 870 this brings the age from 869 to exactly 870 seconds, and the token must already
        // count as used up. For a lifetime of 0 the age is one second.
        clock.advance(1s);
        ASSERT_TRUE(tastytrade_oauth(*cl));
        EXPECT_EQ(posts(), 2u) << c.lifetime_s;
    }
    // The log was last cleared at the start of the final row, so its front is that row's first
    // token request. The body is compared as text, which also fixes the alphabetical key order and
    // the escaped quote in the secret.
    auto r = server.requests().front();
    EXPECT_EQ(r.body,
              R"({"client_secret":"sec\"ret","grant_type":"refresh_token","refresh_token":"refresh","scope":"read"})");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("User-Agent"), "orvantis/0.3.4");
}

TEST_F(TastytradeRest, BadTokensAndTwoWaitersShareOneRefresh) {
    // An empty token, one with a space and one with non-ASCII bytes must all be refused even
    // though the reply is valid JSON. A new client per value keeps an earlier result from
    // answering.
    for (std::string bad : {"", "a b", "t\xc3\xa9"}) {
        server.enqueue(token_reply(bad));
        auto cl = client();
        auto t = tastytrade_oauth(*cl);
        ASSERT_FALSE(t);
        EXPECT_EQ(t.error(), FetchError::failed("tastytrade returned an invalid OAuth token reply."));
    }
    server.clear_requests();
    Reply slow = token_reply();
    // The delay holds the first refresh open long enough for the second thread to arrive during
    // it. A thread that comes later still finds the cached token, so one POST is expected either
    // way.
    slow.delay = 100ms;
    server.route("/oauth/token", slow);
    auto cl = client();
    // decltype does not evaluate the call, so no request is made here. The optionals let the
    // threads fill in results that have no default value; they are read only after both joins.
    std::optional<decltype(tastytrade_oauth(*cl))> a, b;
    std::thread t1([&] { a = tastytrade_oauth(*cl); });
    std::thread t2([&] { b = tastytrade_oauth(*cl); });
    t1.join();
    t2.join();
    ASSERT_TRUE(a && *a && b && *b);
    EXPECT_EQ(**a, **b);
    EXPECT_EQ(posts(), 1u);
}

TEST_F(TastytradeRest, StatusTexts) {
    struct Case {
        int status;
        std::string body;
        FetchError error;
    };
    const std::string refused = " Check the read-only grant and environment in Settings \u2192 Data providers.";
    // Only 429 and 503 are expected as service failures; the other rows are plain failures. A 200
    // still fails when the body is empty, when text follows the JSON, or when it is too long: the
    // last body is valid JSON of 6 + 65,540 + 2 = 65,548 bytes.
    const Case cases[] = {
        {302, "", FetchError::failed("tastytrade redirected the quote token request (HTTP 302).")},
        {401, "", FetchError::failed("tastytrade refused the quote token request (HTTP 401)." + refused)},
        {404, "", FetchError::failed("tastytrade did not find the requested resource for quote token (HTTP 404).")},
        {429, "", FetchError::service_failed("tastytrade is limiting requests right now.")},
        {503, "", FetchError::service_failed("tastytrade isn't answering right now (HTTP 503).")},
        {418, "", FetchError::failed("tastytrade returned HTTP 418 for quote token.")},
        {200, "", FetchError::failed("tastytrade returned an invalid quote token reply.")},
        {200, "{} x", FetchError::failed("tastytrade returned an invalid quote token reply.")},
        {200, "{\"a\":\"" + std::string(65'540, 'x') + "\"}",
         FetchError::failed("tastytrade returned an invalid quote token reply.")},
    };
    for (const auto& c : cases) {
        HttpResponse r;
        r.status = static_cast<std::uint16_t>(c.status);
        r.body = c.body;
        // Resetting the mark to 0 makes the check below meaningful: even a reply that ends in an
        // error must record the clock's current time as the last data success.
        record_data_success(0);
        auto v = tastytrade_status_text(r, "quote token", clock);
        ASSERT_FALSE(v) << c.status;
        EXPECT_EQ(v.error(), c.error) << c.status;
        EXPECT_EQ(last_data_success_ms(), clock.now_ms());
    }
    // Trailing spaces, line ends and tabs after the JSON are accepted, unlike the stray x in the
    // table above.
    HttpResponse ok;
    ok.status = 200;
    ok.body = "{\"a\":1} \r\n\t";
    EXPECT_TRUE(tastytrade_status_text(ok, "x", clock));
}

// The first call fetches a token, gets a 401, fetches another and repeats the GET, which makes two
// POSTs. Both tokens read tok1, so the POST count, not the header, proves the refresh.
TEST_F(TastytradeRest, A401IsRetriedOnceWithAFreshToken) {
    server.route("/oauth/token", token_reply());
    server.enqueue("/thing", Reply::status_only(401));
    server.enqueue("/thing", Reply::json(R"({"ok":1})"));
    auto cl = client();
    auto v = tastytrade_get_json(*cl, "/thing", "thing");
    ASSERT_TRUE(v);
    EXPECT_EQ(posts(), 2u);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer tok1");

    // The clock has not moved, so this call starts with the token still cached. A second 401 in a
    // row ends the call with an error and leaves no token behind, so the next request has to fetch
    // one.
    server.enqueue("/thing", Reply::status_only(401));
    server.enqueue("/thing", Reply::status_only(401));
    auto refused = tastytrade_get_json(*cl, "/thing", "thing");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("refused the thing request (HTTP 401)"), std::string::npos);
    EXPECT_FALSE(cl->token);
}

TEST_F(TastytradeRest, QuoteTokenLifetimesAndAddresses) {
    server.route("/oauth/token", token_reply());
    // An empty argument leaves expires-at out of the reply instead of sending an empty string.
    auto quote = [&](std::string expires) {
        json data = {{"token", "qt"}, {"dxlink-url", "wss://tasty.dxfeed.com/realtime"}};
        if (!expires.empty()) data["expires-at"] = expires;
        return Reply::json(json{{"data", data}}.dump());
    };
    auto cl = client();
    auto count = [&] {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.target == "/api-quote-tokens";
        return n;
    };
    server.enqueue("/api-quote-tokens", quote(crypto::rfc3339_utc(clock.now_ms() + 2 * 3'600'000)));
    ASSERT_TRUE(tastytrade_quote_token(*cl));
    // The token was issued for 120 minutes, so at 118 it still comes from the cache. The next two
    // minutes bring it to its expiry and force a new request, whose reply is already a second out
    // of date.
    clock.advance(118min);
    ASSERT_TRUE(tastytrade_quote_token(*cl));
    EXPECT_EQ(count(), 1u);
    clock.advance(2min);
    server.enqueue("/api-quote-tokens", quote(crypto::rfc3339_utc(clock.now_ms() - 1000)));
    auto expired = tastytrade_quote_token(*cl);
    EXPECT_EQ(expired.error(), FetchError::failed("tastytrade returned an expired quote token."));
    // A reply without an expiry is accepted and cached.
    server.enqueue("/api-quote-tokens", quote(""));
    ASSERT_TRUE(tastytrade_quote_token(*cl));
    // Forgetting works by value: a different token leaves the cached one in place, so a caller
    // that was refused with an old token cannot discard a newer one.
    tastytrade_forget_quote_token(*cl, "other");
    EXPECT_TRUE(cl->quote);
    tastytrade_forget_quote_token(*cl, "qt");
    EXPECT_FALSE(cl->quote);

    struct Url {
        const char* url;
        bool ok;
    };
    // The scheme must be lowercase wss and the host must not be empty. A port is allowed and a
    // path is optional, while user information and fragments are refused.
    const Url urls[] = {{"wss://h/realtime", true}, {"wss://h:8443", true}, {"https://h/x", false},
                        {"WSS://h/x", false},       {"wss://h/x#f", false}, {"wss://u@h/x", false},
                        {"wss:///x", false},        {"wss://:443/x", false}};
    for (const auto& u : urls) EXPECT_EQ(valid_dxlink_url(u.url), u.ok) << u.url;
}

TEST_F(TastytradeRest, EquityLookupsAreNormalisedEncodedAndCached) {
    server.route("/oauth/token", token_reply());
    server.set_default(Reply::json(R"({"data":{"streamer-symbol":" AAPL"}})"));
    auto cl = client();
    // Trimming and upper-casing come before the cache lookup, so " aapl " and "AAPL" share one
    // request. The slash in BRK/B is percent-encoded to keep the symbol within one path segment.
    auto a = tastytrade_equity_lookup(*cl, " aapl ");
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, " AAPL");  // returned as received
    ASSERT_TRUE(tastytrade_equity_lookup(*cl, "AAPL"));
    ASSERT_TRUE(tastytrade_equity_lookup(*cl, "brk/b"));
    std::vector<std::string> gets;
    for (const auto& r : server.requests())
        if (r.method == "GET") gets.push_back(r.target);
    EXPECT_EQ(gets, (std::vector<std::string>{"/instruments/equities/AAPL", "/instruments/equities/BRK%2FB"}));
    // A symbol of 65 characters is refused and one of 64 passes further down. "." and ".." are
    // refused too, since as path segments they would address another resource.
    for (std::string bad :
         {std::string(65, 'A'), std::string("."), std::string(".."), std::string("BRK B"), std::string("\xc3\x89")}) {
        auto r = tastytrade_equity_lookup(*cl, bad);
        EXPECT_EQ(r.error(), FetchError::failed("Invalid tastytrade equity symbol.")) << bad;
    }
    EXPECT_TRUE(tastytrade_equity_lookup(*cl, std::string(64, 'A')));
    // The raw string holds the JSON escape \t, so the parsed symbol contains a real tab and is
    // refused, although a leading space was accepted above. TAB has not been looked up before, so
    // no cached answer hides this reply.
    server.set_default(Reply::json(R"({"data":{"streamer-symbol":"A\tB"}})"));
    EXPECT_EQ(tastytrade_equity_lookup(*cl, "TAB").error(),
              FetchError::failed("tastytrade returned an invalid equity lookup reply."));
}

TEST(TastytradeFutures, ContractRule) {
    const date::year_month_day today{date::year{2025}, date::month{12}, date::day{1}};
    // The fields not passed in are fixed at values that qualify, so a failing row differs from a
    // passing one in a single respect.
    auto item = [](std::string symbol, std::string streamer, std::string exp, bool active = true) {
        return json{{"product-code", "ES"}, {"active", active},           {"active-month", true},
                    {"is-tradeable", true}, {"is-closing-only", false},   {"expiration-date", exp},
                    {"symbol", symbol},     {"streamer-symbol", streamer}};
    };
    struct Case {
        json item;
        bool passes;
    };
    // The exchange symbol may carry a one- or two-digit year, but the streamer symbol needs two
    // digits. Z stands for December and X for November, so /ESX5 contradicts its December
    // expiration. The expiration must lie after today, and the root must match /ES.
    const Case cases[] = {
        {item("/ESZ5", "/ESZ25:XCME", "2025-12-19"), true},         {item("/ESZ25", "/ESZ25:XCME", "2025-12-19"), true},
        {item("/ESZ5", "/ESZ5:XCME", "2025-12-19"), false},         {item("/ESX5", "/ESX25:XCME", "2025-12-19"), false},
        {item("/ESZ5", "/ESZ25:XCME", "2025-12-01"), false},  // expires today
        {item("/ESZ5", "/ESZ25:XCME", "2025-12-19", false), false}, {item("/NQZ5", "/ESZ25:XCME", "2025-12-19"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_futures_contracts(json::array({c.item}), "ES", "/ES", today).size(), c.passes ? 1u : 0u)
            << c.item.dump();
}

TEST_F(TastytradeRest, FuturesLookupAnswers) {
    server.route("/oauth/token", token_reply());
    clock.set_ms(1'764'590'400'000);  // 2025-12-01 12:00 UTC
    json good = {{"product-code", "ES"},     {"active", true},
                 {"active-month", true},     {"is-tradeable", true},
                 {"is-closing-only", false}, {"expiration-date", "2025-12-19"},
                 {"symbol", "/ESZ5"},        {"streamer-symbol", "/ESZ25:XCME"}};
    auto cl = client();
    server.enqueue("/instruments/futures", Reply::json(json{{"data", {{"items", {good}}}}}.dump()));
    auto f = tastytrade_futures_lookup(*cl, "ES");
    ASSERT_TRUE(f) << f.error().text;
    EXPECT_EQ(f->streamer_symbol, "/ESZ25:XCME");
    EXPECT_EQ(server.requests().back().target, "/instruments/futures?product-code[]=ES");
    // The same contract listed twice is still reported as multiple, because duplicates are not
    // merged. This second ES lookup also reaches the server, so the earlier success was not
    // reused.
    server.enqueue("/instruments/futures", Reply::json(json{{"data", {{"items", {good, good}}}}}.dump()));
    EXPECT_EQ(tastytrade_futures_lookup(*cl, "ES").error(),
              FetchError::failed("Tastytrade returned multiple active ES futures contracts."));
    // The one item on this page would qualify, but a page count of 2 means the list is partial,
    // and the lookup fails instead of choosing from it.
    server.enqueue("/instruments/futures",
                   Reply::json(json{{"pagination", {{"total-pages", 2}}}, {"data", {{"items", {good}}}}}.dump()));
    EXPECT_EQ(tastytrade_futures_lookup(*cl, "ES").error(),
              FetchError::failed("Tastytrade returned incomplete ES contract metadata."));
    // Missing items are treated as no active contract, not as a malformed reply.
    server.enqueue("/instruments/futures", Reply::json(R"({"data":{}})"));
    EXPECT_EQ(tastytrade_futures_lookup(*cl, "ES").error(),
              FetchError::failed("Tastytrade did not identify an active ES futures contract."));
}

}  // namespace
}  // namespace orv::data::tastytrade
