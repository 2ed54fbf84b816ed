// The server side of WebSocket connections in the test server, and the frame
// codec that raw test clients use too.
//
// A test registers a script for a path with `TestServer::on_websocket`; after
// the handshake the script runs on the connection's thread with a
// `WsConnection`. `ws_script` builds such a script from a list of steps.
// Messages received through `receive` are recorded on the server
// (`ws_messages`).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/hang.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_stream.hpp"

namespace orv::test {

enum class WsOpcode : std::uint8_t {
    Continuation = 0,
    Text = 1,
    Binary = 2,
    Close = 8,
    Ping = 9,
    Pong = 10,
};

struct WsFrame {
    WsOpcode opcode = WsOpcode::Text;
    std::string payload;
    bool fin = true;
    friend bool operator==(const WsFrame&, const WsFrame&) = default;
};

// One frame on the wire; clients must mask (`mask` true), servers must not.
std::string ws_encode_frame(const WsFrame& frame, bool mask);
// Decodes the frame at the front of `data`: nothing while it is incomplete;
// otherwise the frame, with `consumed` set to its length on the wire.
std::optional<WsFrame> ws_decode_frame(std::string_view data, std::size_t& consumed, bool* masked = nullptr);
// The Sec-WebSocket-Accept value for a client's Sec-WebSocket-Key.
std::string ws_accept_key(std::string_view client_key);
// The payload of a close frame: the code (big-endian) and the reason.
std::string ws_close_payload(std::uint16_t code, std::string_view reason);

class WsConnection {
public:
    WsConnection(TestServer::Impl& server, detail::Stream& stream, RecordedRequest request);

    const RecordedRequest& request() const { return request_; }

    bool send_text(std::string_view text);
    bool send_binary(std::string_view data);
    bool send_ping(std::string_view payload = {});
    bool send_pong(std::string_view payload = {});
    // Sends a close frame; the connection then waits briefly for the peer's close.
    bool send_close(std::uint16_t code = 1000, std::string_view reason = {});
    bool send_frame(const WsFrame& frame);

    // The next text or binary message (fragments joined). Pings are answered
    // with pongs, pongs are counted, a close is answered. Nothing on time-out,
    // on close, or when the server stops.
    std::optional<WsFrame> receive(std::chrono::milliseconds timeout);
    // Sleeps; false when the server is stopping.
    bool wait(std::chrono::milliseconds time);
    // Ends the TCP connection without a close frame.
    void drop();

    bool closed() const { return closed_; }
    bool server_stopping() const;
    std::optional<std::uint16_t> close_code() const { return close_code_; }
    std::size_t pings_received() const { return pings_; }
    std::size_t pongs_received() const { return pongs_; }

private:
    TestServer::Impl& server_;
    detail::Stream& stream_;
    RecordedRequest request_;
    bool closed_ = false;
    bool close_sent_ = false;
    std::optional<std::uint16_t> close_code_;
    std::size_t pings_ = 0;
    std::size_t pongs_ = 0;
};

// One step of a scripted WebSocket conversation.
struct WsStep {
    enum class Kind { SendText, SendBinary, SendPing, Expect, Wait, Close, Drop };
    Kind kind = Kind::SendText;
    std::string payload;
    std::chrono::milliseconds time{0};
    std::uint16_t code = 1000;

    static WsStep text(std::string payload);
    static WsStep binary(std::string payload);
    static WsStep ping(std::string payload = {});
    // Waits up to `timeout` for one message from the client (recorded on the server).
    static WsStep expect(std::chrono::milliseconds timeout = kHangDeadline);
    static WsStep wait(std::chrono::milliseconds time);
    static WsStep close(std::uint16_t code = 1000, std::string reason = {});
    static WsStep drop();
};

// Runs the steps in order; after the last one (unless it closed or dropped)
// keeps reading, answering pings, until the client closes or the server stops.
WsHandler ws_script(std::vector<WsStep> steps);

// Every text or binary message the server received through `receive`, in order.
std::vector<WsFrame> ws_messages(const TestServer& server);

}  // namespace orv::test
