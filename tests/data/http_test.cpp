#include "data/http.hpp"

#include "base/url.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <atomic>
#include <optional>
#include <thread>

#include "tests/support/hang.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"

namespace orv::data {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::TestServer;

constexpr std::string_view kJson = R"({"ok":true,"n":3})";

// Resets the process-wide state every test may change.
class Http : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        reset_yahoo_bases();
        set_yahoo_host_index(0);
        record_data_success(0);
        set_extra_trusted_roots({});
    }

    // A data agent with limits short enough for tests, yet seconds above a
    // loopback reply on a loaded machine.
    HttpAgent fast_agent() const {
        HttpAgentConfig c;
        c.request_timeout = 3000ms;
        c.connect_timeout = 3000ms;
        c.first_attempt_timeout = 1000ms;
        c.clock = &clock;
        return HttpAgent(c);
    }

    base::ManualClock clock{1'765'000'000'000};
};

Reply slow(Reply r, std::chrono::milliseconds delay) {
    r.delay = delay;
    return r;
}

TEST_F(Http, DataAgentSendsTheUserAgentAndAsksForCompression) {
    HttpAgent agent = data_http_agent();
    EXPECT_EQ(agent.config().request_timeout, 20s);
    EXPECT_EQ(agent.config().connect_timeout, 8s);
    EXPECT_EQ(kDataUserAgent.size(), 40u);

    TestServer server;
    server.route("/q", Reply::json(std::string(kJson)));
    auto v = data_http_get(agent, server.url("/q?x=1"));
    ASSERT_TRUE(v) << v.error().text;
    EXPECT_EQ((*v)["n"], 3);

    auto req = server.requests().at(0);
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.target, "/q?x=1");
    EXPECT_EQ(req.header("User-Agent"), "Mozilla/5.0 (compatible; orvantis/0.3.4)");
    EXPECT_NE(req.header("Accept-Encoding").find("gzip"), std::string::npos);
}

// One reply from a service that is not Yahoo, seen by both layers.
struct ReplyCase {
    const char* name;
    Reply reply;
    std::optional<ReplyError> reply_error;  // none: the JSON value arrives
    std::optional<FetchError> fetch_error;
    bool records_success;
    const char* text_prefix = nullptr;  // OtherFailure texts: what the user reads, never the parser's message
};

std::vector<ReplyCase> reply_cases() {
    Reply gz = Reply::json(std::string(kJson));
    gz.gzip = true;
    Reply chunked = Reply::json(std::string(kJson));
    chunked.chunked = true;
    chunked.chunk_size = 3;
    Reply stalled = Reply::json(std::string(kJson));
    stalled.body_delay = orv::test::kHangDeadline;
    Reply truncated = Reply::json("{\"a\":1");
    truncated.with_header("Content-Length", "100");
    Reply nothing;
    nothing.close_without_reply = true;
    Reply html = Reply::text("<html><body>Sorry</body></html>", 200, "text/html");
    const char* parse_prefix = "Unexpected reply from the data service: it isn't what the service sends";

    return {
        {"ok", Reply::json(std::string(kJson)), std::nullopt, std::nullopt, true},
        {"gzip", gz, std::nullopt, std::nullopt, true},
        {"chunked", chunked, std::nullopt, std::nullopt, true},
        {"404", Reply::text("gone", 404), ReplyError::http_status(404),
         FetchError::failed("The data service answered with an error (404)."), false},
        {"429", Reply::status_only(429), ReplyError::http_status(429),
         FetchError::failed("The data service answered with an error (429)."), false},
        {"503", Reply::json("{}", 503), ReplyError::http_status(503),
         FetchError::failed("The data service answered with an error (503)."), false},
        {"html", html, ReplyError::other(""), FetchError::failed(""), true, parse_prefix},
        {"empty 200", Reply::status_only(200), ReplyError::other(""), FetchError::failed(""), true, parse_prefix},
        {"too slow", slow(Reply::json(std::string(kJson)), orv::test::kHangDeadline), ReplyError::timed_out(),
         FetchError::unreachable(), false},
        {"body stalls", stalled, ReplyError::timed_out(), FetchError::unreachable(), false},
        {"body cut short", truncated, ReplyError::timed_out(), FetchError::unreachable(), false},
        {"closed without reply", nothing, ReplyError::network_failed(), FetchError::unreachable(), false},
    };
}

