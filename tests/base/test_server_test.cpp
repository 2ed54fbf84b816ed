// Raw-socket checks of the loopback test server that the HTTP tests rely on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/hang.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/support/test_ws.hpp"

namespace orv::test {
namespace {

using namespace std::chrono_literals;

// A blocking IPv4 client on the loopback address that hands the tests raw bytes, with no HTTP
// parsing that could hide a malformed reply. It owns its descriptor until destruction. The caller
// owns the receive buffer and passes the same one to read_at_least and read_frame, so bytes that
// arrive early are kept for the next call.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        // The outcome is stored because gtest's ASSERT macros return from the function and cannot
        // be used in a constructor; raw_exchange checks it afterwards.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        // After 5 s of silence recv returns -1, which the readers below treat like the end of the
        // stream, so a mute server fails a test instead of hanging it.
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(std::string_view data) {
        // With MSG_NOSIGNAL a peer that has already closed gives an error here rather than a
        // SIGPIPE that would kill the test process. A failed ASSERT leaves just this function; the
        // calling test runs on.
        ASSERT_EQ(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL), ssize_t(data.size()));
    }
    // Everything until the server closes (or 5 s pass).
    std::string read_all() {
        std::string out;
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative value an error or the timeout. Both return
            // what has arrived so far, so the caller cannot tell them apart.
            if (n <= 0) return out;
            out.append(buf, size_t(n));
        }
    }
    // Reads until `buf` holds at least n bytes; false on end of stream.
    bool read_at_least(std::string& buf, size_t n) {
        char tmp[4096];
        // n is the total size of `buf`, counting what it already holds, so callers ask for
        // buf.size() + 1 to get at least one new byte. A read may bring more than n; the surplus
        // stays in `buf`.
        while (buf.size() < n) {
            ssize_t got = ::recv(fd_, tmp, sizeof tmp, 0);
            if (got <= 0) return false;
            buf.append(tmp, size_t(got));
        }
        return true;
    }
    // Decodes from `buf` before touching the socket, since one recv may have brought several
    // frames. Returns nullopt when the stream ends or times out before a frame is complete.
    std::optional<WsFrame> read_frame(std::string& buf) {
        for (;;) {
            size_t used = 0;
            // Starts as the wrong answer, so the check below passes only if the decoder really
            // writes the flag.
            bool masked = true;
            if (auto f = ws_decode_frame(buf, used, &masked)) {
                EXPECT_FALSE(masked) << "servers never mask";
                // Removes just this frame; whatever follows is the start of the next one.
                buf.erase(0, used);
                return f;
            }
            if (!read_at_least(buf, buf.size() + 1)) return std::nullopt;
        }
    }
    int fd() const { return fd_; }

private:
    int fd_;
    bool connected_ = false;
};

// The request has to make the server close the connection, as `Connection: close` does; otherwise
// read_all sits out the 5 s timeout before it returns.
std::string raw_exchange(const TestServer& server, std::string_view request) {
    RawClient c(server.port());
    EXPECT_TRUE(c.connected());
    c.send(request);
    return c.read_all();
}

