// The WebSocket layer is Boost.Beast over Asio and OpenSSL. Every operation is
// asynchronous on a private io_context that the calling thread runs for a
// bounded time, so a read can give up after the read wait while the pending
// read stays queued and the session stays usable for the next call.
#include "data/ws_connection.hpp"

#include "base/thread_end.hpp"
#include "data/http.hpp"
#include "data/tls_roots.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::data {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kBufferBytes = 128u * 1024;
// A caller-initiated close waits this long at most for the peer's answer.
constexpr std::chrono::milliseconds kCloseWait{1'000};
// A ping that cannot be written within this long counts as a failed write.
constexpr std::chrono::milliseconds kPingWriteLimit{10'000};
// How often a wait looks whether the process stops its transfers.
constexpr std::chrono::milliseconds kStopCheck{50};

// The addresses of `host`, looked up on a thread of its own and waited for in
// short slices: a closing program does not wait out a lookup that the network
// never answers, and the thread finishes that lookup alone. None on failure or stop.
std::optional<std::vector<tcp::endpoint>> lookup_host(const std::string& host, std::uint16_t port) {
    error_code addr_ec;
    if (const auto literal = asio::ip::make_address(host, addr_ec); !addr_ec)
        return std::vector<tcp::endpoint>{tcp::endpoint(literal, port)};
    struct Lookup {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::vector<tcp::endpoint> found;
    };
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host, port] {
            asio::io_context ioc{1};
            tcp::resolver resolver(ioc);
            error_code ec;
            const auto results = resolver.resolve(host, std::to_string(port), ec);
            std::vector<tcp::endpoint> found;
            if (!ec)
                for (const auto& entry : results) found.push_back(entry.endpoint());
            {
                std::lock_guard lock(lookup->m);
                lookup->found = std::move(found);
                lookup->done = true;
            }
            lookup->cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(lookup->m);
    while (!lookup->cv.wait_for(lock, kStopCheck, [&] { return lookup->done; }))
        if (transfers_stopped()) return std::nullopt;
    if (lookup->found.empty()) return std::nullopt;
    return std::move(lookup->found);
}

// The compiled-in roots as one TLS context, built on first use and shared.
struct RootStore {
    std::mutex m;
    std::shared_ptr<asio::ssl::context> ctx;
};

RootStore& roots() {
    static RootStore r;
    return r;
}

// Certificates in `pem` added to `store`; how many.
int add_pem_certificates(X509_STORE* store, std::string_view pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return 0;
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1) ++added;
        X509_free(cert);
    }
    ERR_clear_error();  // the end of the text leaves a "no start line" error behind
    BIO_free(bio);
    return added;
}

std::shared_ptr<asio::ssl::context> make_context(std::string_view pem) {
    base::add_thread_end_hook(&OPENSSL_thread_stop);  // the threads that use it release their state
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    SSL_CTX* native = ctx->native_handle();
    // A fresh, empty store: the system's certificates are never consulted.
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    if (add_pem_certificates(store, pem) == 0) {
        X509_STORE_free(store);
        return nullptr;
    }
    SSL_CTX_set_cert_store(native, store);
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    ctx->set_verify_mode(asio::ssl::verify_peer);
    return ctx;
}

std::shared_ptr<asio::ssl::context> tls_context() {
    RootStore& r = roots();
    std::lock_guard lock(r.m);
    if (!r.ctx) r.ctx = make_context(builtin_tls_roots_pem());
    return r.ctx;
}

// The opening request carries exactly these headers, in this order.
void shape_request(websocket::request_type& req) {
    const std::string host(req[beast::http::field::host]);
    const std::string key(req[beast::http::field::sec_websocket_key]);
    while (req.begin() != req.end()) req.erase(req.begin());
    req.insert(beast::http::field::host, host);
    req.insert(beast::http::field::connection, "Upgrade");
    req.insert(beast::http::field::upgrade, "websocket");
    req.insert(beast::http::field::sec_websocket_version, "13");
    req.insert(beast::http::field::sec_websocket_key, key);
}

}  // namespace

struct WsConnection::Impl {
    asio::io_context ioc{1};
    std::shared_ptr<asio::ssl::context> tls;  // outlives the stream that uses it
    websocket::stream<asio::ssl::stream<tcp::socket>> ws;
    beast::flat_buffer buffer;
    const base::Clock* clock;
    std::chrono::milliseconds read_wait;
    std::optional<std::chrono::milliseconds> send_timeout;

