#include "tests/support/test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/test_server_impl.hpp"
#include "tests/support/test_tls.hpp"

namespace orv::test {
namespace {

constexpr std::size_t kMaxHeaderBytes = 1 << 20;

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

const char* reason_phrase(int status) {
    switch (status) {
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Status";
    }
}

std::string gzip(std::string_view data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("gzip failed");
    return out;
}

const std::string* find_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return &v;
    return nullptr;
}

// Reads until the buffer holds `needle`; false when the peer is gone first.
bool read_until(detail::Stream& s, std::string_view needle, std::size_t limit) {
    char buf[16 * 1024];
    while (s.pending.find(needle) == std::string::npos) {
        if (s.pending.size() > limit) return false;
        std::size_t n = s.read_some(buf, sizeof buf);
        if (n == 0) return false;
        s.pending.append(buf, n);
    }
    return true;
}

bool read_exactly(detail::Stream& s, std::size_t n, std::string& out) {
    char buf[16 * 1024];
    while (s.pending.size() < n) {
        std::size_t got = s.read_some(buf, sizeof buf);
        if (got == 0) return false;
        s.pending.append(buf, got);
    }
    out.append(s.pending, 0, n);
    s.pending.erase(0, n);
    return true;
}

std::optional<RecordedRequest> read_request(detail::Stream& s) {
    if (!read_until(s, "\r\n\r\n", kMaxHeaderBytes)) return std::nullopt;
    std::size_t end = s.pending.find("\r\n\r\n");
    std::string head = s.pending.substr(0, end);
    s.pending.erase(0, end + 4);

    RecordedRequest req;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    {
        std::istringstream first(trim(line));
        first >> req.method >> req.target >> req.version;
        if (req.method.empty() || req.target.empty()) return std::nullopt;
    }
    while (std::getline(lines, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        req.headers.emplace_back(trim(std::string_view(line).substr(0, colon)),
                                 trim(std::string_view(line).substr(colon + 1)));
    }
    if (const std::string* te = find_header(req.headers, "Transfer-Encoding"); te && iequals(*te, "chunked")) {
        for (;;) {
            if (!read_until(s, "\r\n", kMaxHeaderBytes)) return std::nullopt;
            std::size_t eol = s.pending.find("\r\n");
            std::size_t size = std::stoul(s.pending.substr(0, eol), nullptr, 16);
            s.pending.erase(0, eol + 2);
            std::string chunk;
            if (!read_exactly(s, size + 2, chunk)) return std::nullopt;
            if (size == 0) break;
            req.body.append(chunk, 0, size);
        }
    } else if (const std::string* cl = find_header(req.headers, "Content-Length")) {
        if (!read_exactly(s, std::stoul(*cl), req.body)) return std::nullopt;
    }
    return req;
}

void ignore_sigpipe() {
    static const bool done = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

}  // namespace

// --- requests and replies ----------------------------------------------------

std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

std::string RecordedRequest::query() const {
    auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

std::string RecordedRequest::header(std::string_view name) const {
    const std::string* v = find_header(headers, name);
    return v ? *v : std::string();
}

bool RecordedRequest::has_header(std::string_view name) const { return find_header(headers, name) != nullptr; }

Reply Reply::json(std::string body, int status) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", "application/json");
    return r;
}

Reply Reply::text(std::string body, int status, std::string content_type) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(content_type));
    return r;
}

Reply Reply::status_only(int status) {
    Reply r;
    r.status = status;
    return r;
}

Reply& Reply::with_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Reply load_reply(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("recorded reply not found: " + file.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    Reply r;
    std::size_t pos = 0;
    auto next_line = [&](std::string& line) {
        if (pos >= text.size()) return false;
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = std::min(eol + 1, text.size() + 1);
        return true;
    };
    std::string line;
    do {
        if (!next_line(line)) throw std::runtime_error("empty recorded reply: " + file.string());
    } while (line.empty() || line.front() == '#');

    std::istringstream status_line(line);
    std::string version;
    status_line >> version >> r.status;
    if (version.rfind("HTTP/", 0) != 0 || !status_line) throw std::runtime_error("bad status line in " + file.string());
    std::getline(status_line, r.reason);
    r.reason = trim(r.reason);

    while (next_line(line) && !line.empty()) {
        auto colon = line.find(':');
        if (colon == std::string::npos) throw std::runtime_error("bad header line in " + file.string());
        std::string name = trim(std::string_view(line).substr(0, colon));
        // Framing is the server's business, whatever was recorded.
        if (iequals(name, "Content-Length") || iequals(name, "Transfer-Encoding")) continue;
        r.headers.emplace_back(std::move(name), trim(std::string_view(line).substr(colon + 1)));
    }
    if (pos < text.size()) r.body = text.substr(pos);
    return r;
}

std::filesystem::path fixtures_dir() { return std::filesystem::path(ORV_FIXTURES); }

Reply fixture_reply(std::string_view relative_path) { return load_reply(fixtures_dir() / relative_path); }

// --- the server --------------------------------------------------------------

bool TestServer::Impl::sleep(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, time, [&] { return stopping.load(); });
}