TEST_F(Http, ClassifiesEveryKindOfReply) {
    HttpAgent agent = fast_agent();
    for (const ReplyCase& c : reply_cases()) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.set_default(c.reply);

        record_data_success(0);
        auto raw = classify_data_reply(agent, server.url("/r"), false);
        EXPECT_EQ(last_data_success_ms() == clock.now_ms(), c.records_success);
        record_data_success(0);
        auto got = data_http_get(agent, server.url("/r"));
        EXPECT_EQ(last_data_success_ms() == clock.now_ms(), c.records_success);

        if (!c.reply_error) {
            ASSERT_TRUE(raw) << raw.error().text;
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ(*got, nlohmann::json::parse(kJson));
            continue;
        }
        ASSERT_FALSE(raw);
        ASSERT_FALSE(got);
        if (c.text_prefix) {
            EXPECT_EQ(raw.error().kind, ReplyError::Kind::OtherFailure);
            EXPECT_EQ(raw.error().text, c.text_prefix);
            EXPECT_EQ(got.error().kind, FetchError::Kind::Failed);
            EXPECT_EQ(got.error().text, raw.error().text);
        } else {
            EXPECT_EQ(raw.error(), *c.reply_error);
            EXPECT_EQ(got.error(), *c.fetch_error);
        }
    }
}

TEST_F(Http, RefusedConnectionIsANetworkFailure) {
    HttpAgent agent = fast_agent();
    std::string url = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/x";
    EXPECT_EQ(classify_data_reply(agent, url, false).error(), ReplyError::network_failed());
    EXPECT_EQ(data_http_get(agent, url).error(), FetchError::unreachable());
}

TEST_F(Http, BodiesAreCappedAt64MiB) {
    // The data agent's limits but for the whole-request one: 64 MiB through a
    // checked build (ThreadSanitizer) on a loaded machine can take longer than it.
    HttpAgentConfig config;
    config.request_timeout = 300s;
    HttpAgent agent(config);
    // A JSON string of exactly the cap still parses.
    std::string exact = "\"" + std::string(kMaxReplyBytes - 2, 'a') + "\"";
    Reply over_length = Reply::json(std::string(kMaxReplyBytes + 1, ' '));
    Reply over_chunked = over_length;
    over_chunked.chunked = true;
    over_chunked.chunk_size = 1 << 20;
    // Small on the wire, too large once decompressed.
    Reply bomb = over_length;
    bomb.gzip = true;
    struct Case {
        const char* name;
        Reply reply;
        bool ok;
    };
    const Case cases[] = {
        {"exactly the cap", Reply::json(exact), true},
        {"one byte over, with a length", over_length, false},
        {"one byte over, chunked", over_chunked, false},
        {"over once decompressed", bomb, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        server.set_default(c.reply);
        auto got = classify_data_reply(agent, server.url("/big"), false);
        if (c.ok) {
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ(got->get_ref<const std::string&>().size(), kMaxReplyBytes - 2);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), ReplyError::too_large(kMaxReplyBytes));
        }
    }
}

TEST_F(Http, ErrorStatusWinsOverABrokenBody) {
    TestServer server;
    Reply r = Reply::text("partial", 503);
    r.with_header("Content-Length", "1000");
    server.set_default(r);
    EXPECT_EQ(classify_data_reply(fast_agent(), server.url("/"), false).error(), ReplyError::http_status(503));
}

// --- Yahoo host rotation ---------------------------------------------------------

struct Host {
    std::optional<Reply> reply;  // none: nothing listens
};

struct YahooCase {
    const char* name;
    unsigned start_index;
    std::optional<Reply> first, second;  // replies of base 0 and base 1; none: unreachable
    std::int64_t success_age_ms;         // age of the last good reply; < 0: none yet
    std::optional<FetchError> error;     // none: the value arrives
    std::size_t hits0, hits1;            // requests each base received
    unsigned index_after;
    const char* prefix = nullptr;  // OtherFailure texts
};