std::string get(const TestServer& server, std::string_view target) {
    return raw_exchange(server, "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
}

// Needs a reply that contains the blank line after its headers. The body comes back as sent, so a
// chunked one still shows its chunk sizes.
std::string body_of(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }

TEST(TestServer, ServesRecordedReplyAndRecordsTheRequest) {
    TestServer server;
    server.route_file("/quote", fixtures_dir() / "http/quote_ok.http");
    std::string reply = raw_exchange(server,
                                     "POST /quote?symbol=TEST HTTP/1.1\r\nHost: x\r\nX-Key: abc\r\n"
                                     "Content-Length: 5\r\nConnection: close\r\n\r\nhello");

    // The newline is part of the body: 34 characters of JSON and 1 newline make the Content-Length
    // of 35 expected below.
    const std::string body = R"({"price": 101.5, "symbol": "TEST"})"
                             "\n";
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("X-Recorded: yes\r\n"), std::string::npos);
    // The recorded Content-Length is replaced by the true one.
    EXPECT_NE(reply.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(body_of(reply), body);

    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/quote?symbol=TEST");
    EXPECT_EQ(reqs[0].path(), "/quote");
    EXPECT_EQ(reqs[0].query(), "symbol=TEST");
    // Sent as `X-Key`, looked up as `x-key`: header names match whatever their case.
    EXPECT_EQ(reqs[0].header("x-key"), "abc");
    EXPECT_EQ(reqs[0].body, "hello");
}

// The order shown is handler, queue of the path, queue for any path, fixed route, then 404. A
// queued reply is used up once served, while a route keeps answering.
TEST(TestServer, PicksRepliesInOrderOfPrecedence) {
    TestServer server;
    server.route("/a", Reply::text("route-a"));
    server.enqueue("/a", Reply::text("queued-a"));
    server.enqueue(Reply::text("queued-any"));
    // nullopt declines the request and lets the queues and routes have it.
    server.set_handler([](const RecordedRequest& r) -> std::optional<Reply> {
        if (r.path() == "/h") return Reply::text("handled");
        return std::nullopt;
    });
    struct Case {
        const char* target;
        const char* expected;  // body, or status line start
    };
    // The order of the rows matters, as each request changes what is left. `/h` consumes nothing
    // from the queues; the first `/a` takes its own queue, the second the general one, and the
    // next two fall back to the route. By `/b` both queues are empty and it has no route.
    const Case cases[] = {
        {"/h", "handled"}, {"/a", "queued-a"}, {"/a", "queued-any"},
        {"/a", "route-a"}, {"/a", "route-a"},  {"/b", "HTTP/1.1 404 Not Found"},
    };
    for (const Case& c : cases) {
        std::string reply = get(server, c.target);
        if (std::string_view(c.expected).starts_with("HTTP/")) EXPECT_EQ(reply.rfind(c.expected, 0), 0u) << c.target;
        else EXPECT_EQ(body_of(reply), c.expected) << c.target;
    }
    // All six count, including the one answered with 404.
    EXPECT_EQ(server.request_count(), std::size(cases));
}

TEST(TestServer, DechunksRequestsAndChunksReplies) {
    TestServer server;
    Reply r = Reply::text("abcdefghij");
    r.chunked = true;
    // Ten bytes in chunks of 4 go out as 4, 4 and 2, followed by the zero chunk that ends the
    // body.
    r.chunk_size = 4;
    server.enqueue(r);
    // Chunk sizes are hexadecimal: `3` and then `A`, which is 10, give the 13 bytes the server
    // must record.
    std::string reply = raw_exchange(server,
                                     "PUT /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                                     "3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n");
    EXPECT_NE(reply.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_EQ(body_of(reply), "4\r\nabcd\r\n4\r\nefgh\r\n2\r\nij\r\n0\r\n\r\n");
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].body, "abc0123456789");
}

TEST(TestServer, KeepsConnectionsAliveAndClosesWithoutReplyWhenAsked) {
    TestServer server;
    server.enqueue(Reply::text("one"));
    Reply gone;
    gone.close_without_reply = true;
    server.enqueue(gone);

    RawClient c(server.port());
    c.send("GET /1 HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string buf;
    // Waiting for the first byte of the reply keeps the second request from being sent before the
    // first is being answered. The rest of that reply may still be on its way and is collected by
    // read_all below.
    ASSERT_TRUE(c.read_at_least(buf, 1));
    c.send("GET /2 HTTP/1.1\r\nHost: x\r\n\r\n");
    // Neither request asks for a close, so it is the server dropping the second one that ends this
    // read.
    buf += c.read_all();
    // body_of returns everything after the first header block, so any byte sent for the second
    // request would show up behind "one".
    EXPECT_EQ(body_of(buf), "one") << "the second request got no bytes at all";
    EXPECT_EQ(server.request_count(), 2u);
    // Two requests over one connection prove that it was reused.
    EXPECT_EQ(server.connection_count(), 1u);
}

TEST(TestServer, StopsPromptlyWithDelayedRepliesAndOpenConnections) {
    auto started = std::chrono::steady_clock::now();
    {
        // The inner block destroys the server before the clock is read again, so the measured time
        // includes its stop.
        TestServer server;
        Reply slow = Reply::text("late");
        slow.delay = 4 * kHangDeadline;  // a stop that waited it out would blow the deadline below
        server.set_default(slow);
        RawClient waiting(server.port());
        waiting.send("GET / HTTP/1.1\r\n\r\n");
        RawClient idle(server.port());
        // Makes sure the server has the request, and so a delayed reply pending, before the block
        // ends and stops it.
        ASSERT_TRUE(server.wait_for_requests(1, kHangDeadline));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, kHangDeadline);
}

TEST(TestServer, FixtureFormatRejectsMissingFiles) {
    EXPECT_THROW(load_reply(fixtures_dir() / "http/no-such-reply.http"), std::runtime_error);
}

// --- WebSocket ---------------------------------------------------------------

TEST(TestServerWs, AcceptKeyMatchesTheProtocolExample) {
    // The sample key and answer from the WebSocket standard, RFC 6455. The scripted conversation
    // below sends the same key, so a failure here also explains one there.
    EXPECT_EQ(ws_accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(TestServerWs, FramesRoundTripAtEveryLengthForm) {
    // The sizes straddle the limits of the length field: up to 125 fits in the 7-bit form, 126 to
    // 65535 takes 16 bits and 65536 upwards takes 64.
    for (size_t n : {size_t(0), size_t(125), size_t(126), size_t(65535), size_t(65536), size_t(70000)}) {
        for (bool mask : {false, true}) {
            WsFrame f{WsOpcode::Binary, std::string(n, 'x'), true};
            // Neighbouring bytes differ and the pattern repeats only after 256, so a payload that
            // is shifted or unmasked at the wrong offset does not compare equal.
            for (size_t i = 0; i < n; ++i) f.payload[i] = char(i * 7);
            std::string wire = ws_encode_frame(f, mask);
            size_t used = 0;
            // Set to the opposite of what is expected, so a decoder that left it alone would fail.
            bool masked = !mask;
            // One byte short must read as incomplete. For an empty unmasked frame this cuts into
            // the two-byte header itself.
            EXPECT_FALSE(ws_decode_frame(std::string_view(wire).substr(0, wire.size() - 1), used)) << n;
            // The extra bytes stand for a following frame: `used` must stop at the end of the
            // first one, since readers erase exactly that many bytes.
            auto back = ws_decode_frame(wire + "tail", used, &masked);
            ASSERT_TRUE(back) << n;
            EXPECT_EQ(*back, f) << n;
            EXPECT_EQ(used, wire.size());
            EXPECT_EQ(masked, mask);
        }
    }
}

TEST(TestServerWs, RunsAScriptedConversation) {
    TestServer server;
    // Steps run in order and each expect() waits for a client message, so the client below has to
    // send at the matching points.
    server.on_websocket("/stream", ws_script({
                                       WsStep::text("hello"),
                                       WsStep::expect(),
                                       WsStep::binary(std::string("\x00\x01\x02", 3)),
                                       WsStep::ping("p"),
                                       WsStep::expect(),
                                       WsStep::close(1001, "bye"),
                                   }));
    RawClient c(server.port());
    c.send(
        "GET /stream?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    std::string buf;
    ASSERT_TRUE(c.read_at_least(buf, 4));
    while (buf.find("\r\n\r\n") == std::string::npos) ASSERT_TRUE(c.read_at_least(buf, buf.size() + 1));
    // The first frame may have arrived together with the headers, so only the header block is cut
    // off and the rest stays in `buf` for read_frame.
    std::string head = buf.substr(0, buf.find("\r\n\r\n") + 4);
    buf.erase(0, head.size());
    EXPECT_EQ(head.rfind("HTTP/1.1 101 ", 0), 0u);
    EXPECT_NE(head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);

    auto f = c.read_frame(buf);
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (WsFrame{WsOpcode::Text, "hello", true}));
    // A message in two fragments arrives joined.
    c.send(ws_encode_frame({WsOpcode::Text, "sub", false}, true));
    // The false in the frame before marks it as unfinished; this one completes it. Together they
    // satisfy a single expect() as "subscribe".
    c.send(ws_encode_frame({WsOpcode::Continuation, "scribe", true}, true));
    f = c.read_frame(buf);
    ASSERT_TRUE(f);
    // The length is given explicitly because the data starts with a zero byte, which would end a
    // plain C string at once.
    EXPECT_EQ(*f, (WsFrame{WsOpcode::Binary, std::string("\x00\x01\x02", 3), true}));
    f = c.read_frame(buf);
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (WsFrame{WsOpcode::Ping, "p", true}));
    // The pong must not count as the message the second expect() waits for; "second" does, as the
    // recorded messages confirm at the end.
    c.send(ws_encode_frame({WsOpcode::Pong, "p"}, true));
    c.send(ws_encode_frame({WsOpcode::Text, "second"}, true));
    f = c.read_frame(buf);
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (WsFrame{WsOpcode::Close, ws_close_payload(1001, "bye"), true}));
    c.send(ws_encode_frame({WsOpcode::Close, ws_close_payload(1001, "")}, true));
    EXPECT_FALSE(c.read_frame(buf)) << "the server ends the connection after the close";

    // Holds data messages only: the two fragments make one entry, and the pong and the close make
    // none.
    auto got = ws_messages(server);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, "subscribe");
    EXPECT_EQ(got[1].payload, "second");
    // The upgrade request is recorded like an ordinary HTTP request, query included.
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/stream?x=1");
}

TEST(TestServerWs, AnswersClientPingsWhileHolding) {
    TestServer server;
    std::atomic<size_t> pings{0};
    // The handler sends nothing itself, so the pong the client gets comes from the connection's
    // own receive handling. The short timeout lets the loop notice a server that is stopping.
    server.on_websocket("/ws", [&](WsConnection& ws) {
        while (!ws.closed() && !ws.server_stopping()) ws.receive(100ms);
        pings = ws.pings_received();
    });
    RawClient c(server.port());
    c.send("GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\n\r\n");
    std::string buf;
    while (buf.find("\r\n\r\n") == std::string::npos) ASSERT_TRUE(c.read_at_least(buf, buf.size() + 1));
    buf.erase(0, buf.find("\r\n\r\n") + 4);
    c.send(ws_encode_frame({WsOpcode::Ping, "are you there"}, true));
    auto f = c.read_frame(buf);
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (WsFrame{WsOpcode::Pong, "are you there", true}));
    c.send(ws_encode_frame({WsOpcode::Close, ws_close_payload(1000, "")}, true));
    f = c.read_frame(buf);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->opcode, WsOpcode::Close);
    // The handler stores its count after its loop ends, which may be later than the close frame
    // reaches the client, so the server is stopped before the count is read.
    server.stop();
    EXPECT_EQ(pings.load(), 1u);
}

