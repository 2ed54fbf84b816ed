// The one way live streams reach their services: a WebSocket over TLS with a
// short read wait (so the reading thread gets control back four times a
// second), pings on a quiet line, and every failure reported as "no reply".
//
// A connection belongs to the thread that opened it; nothing here is locked.
#pragma once

#include "base/clock.hpp"
#include "data/source.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv::data {

// Largest incoming message and frame.
inline constexpr std::size_t kWsMaxMessageBytes = 8u * 1024 * 1024;

// Liveness of one connection, kept by its owner next to it.
struct WsKeepalive {
    std::optional<std::chrono::steady_clock::time_point> ping_sent_at;  // empty: no ping outstanding
    std::chrono::steady_clock::time_point last_message;
    std::chrono::milliseconds idle_ping{30'000};  // silence after which a ping is sent
    std::chrono::milliseconds pong_wait{20'000};  // after a ping, how long until the line counts as dead

    // No ping outstanding, the last message now, 30 s and 20 s.
    static WsKeepalive starting_now(const base::Clock& clock = base::system_clock());
};

struct WsOptions {
    std::chrono::milliseconds connect_timeout{8'000};     // per resolved address
    std::chrono::milliseconds handshake_timeout{10'000};  // the TLS and the upgrade exchange, each
    std::chrono::milliseconds read_wait{250};             // longest wait of one read
    const base::Clock* clock = nullptr;                   // null: the system clock
    // PEM roots used instead of the compiled-in list (tests trust their own authority).
    std::shared_ptr<const std::string> trusted_roots;
};

class WsConnection {
public:
    struct Impl;
    explicit WsConnection(std::unique_ptr<Impl> impl);
    WsConnection(WsConnection&&) noexcept;
    WsConnection& operator=(WsConnection&&) noexcept;
    ~WsConnection();  // closes the socket without a closing handshake

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

struct WsRead {
    enum class Kind : std::uint8_t { Text, Idle };
    Kind kind = Kind::Idle;
    std::string text;  // Text

    static WsRead idle() { return {}; }
    static WsRead message(std::string t) { return {Kind::Text, std::move(t)}; }
};

// Opens wss://<host>:<port><path>. Every failure is `Unreachable`; nothing is retried.
Fetched<WsConnection> connect_websocket(std::string_view host, std::uint16_t port, std::string_view path,
                                        const WsOptions& options = {});
// The next text message, or Idle after the read wait (or after any other
// message); pings the peer after `idle_ping` of silence and gives up
// `pong_wait` after an unanswered ping.
Fetched<WsRead> read_ws_text(WsConnection& connection, WsKeepalive& keepalive);
// One text message, written and flushed. False when the connection failed.
bool send_ws_text(WsConnection& connection, std::string_view text);
// Starts the closing handshake (a close frame without a status code) and
// ignores its outcome; the caller then drops the connection.
void close_websocket(WsConnection& connection);
// A limit on each later write (none by default).
void set_ws_send_timeout(WsConnection& connection, std::chrono::milliseconds timeout);

}  // namespace orv::data