    bool read_pending = false;
    bool read_done = false;
    error_code read_ec;
    bool control_seen = false;  // a ping, pong or close arrived since the last look
    bool failed = false;

    Impl(std::shared_ptr<asio::ssl::context> ctx, const base::Clock* c, std::chrono::milliseconds wait)
        : tls(std::move(ctx)), ws(ioc, *tls), clock(c), read_wait(wait) {}

    ~Impl() {
        error_code ignored;
        beast::get_lowest_layer(ws).close(ignored);
    }

    // Runs the io_context until `done` holds or `limit` has passed (real time,
    // since the socket waits in real time), or, when `stoppable`, the process
    // stops its transfers. False on time-out or stop.
    bool run_until(const bool& done, std::chrono::milliseconds limit, bool stoppable = true) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done) {
            if (stoppable && transfers_stopped()) return false;
            ioc.restart();
            const auto slice = std::min(deadline, std::chrono::steady_clock::now() + kStopCheck);
            if (ioc.run_one_until(slice) == 0 && (ioc.stopped() || std::chrono::steady_clock::now() >= deadline))
                return done;  // out of time, or nothing left that could finish it
        }
        return true;
    }

    // Runs an operation to its end within `limit`; on time-out the socket is
    // closed so the operation ends, and the result is `timed_out`.
    template <class Start>
    error_code run_op(std::chrono::milliseconds limit, Start&& start) {
        bool done = false;
        error_code result;
        start([&](error_code ec, auto&&...) {
            result = ec;
            done = true;
        });
        if (run_until(done, limit)) return result;
        // The closed socket ends the operation at once; its handler runs
        // here, while what it writes to still exists, stop or no stop.
        error_code ignored;
        beast::get_lowest_layer(ws).close(ignored);
        run_until(done, std::chrono::milliseconds(2'000), false);
        if (!done) failed = true;  // its handler must never run in a later call
        return asio::error::timed_out;
    }

    void start_read() {
        read_pending = true;
        ws.async_read(buffer, [this](error_code ec, std::size_t) {
            read_pending = false;
            read_done = true;
            read_ec = ec;
        });
    }
};

WsConnection::WsConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsConnection::WsConnection(WsConnection&&) noexcept = default;
WsConnection& WsConnection::operator=(WsConnection&&) noexcept = default;
WsConnection::~WsConnection() = default;

WsKeepalive WsKeepalive::starting_now(const base::Clock& clock) {
    WsKeepalive k;
    k.last_message = clock.mono();
    return k;
}

Fetched<WsConnection> connect_websocket(std::string_view host, std::uint16_t port, std::string_view path,
                                        const WsOptions& options) {
    const auto unreachable = [] { return std::unexpected(FetchError::unreachable()); };
    // Roots that hold no certificate trust nothing: the connection is refused.
    auto ctx = options.trusted_roots ? make_context(*options.trusted_roots) : tls_context();
    if (!ctx) return unreachable();
    const base::Clock* clock = options.clock ? options.clock : &base::system_clock();
    auto impl = std::make_unique<WsConnection::Impl>(std::move(ctx), clock, options.read_wait);
    const std::string host_text(host);

    // 1. Resolution (an address text is used as it stands).
    if (transfers_stopped()) return unreachable();
    const auto endpoints = lookup_host(host_text, port);
    if (!endpoints) return unreachable();

    // 2. Each address in turn, with its own connect limit.
    tcp::socket& socket = beast::get_lowest_layer(impl->ws);
    bool connected = false;
    for (const tcp::endpoint& endpoint : *endpoints) {
        if (transfers_stopped()) return unreachable();
        error_code open_ec;
        socket.close(open_ec);
        error_code r =
            impl->run_op(options.connect_timeout, [&](auto handler) { socket.async_connect(endpoint, handler); });
        if (!r) {
            connected = true;
            break;
        }
    }
    if (!connected) return unreachable();

    // 3. TLS with the host as the server name and for the certificate check.
    SSL* ssl = impl->ws.next_layer().native_handle();
    error_code addr_ec;
    const auto literal = asio::ip::make_address(host_text, addr_ec);
    if (addr_ec) {
        if (!SSL_set_tlsext_host_name(ssl, host_text.c_str())) return unreachable();
        if (SSL_set1_host(ssl, host_text.c_str()) != 1) return unreachable();
    } else {
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), literal.to_string().c_str()) != 1) return unreachable();
    }
    if (impl->run_op(options.handshake_timeout, [&](auto handler) {
            impl->ws.next_layer().async_handshake(asio::ssl::stream_base::client, handler);
        }))
        return unreachable();

    // 4. The upgrade, with the fixed request and the client's limits.
    impl->ws.set_option(websocket::stream_base::decorator(&shape_request));
    impl->ws.read_message_max(kWsMaxMessageBytes);
    impl->ws.write_buffer_bytes(kBufferBytes);
    impl->ws.auto_fragment(false);
    impl->buffer.reserve(kBufferBytes);
    websocket::response_type response;
    const std::string authority = host_text + ":" + std::to_string(port);
    if (impl->run_op(options.handshake_timeout,
                     [&](auto handler) { impl->ws.async_handshake(response, authority, std::string(path), handler); }))
        return unreachable();
    // We asked for no subprotocol, so an answer that names one is not ours.
    if (response.find(beast::http::field::sec_websocket_protocol) != response.end()) return unreachable();

    WsConnection::Impl* raw = impl.get();
    impl->ws.control_callback([raw](websocket::frame_type, beast::string_view) { raw->control_seen = true; });
    return WsConnection(std::move(impl));
}

