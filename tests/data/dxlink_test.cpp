/*
 * These tests run the DXLink client against scripted websocket servers on the local machine. The
 * client connects, sets up and authorizes, opens the feed channel and then reads messages; the
 * tests enter at each of these steps and compare what the client returns with what the server
 * recorded. Keepalive and deadline tests move the fixture's clock by hand instead of waiting. A
 * failure, an abandoned wait and a read that brings nothing are three different results, and
 * callers rely on telling them apart.
 */
#include "data/tastytrade/dxlink.hpp"

#include <gtest/gtest.h>

#include "tests/data/crypto_fixture.hpp"
#include "tests/data/dxlink_server.hpp"

namespace orv::data::tastytrade {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::DxlinkScript;
using test::DxlinkServer;

class Dxlink : public test::CryptoExchange {
protected:
    // Registers the handler before dialing, so the path is ready when the client arrives. Tests
    // that connect more than once on the shared server pass a path of their own.
    Fetched<DxlinkConnection> connect(DxlinkServer& dx, std::string path = "/realtime") {
        server.on_websocket(path, dx.handler());
        WsOptions o = config().ws;
        return dxlink_connect("wss://127.0.0.1:" + std::to_string(server.port()) + path, o);
    }
    // Lets every wait run its course; AbandonedHandshakeIsNoFailure passes the opposite.
    KeepGoing always = [] { return true; };
};

TEST_F(Dxlink, AddressesAreChecked) {
    // Each address breaks one rule: a plain ws scheme, user info, a fragment, an empty host, a
    // scheme that is not a websocket. The exact error tells a refused address from a connection
    // that failed.
    for (const char* url : {"ws://h/x", "wss://user@h/x", "wss://h/x#frag", "wss:///x", "https://h"}) {
        auto c = dxlink_connect(url);
        ASSERT_FALSE(c) << url;
        EXPECT_EQ(c.error(), FetchError::failed("tastytrade returned an invalid DXLink address.")) << url;
    }
    DxlinkServer dx({});
    server.on_websocket("/", dx.handler());
    // An address without a path is valid and must be requested as "/".
    auto c = dxlink_connect("wss://127.0.0.1:" + std::to_string(server.port()), config().ws);
    ASSERT_TRUE(c);
    EXPECT_EQ(server.requests().at(0).target, "/");
}

TEST_F(Dxlink, HandshakePaths) {
    struct Case {
        bool authorized_first;
        bool refuse;
        std::vector<std::string> sent;
        bool refused;
    };
    // The script says UNAUTHORIZED before any AUTH in the last two rows, and that only prompts the
    // client to send its token. The same state after AUTH means the token was refused. When the
    // server authorizes at once, no token is sent.
    const Case cases[] = {
        {true, false, {"SETUP"}, false},
        {false, false, {"SETUP", "AUTH"}, false},
        {false, true, {"SETUP", "AUTH"}, true},
    };
    for (const auto& c : cases) {
        DxlinkScript s;
        s.authorized_first = c.authorized_first;
        s.refuse_token = c.refuse;
        DxlinkServer dx(s);
        // Each row has its own server, so it can be stopped before the record is read without
        // ending the other rows.
        test::TestServer own(test::TestCertificates::shared());
        own.on_websocket("/realtime", dx.handler());
        auto conn = dxlink_connect("wss://127.0.0.1:" + std::to_string(own.port()) + "/realtime", config().ws);
        ASSERT_TRUE(conn);
        auto r = dxlink_setup(*conn, "qt", always);
        if (c.refused) {
            ASSERT_FALSE(r);
            // Marks a refused token apart from other setup errors, which carry the same error
            // type.
            EXPECT_TRUE(r.error().token_refused);
        } else {
            ASSERT_TRUE(r);
            EXPECT_TRUE(*r);
            EXPECT_TRUE(conn->authorized);
        }
        // The handler's loop ends when the socket closes or the server stops, so the record is
        // compared only after both.
        dxlink_close(*conn);
        own.stop();
        EXPECT_EQ(dx.types(), c.sent);
        EXPECT_EQ(
            dx.received().at(0).dump(),
            R"({"acceptKeepaliveTimeout":60,"channel":0,"keepaliveTimeout":60,"type":"SETUP","version":"0.1-orvantis/0.3.4"})");
    }
}

TEST_F(Dxlink, KeepaliveIntervalFromTheServersSetup) {
    struct Case {
        json timeout;
        std::chrono::milliseconds every;
    };
    // The interval never leaves the range seen here: 60 and 120 seconds both give 30 s, and 0.2
    // gives 250 ms. Zero, a negative number and a number sent as text also give 30 s.
    const Case cases[] = {{60, 30s}, {0.2, 250ms}, {120, 30s}, {0, 30s}, {-5, 30s}, {"60", 30s}};
    for (const auto& c : cases) {
        DxlinkScript s;
        s.authorized_first = true;
        s.keepalive_timeout = c.timeout;
        DxlinkServer dx(s);
        // The distance from the start of the table is the row number, giving /k0 to /k5, one path
        // per script on the shared server.
        auto conn = connect(dx, "/k" + std::to_string(&c - cases));
        ASSERT_TRUE(conn);
        ASSERT_TRUE(dxlink_setup(*conn, "qt", always));
        EXPECT_EQ(conn->keepalive_every, c.every) << c.timeout.dump();
        dxlink_close(*conn);
    }
}

TEST_F(Dxlink, OpenFeedAndChannelMessages) {
    DxlinkScript s;
    s.authorized_first = true;
    s.after_subscription = {};
    DxlinkServer dx(s);
    auto conn = connect(dx);
    ASSERT_TRUE(conn);
    // No dxlink_setup comes first: opening the feed performs the handshake itself and then
    // requests the channel.
    auto open = dxlink_open_feed(*conn, "qt", always);
    ASSERT_TRUE(open && *open);
    // The server records a message before it answers, so once the open has returned, the channel
    // request is sure to be the last entry.
    auto req = dx.received().back();
    EXPECT_EQ(req.dump(),
              R"({"channel":3,"parameters":{"contract":"AUTO"},"service":"FEED","type":"CHANNEL_REQUEST"})");

    DxlinkScript other;
    other.authorized_first = true;
    // The channel opens, but for another service, and the client must refuse it.
    other.channel_service = "HISTORY";
    DxlinkServer dx2(other);
    auto conn2 = connect(dx2, "/other");
    ASSERT_TRUE(conn2);
    auto bad = dxlink_open_feed(*conn2, "qt", always);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().error, unexpected_message());