std::vector<YahooCase> yahoo_cases() {
    auto ok = Reply::json(std::string(kJson));
    auto status = [](int s) { return Reply::text("x", s); };
    auto hang = slow(ok, orv::test::kHangDeadline);  // beyond the first-attempt and request limits
    auto html = Reply::text("<html>", 200, "text/html");
    const auto no_data = FetchError::failed("Yahoo has no data for this symbol. It may have been renamed or delisted.");
    return {
        {"first answers", 0, ok, ok, -1, std::nullopt, 1, 0, 0},
        {"starts at the remembered host", 1, ok, ok, -1, std::nullopt, 0, 1, 1},
        {"first times out, second answers", 0, hang, ok, -1, std::nullopt, 1, 1, 1},
        {"500 then success", 0, status(500), ok, -1, std::nullopt, 1, 1, 1},
        {"404 stops at once", 0, status(404), ok, -1, no_data, 1, 0, 0},
        {"403 stops at once", 0, status(403), ok, -1, FetchError::failed("Yahoo answered with an error (403)."), 1, 0,
         0},
        {"429 on both", 0, status(429), status(429), -1,
         FetchError::service_failed("Yahoo is limiting requests right now."), 1, 1, 0},
        {"503 on both", 1, status(503), status(503), -1,
         FetchError::service_failed("Yahoo isn't answering right now (error 503)."), 1, 1, 1},
        {"the last failure decides", 0, status(429), status(502), -1,
         FetchError::service_failed("Yahoo isn't answering right now (error 502)."), 1, 1, 0},
        {"both too slow", 0, hang, hang, -1, FetchError::service_failed("Yahoo is too slow to answer right now."), 1, 1,
         0},
        {"both unreachable, nothing ever worked", 0, std::nullopt, std::nullopt, -1, FetchError::unreachable(), 0, 0,
         0},
        {"both unreachable, a reply 30 s ago", 0, std::nullopt, std::nullopt, 30'000,
         FetchError::service_failed("Couldn't reach Yahoo."), 0, 0, 0},
        {"both unreachable, a reply 120 s ago", 0, std::nullopt, std::nullopt, 120'000, FetchError::unreachable(), 0, 0,
         0},
        {"html on both", 0, html, html, -1, FetchError::failed(""), 1, 1, 0,
         "Unexpected reply from the data service: "},
    };
}

TEST_F(Http, YahooRotatesBetweenItsTwoHosts) {
    for (const YahooCase& c : yahoo_cases()) {
        SCOPED_TRACE(c.name);
        TestServer a, b;
        std::array<std::string, 2> bases;
        const std::optional<Reply>* replies[2] = {&c.first, &c.second};
        TestServer* servers[2] = {&a, &b};
        for (int i = 0; i < 2; ++i) {
            if (*replies[i]) {
                servers[i]->set_default(**replies[i]);
                bases[i] = servers[i]->base_url();
            } else {
                bases[i] = "http://127.0.0.1:" + std::to_string(test::closed_port());
            }
        }
        set_yahoo_bases(bases);
        set_yahoo_host_index(c.start_index);
        record_data_success(c.success_age_ms < 0 ? 0 : clock.now_ms() - c.success_age_ms);

        auto got = data_http_get(fast_agent(), bases[0] + "/v8/finance/chart/AAPL?interval=1d&range=5d");
        if (!c.error) {
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ(*got, nlohmann::json::parse(kJson));
        } else if (c.prefix) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().kind, c.error->kind);
            EXPECT_TRUE(got.error().text.starts_with(c.prefix)) << got.error().text;
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), *c.error);
        }
        EXPECT_EQ(a.request_count(), c.hits0);
        EXPECT_EQ(b.request_count(), c.hits1);
        for (const auto* s : servers)
            for (const auto& r : s->requests()) EXPECT_EQ(r.target, "/v8/finance/chart/AAPL?interval=1d&range=5d");
        EXPECT_EQ(yahoo_host_index(), c.index_after);
    }
}

