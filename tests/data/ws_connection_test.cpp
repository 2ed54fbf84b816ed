/*
 * Drives the websocket client against a scripted TLS server on loopback: the opening request,
 * reads, keepalive, size limit, failures and close. A test registers a script for a path, connects
 * with the fixture's options and, where it reads, passes the same WsKeepalive to each read, since
 * the ping state lives there and not in the caller's loop. Two kinds of time run side by side. The
 * manual clock decides when a ping or its timeout is due and moves only when a test advances it,
 * while socket waits and hang deadlines run in real time.
 */
#include "data/ws_connection.hpp"

#include "data/http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/hang.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/support/test_ws.hpp"

namespace orv::data {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::TestCertificates;
using test::TestServer;
using test::WsStep;

class WsConn : public ::testing::Test {
protected:
    // The options carry a pointer to the fixture's clock, so a connection made with them must not
    // outlive the fixture. The 50 ms read wait keeps an idle read short, which lets the helpers
    // below poll in a loop.
    WsOptions fast() const {
        WsOptions o;
        o.connect_timeout = 10s;  // far above a loopback answer on a loaded machine
        o.handshake_timeout = 10s;
        o.read_wait = 50ms;
        o.clock = &clock;
        o.trusted_roots = std::make_shared<const std::string>(TestCertificates::shared().ca_pem());
        return o;
    }
    Fetched<WsConnection> open(std::string_view path) {
        return connect_websocket("127.0.0.1", server.port(), path, fast());
    }

    // Reads until a text arrives or the connection fails (at most `tries` reads).
    // Reads until a text or a failure comes (or the hang deadline passes).
    Fetched<WsRead> next_text(WsConnection& c, WsKeepalive& k) {
        // The deadline uses the real steady clock because the manual one stands still during the
        // loop and would never end it.
        const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
        while (std::chrono::steady_clock::now() < until) {
            auto r = read_ws_text(c, k);
            if (!r || r->kind == WsRead::Kind::Text) return r;
        }
        // Running out of time yields an idle result rather than an error, so a caller has to check
        // the text or its size to notice that nothing came.
        return WsRead::idle();
    }
    // Reads until the pong came (or the hang deadline passes).
    void read_until_pong(WsConnection& c, WsKeepalive& k) {
        const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
        // A ping still pending is the loop's condition, so with none pending it returns without
        // reading.
        while (k.ping_sent_at && std::chrono::steady_clock::now() < until) {
            auto r = read_ws_text(c, k);
            // A fatal assertion leaves just this helper, not the calling test, so callers check
            // ping_sent_at again afterwards.
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->kind, WsRead::Kind::Idle);
        }
    }

    // Declared before the server and destroyed after it; fast() hands out this member's address.
    base::ManualClock clock{1'765'000'000'000};
    TestServer server{TestCertificates::shared()};
};

TEST_F(WsConn, OpeningRequestHasExactlyTheFixedHeadersInOrder) {
    server.on_websocket("/v2", test::ws_script({WsStep::wait(200ms)}));
    auto c = open("/v2?a=1&b=x%2F");
    ASSERT_TRUE(c.has_value());
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.method, "GET");
    // The percent escape must reach the server as written: decoding %2F to a slash would change
    // the query.
    EXPECT_EQ(r.target, "/v2?a=1&b=x%2F");
    EXPECT_EQ(r.version, "HTTP/1.1");
    std::vector<std::string> names;
    for (const auto& [n, v] : r.headers) names.push_back(n);
    // Comparing the whole list in order makes an added, missing or moved header fail, which the
    // single lookups below would not show.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Connection", "Upgrade", "Sec-WebSocket-Version",
                                               "Sec-WebSocket-Key"}));
    EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(r.header("Connection"), "Upgrade");
    EXPECT_EQ(r.header("Upgrade"), "websocket");
    EXPECT_EQ(r.header("Sec-WebSocket-Version"), "13");
    EXPECT_EQ(r.header("Sec-WebSocket-Key").size(), 24u);  // 16 bytes in base64
}