Fetched<WsRead> read_ws_text(WsConnection& connection, WsKeepalive& keepalive) {
    auto& c = connection.impl();
    const auto unreachable = [&c] {
        c.failed = true;
        return std::unexpected(FetchError::unreachable());
    };
    if (c.failed || (!c.read_pending && !c.read_done && !c.ws.is_open())) return unreachable();
    if (!c.read_pending && !c.read_done) c.start_read();
    c.run_until(c.read_done, c.read_wait);

    const auto signs_of_life = [&] {
        keepalive.ping_sent_at.reset();
        keepalive.last_message = c.clock->mono();
        record_data_success(c.clock->now_ms());
    };
    if (c.read_done) {
        c.read_done = false;
        c.control_seen = false;
        if (c.read_ec) return unreachable();  // closed by the peer, reset, too large, TLS or protocol failure
        signs_of_life();
        const bool text = c.ws.got_text();
        std::string message = text ? beast::buffers_to_string(c.buffer.data()) : std::string();
        c.buffer.consume(c.buffer.size());
        if (!text) return WsRead::idle();
        return WsRead::message(std::move(message));
    }
    if (c.control_seen) {
        // A ping or pong in the middle of a read: the line is alive.
        c.control_seen = false;
        signs_of_life();
        return WsRead::idle();
    }

    const auto now = c.clock->mono();
    const auto since = [&](std::chrono::steady_clock::time_point t) {
        return now > t ? now - t : std::chrono::steady_clock::duration::zero();  // a clock that went back: no time
    };
    if (keepalive.ping_sent_at) {
        if (since(*keepalive.ping_sent_at) >= keepalive.pong_wait) return unreachable();
        return WsRead::idle();
    }
    if (since(keepalive.last_message) < keepalive.idle_ping) return WsRead::idle();
    const error_code ec =
        c.run_op(c.send_timeout.value_or(kPingWriteLimit), [&](auto handler) { c.ws.async_ping({}, handler); });
    if (ec) return unreachable();
    keepalive.ping_sent_at = now;
    return WsRead::idle();
}

bool send_ws_text(WsConnection& connection, std::string_view text) {
    auto& c = connection.impl();
    if (c.failed) return false;
    c.ws.text(true);
    // Without a limit of the owner's, a write waits as long as the peer takes.
    const auto limit = c.send_timeout.value_or(std::chrono::hours(24 * 365));
    const error_code ec =
        c.run_op(limit, [&](auto handler) { c.ws.async_write(asio::buffer(text.data(), text.size()), handler); });
    if (ec) c.failed = true;
    return !ec;
}

void close_websocket(WsConnection& connection) {
    auto& c = connection.impl();
    if (c.failed || !c.ws.is_open()) return;
    (void)c.run_op(kCloseWait, [&](auto handler) { c.ws.async_close(websocket::close_reason{}, handler); });
    c.failed = true;
}

void set_ws_send_timeout(WsConnection& connection, std::chrono::milliseconds timeout) {
    connection.impl().send_timeout = timeout;
}

}  // namespace orv::data