TEST_F(Http, YahooFirstAttemptLimitAppliesToTheFirstAttemptOnly) {
    // Both hosts answer after 1.5 s: beyond the first attempt's 1 s, well within the later
    // attempt's limit, which is long so a loaded machine's slow loopback cannot reach it.
    TestServer a, b;
    a.set_default(slow(Reply::json(std::string(kJson)), 1500ms));
    b.set_default(slow(Reply::json(std::string(kJson)), 1500ms));
    set_yahoo_bases({a.base_url(), b.base_url()});
    HttpAgentConfig config;
    config.request_timeout = 60'000ms;
    config.connect_timeout = 60'000ms;
    config.first_attempt_timeout = 1000ms;
    config.clock = &clock;
    HttpAgent agent(config);
    auto got = data_http_get(agent, a.base_url() + "/v7/finance/quote?symbols=X");
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(yahoo_host_index(), 1u);
    // The next request starts at the host that answered, and again only the first attempt is short.
    got = data_http_get(agent, a.base_url() + "/v7/finance/quote?symbols=Y");
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(b.request_count(), 2u);
    EXPECT_EQ(a.request_count(), 2u);
    EXPECT_EQ(yahoo_host_index(), 0u);
}

TEST_F(Http, OnlyWholeBasesCountAsYahoo) {
    TestServer a, b;
    a.set_default(Reply::text("x", 503));
    b.set_default(Reply::json(std::string(kJson)));
    set_yahoo_bases({a.base_url(), b.base_url()});
    // Same text prefix, another port: an ordinary service with a single attempt.
    std::string other = a.base_url() + "0/v8/finance/chart/X";
    EXPECT_EQ(data_http_get(fast_agent(), a.base_url() + "/x").value(), nlohmann::json::parse(kJson));
    EXPECT_FALSE(data_http_get(fast_agent(), other).has_value());
    EXPECT_EQ(b.request_count(), 1u);
}

// --- HTTPS -----------------------------------------------------------------------

TEST_F(Http, HttpsTrustsTheExtraRootOnlyWhenGiven) {
    const auto& certs = test::TestCertificates::shared();
    TestServer server(certs);
    server.set_default(Reply::json(std::string(kJson)));
    HttpAgent agent = fast_agent();

    EXPECT_EQ(classify_data_reply(agent, server.url("/s"), false).error(), ReplyError::network_failed());
    ASSERT_TRUE(set_extra_trusted_roots(certs.ca_file()));
    auto got = data_http_get(agent, server.url("/s"));
    ASSERT_TRUE(got) << got.error().text;
    // The certificate names 127.0.0.1 and localhost alike.
    got = data_http_get(agent, "https://localhost:" + std::to_string(server.port()) + "/s");
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_FALSE(set_extra_trusted_roots("/no/such/roots.pem"));
    EXPECT_FALSE(classify_data_reply(fast_agent(), server.url("/s"), false).has_value());
}

TEST_F(Http, YahooRotationWorksOverHttps) {
    const auto& certs = test::TestCertificates::shared();
    ASSERT_TRUE(set_extra_trusted_roots(certs.ca_file()));
    TestServer a(certs), b(certs);
    a.set_default(Reply::text("busy", 429));
    b.set_default(Reply::json(std::string(kJson)));
    set_yahoo_bases({a.base_url(), b.base_url()});
    auto got = data_http_get(fast_agent(), a.base_url() + "/v1/finance/search?q=x");
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(yahoo_host_index(), 1u);
}