    struct Msg {
        json m;
        std::optional<std::string> error;
    };
    // A timeout has its own wording and other error codes share a general one. Feed data is no
    // error and gives nothing.
    const Msg msgs[] = {
        {{{"type", "CHANNEL_CLOSED"}, {"channel", 3}}, "tastytrade DXLink closed the market-data channel."},
        {{{"type", "ERROR"}, {"channel", 3}, {"error", "TIMEOUT"}}, "tastytrade DXLink timed out."},
        {{{"type", "ERROR"}, {"channel", 3}, {"error", "BAD_ACTION"}},
         "tastytrade DXLink rejected a market-data request."},
        {{{"type", "FEED_DATA"}, {"channel", 3}}, std::nullopt},
    };
    for (const auto& m : msgs) {
        auto e = dxlink_channel_error(m.m);
        EXPECT_EQ(e.has_value(), m.error.has_value());
        if (e) {
            EXPECT_EQ(e->text, *m.error);
        }
    }
}

TEST_F(Dxlink, ReadingFiltersAndFails) {
    struct Case {
        std::string text;
        std::optional<std::string> error;
        // True when the text itself reaches the caller. False without an error means it was
        // dropped in silence.
        bool returned;
    };
    // The same TIMEOUT error fails the read on channel 3 and is ignored on channel 5. A channel of
    // -1 or 3.5 is no channel number at all, so it is an error and not just dropped.
    const Case cases[] = {
        {R"({"type":"KEEPALIVE","channel":3})", std::nullopt, false},
        {R"({"type":"FEED_DATA","channel":5,"data":[]})", std::nullopt, false},  // not channel 0 or 3
        {R"({"type":"ERROR","channel":5,"error":"TIMEOUT"})", std::nullopt, false},
        {R"({"type":"ERROR","channel":3,"error":"TIMEOUT"})", "tastytrade DXLink timed out.", false},
        {R"({"type":"FEED_DATA","channel":3,"data":[]})", std::nullopt, true},
        {R"({"type":"X","channel":-1})", std::string(kUnexpectedText), false},
        {R"({"type":"X","channel":3.5})", std::string(kUnexpectedText), false},
        {"not json", std::string(kUnexpectedText), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        DxlinkScript s;
        s.authorized_first = true;
        s.after_subscription = {};
        DxlinkServer dx(s);
        const std::string path = "/r" + std::to_string(n++);
        // A message that is always returned follows, so a dropped one is known
        // to have been read however late it arrives.
        const std::string after = R"({"type":"FEED_DATA","channel":3,"data":["after"]})";
        server.on_websocket(path, test::ws_script({test::WsStep::text(c.text), test::WsStep::text(after)}));
        auto conn = dxlink_connect("wss://127.0.0.1:" + std::to_string(server.port()) + path, config().ws);
        ASSERT_TRUE(conn);
        std::optional<json> first;
        std::optional<std::string> error;
        // Measured on the real clock, since the fixture's clock moves only when a test advances
        // it.
        const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
        // A read may succeed without a message, for example after dropping one, so it is repeated
        // until a message or an error comes.
        while (!first && !error && std::chrono::steady_clock::now() < until) {
            auto m = dxlink_read_feed_message(*conn);
            if (!m) error = m.error().error.text;
            else if (m->has_value()) first = **m;
        }
        EXPECT_EQ(error, c.error) << c.text;
        if (!c.error) {
            ASSERT_TRUE(first) << c.text;
            // If the first message differs from the marker, the text under test was returned; if
            // it is the marker, the text was dropped.
            EXPECT_EQ(*first != json::parse(after), c.returned) << c.text;
        }
    }
}

TEST_F(Dxlink, SilenceKeepalivesAndTheHandshakeDeadline) {
    DxlinkScript s;
    s.authorized_first = true;
    DxlinkServer dx(s);
    auto conn = connect(dx);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(dxlink_setup(*conn, "qt", always));
    // 30 s is the interval agreed in the setup, so a KEEPALIVE is due. The scripted server records
    // it but has no answer for it, so the next 30 s bring the silence to a minute and the read
    // fails.
    clock.advance(30s);
    ASSERT_TRUE(dxlink_read_message(*conn));  // sends a KEEPALIVE first
    clock.advance(30s);
    auto r = dxlink_read_message(*conn);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().error, FetchError::service_failed("tastytrade DXLink stopped responding."));
    dxlink_close(*conn);
    server.stop();
    auto types = dx.types();
    EXPECT_NE(std::find(types.begin(), types.end(), "KEEPALIVE"), types.end());

    test::TestServer chatty(test::TestCertificates::shared());
    // This server never answers SETUP but keeps sending, each message moving the clock by 100 ms.
    // Steady traffic must not put off the handshake deadline.
    chatty.on_websocket("/c", [&](test::WsConnection& ws) {
        // Chatters on until the client gives up, however late its handshake starts.
        while (ws.send_text(R"({"type":"FEED_DATA","channel":3,"data":[]})") && ws.wait(5ms)) clock.advance(100ms);
    });
    auto c2 = dxlink_connect("wss://127.0.0.1:" + std::to_string(chatty.port()) + "/c", config().ws);
    ASSERT_TRUE(c2);
    auto late = dxlink_setup(*c2, "qt", always);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().error, FetchError::service_failed("tastytrade DXLink did not finish connecting."));
}

TEST_F(Dxlink, AbandonedHandshakeIsNoFailure) {
    DxlinkScript s;
    s.before_setup_reply = {R"({"type":"FEED_DATA","channel":3,"data":[]})"};
    DxlinkServer dx(s);
    auto conn = connect(dx);
    ASSERT_TRUE(conn);
    // Stopping early gives a successful result holding false, so a caller who cancels sees no
    // error.
    auto r = dxlink_setup(*conn, "qt", [] { return false; });
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
}

TEST(DxlinkCount, SlotsBelowTheLimit) {
    DxlinkConnectionCount count;
    // Four slots fill a limit of 4 and the next try fails without being counted. A limit of 5 then
    // admits a fifth. The slot object below takes over one that is already counted and gives it
    // back at the end of its scope, which leaves 4.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(count.try_take(4));
    EXPECT_FALSE(count.try_take(4));
    EXPECT_TRUE(count.try_take(5));
    { DxlinkSlot slot(count); }
    EXPECT_EQ(count.open(), 4u);
}

}  // namespace
}  // namespace orv::data::tastytrade