namespace {

std::optional<Reply> pick_reply(TestServer::Impl& s, const RecordedRequest& req) {
    RequestHandler handler;
    {
        std::lock_guard lock(s.mutex);
        handler = s.handler;
    }
    if (handler) {
        if (auto r = handler(req)) return r;
    }
    std::lock_guard lock(s.mutex);
    std::string path = req.path();
    if (auto it = s.queued.find(path); it != s.queued.end() && !it->second.empty()) {
        Reply r = std::move(it->second.front());
        it->second.pop_front();
        return r;
    }
    if (!s.queued_any.empty()) {
        Reply r = std::move(s.queued_any.front());
        s.queued_any.pop_front();
        return r;
    }
    if (auto it = s.routes.find(path); it != s.routes.end()) return it->second;
    return s.fallback;
}

// Sends one reply; false when the connection must end afterwards.
bool send_reply(TestServer::Impl& s, detail::Stream& stream, const RecordedRequest& req, Reply reply) {
    if (reply.delay.count() > 0 && !s.sleep(reply.delay)) return false;
    if (reply.close_without_reply) return false;

    std::string body = reply.gzip ? gzip(reply.body) : std::move(reply.body);
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       (reply.reason.empty() ? reason_phrase(reply.status) : reply.reason) + "\r\n";
    bool keep_open = !reply.close_after && !iequals(req.header("Connection"), "close");
    bool has_length = false;
    for (const auto& [k, v] : reply.headers) {
        if (iequals(k, "Content-Length")) {
            has_length = true;
            // A length that does not match the body makes a truncated reply: close after it.
            if (v != std::to_string(body.size())) keep_open = false;
        }
        head += k + ": " + v + "\r\n";
    }
    if (reply.gzip) head += "Content-Encoding: gzip\r\n";
    if (reply.chunked) head += "Transfer-Encoding: chunked\r\n";
    else if (!has_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!keep_open) head += "Connection: close\r\n";
    head += "\r\n";

    if (reply.body_delay.count() > 0) {
        if (!stream.write_all(head)) return false;
        if (!s.sleep(reply.body_delay)) return false;
        head.clear();
    }
    if (!reply.chunked) return stream.write_all(head + body) && keep_open;

    if (!stream.write_all(head)) return false;
    std::size_t step = std::max<std::size_t>(reply.chunk_size, 1);
    for (std::size_t at = 0; at < body.size(); at += step) {
        std::size_t n = std::min(step, body.size() - at);
        char size_line[32];
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
        if (!stream.write_all(std::string(size_line) + body.substr(at, n) + "\r\n")) return false;
    }
    return stream.write_all("0\r\n\r\n") && keep_open;
}

void run_websocket(TestServer::Impl& s, detail::Stream& stream, RecordedRequest req, const WsHandler& handler) {
    std::string head =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        ws_accept_key(req.header("Sec-WebSocket-Key")) + "\r\n\r\n";
    if (!stream.write_all(head)) return;
    WsConnection conn(s, stream, std::move(req));
    handler(conn);
}

void serve_connection(TestServer::Impl& s, detail::Stream& stream) {
    while (!s.stopping) {
        std::optional<RecordedRequest> req = read_request(stream);
        if (!req) return;
        {
            std::lock_guard lock(s.mutex);
            s.requests.push_back(*req);
        }
        s.changed.notify_all();

        WsHandler ws;
        if (iequals(req->header("Upgrade"), "websocket")) {
            std::lock_guard lock(s.mutex);
            if (auto it = s.ws_handlers.find(req->path()); it != s.ws_handlers.end()) ws = it->second;
        }
        if (ws) {
            run_websocket(s, stream, std::move(*req), ws);
            return;
        }
        std::optional<Reply> reply = pick_reply(s, *req);
        if (!send_reply(s, stream, *req, std::move(*reply))) return;
    }
}

void accept_loop(TestServer::Impl& s) {
    for (;;) {
        pollfd fds[2] = {{s.listen_fd, POLLIN, 0}, {s.wake_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (s.stopping) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(s.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;

        std::lock_guard lock(s.mutex);
        if (s.stopping) {
            ::close(fd);
            return;
        }
        ++s.accepted;
        auto& conn = s.connections.emplace_back();
        auto* slot = &conn;
        conn.thread = std::thread([&s, fd, slot] {
            SSL* ssl = nullptr;
            if (s.ssl_ctx != nullptr) {
                ssl = SSL_new(s.ssl_ctx);
                SSL_set_fd(ssl, fd);
            }
            detail::Stream stream(fd, ssl);
            {
                std::lock_guard lock(s.mutex);
                if (s.stopping) return;
                slot->stream = &stream;
            }
            // The handshake runs here, not in the acceptor, so a stalled client blocks nobody.
            if (ssl == nullptr || SSL_accept(ssl) == 1) serve_connection(s, stream);
            std::lock_guard lock(s.mutex);
            slot->stream = nullptr;
        });
    }
}

void start(TestServer::Impl& s) {
    ignore_sigpipe();
    s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listen_fd < 0) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(s.listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s.listen_fd, 64) != 0)
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    socklen_t len = sizeof addr;
    ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    s.port = ntohs(addr.sin_port);
    s.wake_fd = ::eventfd(0, EFD_CLOEXEC);
    s.acceptor = std::thread([&s] { accept_loop(s); });
}

}  // namespace

TestServer::TestServer() : impl_(std::make_unique<Impl>()) { start(*impl_); }

TestServer::TestServer(const TestCertificates& certs) : impl_(std::make_unique<Impl>()) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, certs.cert_file().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, certs.key_file().c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("test server: cannot load the TLS certificate");
    }
    impl_->ssl_ctx = ctx;
    start(*impl_);
}

