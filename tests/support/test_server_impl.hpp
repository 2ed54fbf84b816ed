// The test server's shared state, seen by the HTTP and WebSocket halves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "tests/support/test_server.hpp"
#include "tests/support/test_stream.hpp"
#include "tests/support/test_ws.hpp"

typedef struct ssl_ctx_st SSL_CTX;

namespace orv::test {

struct TestServer::Impl {
    struct Connection {
        std::thread thread;
        detail::Stream* stream = nullptr;  // null once the connection ended
    };

    int listen_fd = -1;
    int wake_fd = -1;
    std::uint16_t port = 0;
    SSL_CTX* ssl_ctx = nullptr;
    std::thread acceptor;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // requests arrived, or stopping
    std::atomic<bool> stopping{false};
    std::list<Connection> connections;
    std::size_t accepted = 0;

    std::vector<RecordedRequest> requests;
    std::vector<WsFrame> ws_messages;
    std::deque<Reply> queued_any;
    std::map<std::string, std::deque<Reply>> queued;
    std::map<std::string, Reply> routes;
    std::map<std::string, WsHandler> ws_handlers;
    Reply fallback = Reply::status_only(404);
    RequestHandler handler;

    // Sleeps unless the server stops first; false when it is stopping.
    bool sleep(std::chrono::milliseconds time);
};

}  // namespace orv::test
