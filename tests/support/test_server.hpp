// A loopback HTTP/1.1 server for tests (with HTTPS and WebSocket upgrades).
//
// It listens on 127.0.0.1 at a port the system picks, serves replies that the
// test scripts or loads from recorded reply files, and records every request
// it got. One thread accepts; each connection gets a thread of its own (so
// kept-alive connections do not block others). The destructor stops it and
// joins every thread, cutting delays and open connections short.
//
// Which reply a request gets, first match wins:
//   1. the handler set by `set_handler`, when it answers one;
//   2. a WebSocket script for the path (`on_websocket`, in tests/support/test_ws.hpp);
//   3. the oldest queued reply for the request's path, then the oldest queued for any path;
//   4. the route for the path (served every time);
//   5. the default reply ("404 Not Found" unless changed).
//
// Recorded reply files (`load_reply`) read like the reply on the wire:
//   # optional comment lines first
//   HTTP/1.1 200 OK
//   Content-Type: application/json
//
//   {"body": "everything after the blank line, byte for byte"}
// Line ends may be "\n" or "\r\n". Content-Length is computed when serving.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::test {

class TestCertificates;
class WsConnection;
struct WsFrame;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;   // "GET"
    std::string target;   // "/v8/finance/chart/AAPL?interval=1d"
    std::string version;  // "HTTP/1.1"
    HeaderList headers;   // in the order received
    std::string body;     // de-chunked

    // The target without its query.
    std::string path() const;
    // The query text after '?', or "".
    std::string query() const;
    // The first header of that name (ASCII case-insensitive), or "" when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string reason{};  // empty: the standard phrase for the status
    HeaderList headers{};  // a Content-Length given here is sent as is (shorter body: the connection closes)
    std::string body{};

    std::chrono::milliseconds delay{0};       // wait before sending anything
    std::chrono::milliseconds body_delay{0};  // send the status line and headers, then wait before the body
    bool chunked = false;                     // Transfer-Encoding: chunked
    std::size_t chunk_size = 16 * 1024;
    bool gzip = false;                 // compress the body, Content-Encoding: gzip
    bool close_without_reply = false;  // read the request, then close the connection
    bool close_after = false;          // Connection: close, then close

    static Reply json(std::string body, int status = 200);
    static Reply text(std::string body, int status = 200, std::string content_type = "text/plain");
    static Reply status_only(int status);
    Reply& with_header(std::string name, std::string value);
};

// Reads a recorded reply file; throws std::runtime_error when it is missing or malformed.
Reply load_reply(const std::filesystem::path& file);
// `load_reply` of a file under tests/fixtures/.
Reply fixture_reply(std::string_view relative_path);
std::filesystem::path fixtures_dir();

// Answers a request, or nothing to let the queues and routes answer it. Runs on a connection thread.
using RequestHandler = std::function<std::optional<Reply>(const RecordedRequest&)>;
// Runs a WebSocket connection after the handshake, on its connection thread.
using WsHandler = std::function<void(WsConnection&)>;

class TestServer {
public:
    TestServer();                                        // plain HTTP
    explicit TestServer(const TestCertificates& certs);  // HTTPS with the test CA's server certificate
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const;
    bool tls() const;
    // "http://127.0.0.1:<port>" (or https), without a trailing slash.
    std::string base_url() const;
    // base_url() followed by the target ("/path?query").
    std::string url(std::string_view target) const;
    // "ws://127.0.0.1:<port>" (or wss) followed by the target.
    std::string ws_url(std::string_view target) const;

    void enqueue(Reply reply);                    // served once, to the next request for any path
    void enqueue(std::string path, Reply reply);  // served once, to the next request for that path
    void route(std::string path, Reply reply);    // served to every request for that path
    void route_file(std::string path, const std::filesystem::path& reply_file);
    void set_default(Reply reply);
    void set_handler(RequestHandler handler);
    void on_websocket(std::string path, WsHandler handler);

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    // Waits until at least n requests arrived; false on time-out.
    bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;
    void clear_requests();
    // Connections accepted so far (tells kept-alive connections from new ones).
    std::size_t connection_count() const;

    // Stops accepting, ends every connection and joins the threads. Idempotent.
    void stop();

    struct Impl;

private:
    friend std::vector<WsFrame> ws_messages(const TestServer& server);

    std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 where nothing listens (bound, read and released).
std::uint16_t closed_port();

}  // namespace orv::test