TestServer::~TestServer() {
    stop();
    if (impl_->ssl_ctx != nullptr) SSL_CTX_free(impl_->ssl_ctx);
}

void TestServer::stop() {
    Impl& s = *impl_;
    {
        std::lock_guard lock(s.mutex);
        if (s.stopping.exchange(true)) return;
        for (auto& c : s.connections)
            if (c.stream != nullptr) c.stream->shutdown();
    }
    s.changed.notify_all();
    std::uint64_t one = 1;
    (void)!::write(s.wake_fd, &one, sizeof one);
    if (s.acceptor.joinable()) s.acceptor.join();
    // The acceptor is gone, so the list no longer grows.
    for (auto& c : s.connections)
        if (c.thread.joinable()) c.thread.join();
    ::close(s.listen_fd);
    ::close(s.wake_fd);
}

std::uint16_t TestServer::port() const { return impl_->port; }
bool TestServer::tls() const { return impl_->ssl_ctx != nullptr; }

std::string TestServer::base_url() const {
    return std::string(tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::string TestServer::url(std::string_view target) const { return base_url() + std::string(target); }

std::string TestServer::ws_url(std::string_view target) const {
    return std::string(tls() ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port()) + std::string(target);
}

void TestServer::enqueue(Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->queued_any.push_back(std::move(reply));
}

void TestServer::enqueue(std::string path, Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->queued[std::move(path)].push_back(std::move(reply));
}

void TestServer::route(std::string path, Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[std::move(path)] = std::move(reply);
}

void TestServer::route_file(std::string path, const std::filesystem::path& reply_file) {
    route(std::move(path), load_reply(reply_file));
}

void TestServer::set_default(Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(reply);
}

void TestServer::set_handler(RequestHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void TestServer::on_websocket(std::string path, WsHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->ws_handlers[std::move(path)] = std::move(handler);
}

std::vector<RecordedRequest> TestServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t TestServer::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

bool TestServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

void TestServer::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

std::size_t TestServer::connection_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

std::uint16_t closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace orv::test