TEST_F(Http, GatewayAgentSkipsCertificateChecksOnlyOnLoopback) {
    struct Case {
        const char* configured;
        const char* trimmed;
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"https://127.0.0.1:5000///", "https://127.0.0.1:5000", "127.0.0.1", true},
        {"https://LocalHost:5000/v1/api/", "https://LocalHost:5000/v1/api", "localhost", true},
        {"https://user:pw@[::1]:5000/", "https://user:pw@[::1]:5000", "::1", true},
        {"localhost:5000", "localhost:5000", "localhost", true},
        {"https://192.168.1.20:5000/", "https://192.168.1.20:5000", "192.168.1.20", false},
        {"https://127.0.0.1.example.com/", "https://127.0.0.1.example.com", "127.0.0.1.example.com", false},
        {"https://gw.example.com/path?x=1/", "https://gw.example.com/path?x=1", "gw.example.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(trim_gateway_url(c.configured), c.trimmed);
        EXPECT_EQ(base::url_host(c.configured), c.host);
        EXPECT_EQ(client_url_host(c.configured), c.host);
        HttpAgent agent = gateway_http_agent(trim_gateway_url(c.configured));
        EXPECT_EQ(agent.config().verify_tls, !c.loopback);
        EXPECT_EQ(agent.config().request_timeout, 20s);
        EXPECT_EQ(agent.config().connect_timeout, 0ms);
        EXPECT_TRUE(agent.config().user_agent.empty());
    }

    // The gateway's own certificate is not trusted, yet the loopback agent gets through.
    const auto& certs = test::TestCertificates::shared();
    TestServer gateway(certs);
    gateway.set_default(Reply::json(std::string(kJson)));
    auto got = data_http_get(gateway_http_agent(gateway.base_url()), gateway.url("/v1/api/iserver/auth/status"));
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_FALSE(gateway.requests().at(0).has_header("User-Agent"));
}

// --- the agent itself ------------------------------------------------------------

TEST_F(Http, AgentKeepsConnectionsAliveAndServesManyThreads) {
    TestServer server;
    server.set_default(Reply::json(std::string(kJson)));
    HttpAgent agent = fast_agent();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(data_http_get(agent, server.url("/seq")));
    EXPECT_EQ(server.connection_count(), 1u);

    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                if (data_http_get(agent, server.url("/par"))) ++good;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 80);
    EXPECT_LE(server.connection_count(), 9u);
}

TEST_F(Http, PerformSendsMethodHeadersAndBodyAndReturnsAnyStatus) {
    TestServer server;
    Reply refused = Reply::json(R"({"error":"bad token"})", 401);
    server.enqueue(refused);
    HttpAgentConfig cfg;
    cfg.headers = {"X-Api-Key: k1"};
    HttpAgent agent(cfg);
    HttpRequest req;
    req.method = "POST";
    req.url = server.url("/oauth/token");
    req.headers = {"Content-Type: application/x-www-form-urlencoded"};
    req.body = "grant_type=refresh_token&refresh_token=abc";
    auto got = http_perform(agent, req);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 401);
    EXPECT_EQ(got->body, R"({"error":"bad token"})");
    EXPECT_EQ(got->header("content-type"), "application/json");
    EXPECT_EQ(last_data_success_ms(), 0) << "a raw request does not count as a data reply";

    auto r = server.requests().at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("X-Api-Key"), "k1");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.body, req.body);
}

TEST_F(Http, FollowsRedirectsButNeverDowngradesOrForwardsKeys) {
    TestServer server;
    server.route("/old", Reply::status_only(302).with_header("Location", "/new"));
    server.route("/new", Reply::json(std::string(kJson)));
    EXPECT_TRUE(data_http_get(fast_agent(), server.url("/old")).has_value());

    HttpAgentConfig cfg;
    cfg.headers = {"APCA-API-KEY-ID: secret"};
    HttpAgent keyed(cfg);
    auto got = http_perform(keyed, {.method = "GET", .url = server.url("/old"), .headers = {}, .body = {}});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 302);
    EXPECT_EQ(server.requests().back().path(), "/old");

    const auto& certs = test::TestCertificates::shared();
    ASSERT_TRUE(set_extra_trusted_roots(certs.ca_file()));
    TestServer secure(certs);
    secure.route("/old", Reply::status_only(301).with_header("Location", server.url("/new")));
    std::size_t before = server.request_count();
    auto down = classify_data_reply(fast_agent(), secure.url("/old"), false);
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().kind, ReplyError::Kind::OtherFailure);
    EXPECT_EQ(server.request_count(), before);
}

}  // namespace
}  // namespace orv::data