TEST_F(WsConn, TextBinaryAndCloseFromTheServer) {
    server.on_websocket("/s", test::ws_script({WsStep::text("hello"), WsStep::binary("\x01\x02"), WsStep::text("two"),
                                               WsStep::close(1000, "bye")}));
    auto c = open("/s");
    ASSERT_TRUE(c.has_value());
    // Sets the shared success time to 0 first, so the later match with the clock can only come
    // from the read of "hello".
    record_data_success(0);
    auto k = WsKeepalive::starting_now(clock);
    auto first = next_text(*c, k);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->text, "hello");
    EXPECT_EQ(last_data_success_ms(), clock.now_ms());
    auto second = next_text(*c, k);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->text, "two");  // the binary message in between was no text
    auto closed = next_text(*c, k);
    ASSERT_FALSE(closed.has_value());
    EXPECT_EQ(closed.error(), FetchError::unreachable());
    EXPECT_FALSE(read_ws_text(*c, k).has_value());  // and stays failed
}

TEST_F(WsConn, BinaryMessageIsIdleAndCountsAsLife) {
    server.on_websocket("/b", test::ws_script({WsStep::wait(100ms), WsStep::binary("zz")}));
    auto c = open("/b");
    ASSERT_TRUE(c.has_value());
    auto k = WsKeepalive::starting_now(clock);
    clock.advance(10s);
    // Marks a ping as pending by hand without sending one. After just 10 s of silence no real ping
    // is due, so it is the binary message that has to clear the mark.
    k.ping_sent_at = clock.mono();
    read_until_pong(*c, k);
    EXPECT_FALSE(k.ping_sent_at.has_value());
    EXPECT_EQ(k.last_message, clock.mono());
}

TEST_F(WsConn, UpgradeAnswersOtherThan101AreUnreachableWithoutRetry) {
    for (int status : {200, 301, 403}) {
        // A fresh server for each status keeps the request count per case, so 1 means that this
        // very answer led to no second try.
        TestServer s(TestCertificates::shared());
        s.set_handler([status](const test::RecordedRequest&) {
            Reply r = Reply::text("no", status);
            if (status == 301) r.with_header("Location", "wss://127.0.0.1:1/elsewhere");
            return std::optional<Reply>(r);
        });
        auto c = connect_websocket("127.0.0.1", s.port(), "/x", fast());
        ASSERT_FALSE(c.has_value()) << status;
        EXPECT_EQ(c.error(), FetchError::unreachable());
        EXPECT_EQ(s.request_count(), 1u) << status;
    }
}

TEST_F(WsConn, UntrustedCertificateAndClosedPortAreUnreachable) {
    server.on_websocket("/s", test::ws_script({}));
    WsOptions builtin = fast();
    builtin.trusted_roots.reset();  // the compiled-in public roots do not know the test authority
    auto c = connect_websocket("127.0.0.1", server.port(), "/s", builtin);
    ASSERT_FALSE(c.has_value());
    // The TLS handshake fails before any HTTP is sent, so the server records no request.
    EXPECT_EQ(server.request_count(), 0u);

    auto closed = connect_websocket("127.0.0.1", test::closed_port(), "/s", fast());
    EXPECT_FALSE(closed.has_value());
}

TEST_F(WsConn, RootsThatHoldNoCertificateAreRefused) {
    server.on_websocket("/s", test::ws_script({}));
    WsOptions bad = fast();
    // Set but unparsable, unlike the null pointer in the test above, which selects the built-in
    // roots.
    bad.trusted_roots = std::make_shared<const std::string>("not a certificate");
    auto c = connect_websocket("127.0.0.1", server.port(), "/s", bad);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error(), FetchError::unreachable());
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(WsConn, SilenceSendsOnePingAnAnswerKeepsTheLine) {
    // The script reads, so it answers the ping with a pong.
    server.on_websocket("/p", test::ws_script({}));
    auto c = open("/p");
    ASSERT_TRUE(c.has_value());
    auto k = WsKeepalive::starting_now(clock);
    // No time has passed on the manual clock yet, so this read must not ping.
    ASSERT_TRUE(read_ws_text(*c, k).has_value());
    EXPECT_FALSE(k.ping_sent_at);
    clock.advance(30s);
    ASSERT_TRUE(read_ws_text(*c, k).has_value());  // sends the ping
    ASSERT_TRUE(k.ping_sent_at.has_value());
    read_until_pong(*c, k);
    EXPECT_FALSE(k.ping_sent_at.has_value());  // the pong arrived
    // The pong restarts the count of silence. The clock now stands 59 s after the start but 29 s
    // after the pong, one second short of the next ping; counted from the start, a ping would be
    // due.
    clock.advance(29s);
    ASSERT_TRUE(read_ws_text(*c, k).has_value());
    EXPECT_FALSE(k.ping_sent_at.has_value());  // not yet another 30 s of silence
}