// --- TLS ---------------------------------------------------------------------

// Whether a TLS client that trusts only `ca_file` (or the system roots when empty)
// completes a handshake with the server and gets a reply.
std::string tls_get(const TestServer& server, const std::string& ca_file) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ca_file.empty()) SSL_CTX_set_default_verify_paths(ctx);
    else SSL_CTX_load_verify_locations(ctx, ca_file.c_str(), nullptr);
    // An OpenSSL client does not reject an untrusted certificate by default; with this flag the
    // handshake fails instead.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    RawClient c(server.port());
    SSL* ssl = SSL_new(ctx);
    // SSL_set_fd does not take over the descriptor; RawClient still closes it, after the SSL
    // object has been freed.
    SSL_set_fd(ssl, c.fd());
    // Also requires the certificate to name this address; the chain alone would accept any
    // certificate issued by the CA.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
    std::string out;
    // A failed handshake leaves `out` empty, which is how the caller recognises a refusal.
    if (SSL_connect(ssl) == 1) {
        std::string req = "GET /secure HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        SSL_write(ssl, req.data(), int(req.size()));
        char buf[4096];
        int n;
        while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return out;
}

TEST(TestServerTls, ServesHttpsTrustedThroughTheTestCa) {
    const TestCertificates& certs = TestCertificates::shared();
    TestServer server(certs);
    server.route("/secure", Reply::text("sealed"));
    EXPECT_EQ(server.base_url(), "https://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(body_of(tls_get(server, certs.ca_file().string())), "sealed");
    EXPECT_EQ(tls_get(server, ""), "") << "the test CA must not be trusted by default";
    // The client without the test CA gave up during the handshake, so its request was never sent
    // and only the first one counts.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(TestServerTls, CarriesWebSocketsOverTls) {
    const TestCertificates& certs = TestCertificates::shared();
    TestServer server(certs);
    server.on_websocket("/ws", ws_script({WsStep::text("hi"), WsStep::expect(), WsStep::close()}));
    EXPECT_EQ(server.ws_url("/ws"), "wss://127.0.0.1:" + std::to_string(server.port()) + "/ws");

    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx, certs.ca_file().c_str(), nullptr);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    RawClient c(server.port());
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, c.fd());
    ASSERT_EQ(SSL_connect(ssl), 1);
    // Everything after the handshake has to pass through SSL_write and SSL_read, as RawClient's
    // own methods would put plain bytes on the encrypted socket and read ciphertext from it.
    auto write = [&](const std::string& data) {
        ASSERT_EQ(SSL_write(ssl, data.data(), int(data.size())), int(data.size()));
    };
    std::string buf;
    auto read_more = [&] {
        char tmp[4096];
        int n = SSL_read(ssl, tmp, sizeof tmp);
        if (n > 0) buf.append(tmp, size_t(n));
        return n > 0;
    };
    // The TLS counterpart of RawClient::read_frame: decode what is buffered, read more when the
    // frame is incomplete, and give up when the read fails.
    auto next_frame = [&]() -> std::optional<WsFrame> {
        for (;;) {
            size_t used = 0;
            if (auto f = ws_decode_frame(buf, used)) {
                buf.erase(0, used);
                return f;
            }
            if (!read_more()) return std::nullopt;
        }
    };
    write("GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a2V5\r\n\r\n");
    while (buf.find("\r\n\r\n") == std::string::npos) ASSERT_TRUE(read_more());
    EXPECT_EQ(buf.rfind("HTTP/1.1 101 ", 0), 0u);
    buf.erase(0, buf.find("\r\n\r\n") + 4);
    auto f = next_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload, "hi");
    write(ws_encode_frame({WsOpcode::Text, "yo"}, true));
    // The close step comes after expect(), so this frame also shows that "yo" has been received
    // before the recorded messages are read.
    f = next_frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->opcode, WsOpcode::Close);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    auto got = ws_messages(server);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, "yo");
}

}  // namespace
}  // namespace orv::test