TEST_F(WsConn, UnansweredPingGivesUpAfterThePongWait) {
    server.on_websocket(
        "/q", [](test::WsConnection& ws) { ws.wait(orv::test::kHangDeadline); });  // reads nothing, answers nothing
    auto c = open("/q");
    ASSERT_TRUE(c.has_value());
    auto k = WsKeepalive::starting_now(clock);
    clock.advance(30s);
    ASSERT_TRUE(read_ws_text(*c, k).has_value());
    ASSERT_TRUE(k.ping_sent_at.has_value());
    // The ping went out at 30 s. At 49 s it has been pending for 19 s and the read still succeeds;
    // one second later the wait reaches 20 s and the read fails.
    clock.advance(19s);
    ASSERT_TRUE(read_ws_text(*c, k).has_value());
    clock.advance(1s);
    auto r = read_ws_text(*c, k);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), FetchError::unreachable());
}

TEST_F(WsConn, MessageOfExactlyTheLimitIsReadOneByteMoreFails) {
    const std::string limit(kWsMaxMessageBytes, 'a');
    // The two messages differ by one byte, which pins the limit as inclusive: a size equal to it
    // passes, one above it ends the connection with an error.
    server.on_websocket("/m", test::ws_script({WsStep::text(limit), WsStep::text(limit + "b")}));
    auto c = open("/m");
    ASSERT_TRUE(c.has_value());
    auto k = WsKeepalive::starting_now(clock);
    auto first = next_text(*c, k);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->text.size(), kWsMaxMessageBytes);
    auto second = next_text(*c, k);
    EXPECT_FALSE(second.has_value());
}

TEST_F(WsConn, QuietReadsReturnIdleAfterTheReadWait) {
    server.on_websocket("/i", test::ws_script({}));
    WsOptions o = fast();
    // Longer than the fixture's 50 ms, so that a read returning early stands out in the measured
    // time.
    o.read_wait = 250ms;
    auto c = connect_websocket("127.0.0.1", server.port(), "/i", o);
    ASSERT_TRUE(c.has_value());
    auto k = WsKeepalive::starting_now(clock);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i) {
        auto r = read_ws_text(*c, k);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, WsRead::Kind::Idle);
    }
    const auto took = std::chrono::steady_clock::now() - t0;
    // Two waits of 250 ms make 500 ms; the bound leaves 20 ms for timer rounding. The upper bound
    // merely catches a hang.
    EXPECT_GE(took, 480ms);  // each read waited out its read wait
    EXPECT_LT(took, orv::test::kHangDeadline);
}

TEST_F(WsConn, SendsTextAndClosesWithoutAStatusCode) {
    // Atomic because the server's handler writes it while the test body reads it.
    std::atomic<bool> closed_without_code{false};
    server.on_websocket("/c", [&](test::WsConnection& ws) {
        ws.receive(orv::test::kHangDeadline);
        // The first receive takes the text and this second one meets the close, after which the
        // close state can be examined.
        ws.receive(orv::test::kHangDeadline);
        closed_without_code = ws.closed() && !ws.close_code().has_value();
    });
    auto c = open("/c");
    ASSERT_TRUE(c.has_value());
    ASSERT_TRUE(send_ws_text(*c, R"({"op":"subscribe"})"));
    close_websocket(*c);
    // Stop the server before looking at its messages and the flag, as the handler may still be in
    // its second receive when the client has closed.
    server.stop();
    auto msgs = test::ws_messages(server);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].payload, R"({"op":"subscribe"})");
    EXPECT_TRUE(closed_without_code.load());
}

}  // namespace
}  // namespace orv::data
