// A closing program stops every transfer of the process: one waiting on a
// connect that the network never answers, or on a peer gone silent in the
// middle of its reply, ends at the stop, HTTP and WebSocket alike, and none
// starts after it until transfers are allowed again.
#include "data/http.hpp"
#include "data/ws_connection.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/silent_ports.hpp"
#include "tests/support/test_server.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orv::data {
namespace {

// Stops the process's transfers for one test and lets them run again after it.
struct StoppedTransfers {
    ~StoppedTransfers() { allow_transfers(); }
};

struct StopCase {
    const char* name;
    bool stop_before;  // stopped before the transfer starts rather than while it waits
    // The transfer, answering whether it ended as a stopped one does.
    std::function<bool(std::uint16_t port)> run;
};

TEST(TransferStop, AWaitingConnectEndsAtTheStopAndNothingStartsAfterIt) {
    test::BlackholePort hole;
    ASSERT_NE(hole.port(), 0);
    auto http = [](std::uint16_t port) {
        HttpAgentConfig config;
        config.request_timeout = std::chrono::minutes(10);
        config.connect_timeout = std::chrono::minutes(10);
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(port) + "/v8/finance/chart/AAPL";
        const auto reply = http_perform(HttpAgent(config), request);
        return !reply && reply.error() == ReplyError::cancelled();
    };
    auto http_stream_hooks = [](std::uint16_t port) {
        HttpAgentConfig config;
        config.request_timeout = std::chrono::minutes(10);
        config.connect_timeout = std::chrono::minutes(10);
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(port) + "/stream";
        const auto reply = http_stream(HttpAgent(config), request,
                                       HttpStreamHooks{[](std::string_view) { return true; }, [] { return true; }});
        return !reply && reply.error() == ReplyError::cancelled();
    };
    auto websocket = [](std::uint16_t port) {
        WsOptions options;
        options.connect_timeout = std::chrono::minutes(10);
        options.handshake_timeout = std::chrono::minutes(10);
        const auto connection = connect_websocket("127.0.0.1", port, "/ws", options);
        return !connection && connection.error().kind == FetchError::Kind::Unreachable;
    };
    const StopCase cases[] = {
        {"HTTP request", false, http},
        {"HTTP request asked for after the stop", true, http},
        {"streamed HTTP request", false, http_stream_hooks},
        {"WebSocket connect", false, websocket},
        {"WebSocket connect asked for after the stop", true, websocket},
    };
    for (const StopCase& c : cases) {
        StoppedTransfers restore;
        if (c.stop_before) stop_all_transfers();
        std::atomic<bool> ended{false}, as_stopped{false};
        std::thread t([&] {
            as_stopped = c.run(hole.port());
            ended = true;
        });
        // Whether the stop meets the transfer in its connect or before it, it ends the transfer.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop_all_transfers();
        const bool finished = test::wait_until([&] { return ended.load(); });
        if (!finished) {
            t.detach();  // the transfer's own limit ends it long after the test
            ADD_FAILURE() << c.name << ": still waiting at the hang deadline after the stop";
            continue;
        }
        t.join();
        EXPECT_TRUE(as_stopped) << c.name;
    }
}

// A transfer the peer holds up once it has started (the headers sent and then
// silence, a TLS handshake taken and never answered) ends at the stop rather
// than at its own limit, and reads as stopped.
TEST(TransferStop, AReplyStalledMidwayEndsAtTheStop) {
    test::MutePeer mute;
    ASSERT_NE(mute.port(), 0);
    test::TestServer stalls;
    test::Reply head_only = test::Reply::text(std::string(1000, 'x'));
    head_only.body_delay = std::chrono::minutes(10);
    stalls.set_default(head_only);
    HttpAgentConfig config;
    config.request_timeout = std::chrono::minutes(10);
    config.connect_timeout = std::chrono::minutes(10);
    const HttpAgent agent(config);
    const auto request_to = [](std::string url) {
        HttpRequest request;
        request.url = std::move(url);
        return request;
    };
    const auto stopped = [](const auto& reply) { return !reply && reply.error() == ReplyError::cancelled(); };
    struct Case {
        const char* name;
        std::function<bool()> run;        // the transfer, answering whether it ended as a stopped one does
        std::function<bool()> under_way;  // the peer has it
    };
    const std::string tls_url = "https://127.0.0.1:" + std::to_string(mute.port()) + "/v8/finance/chart/AAPL";
    const Case cases[] = {
        {"headers, then a body that never comes",
         [&] { return stopped(http_perform(agent, request_to(stalls.url("/q")))); },
         [&] { return stalls.request_count() >= 1; }},
        {"streamed: headers, then a body that never comes",
         [&] {
             return stopped(http_stream(agent, request_to(stalls.url("/s")),
                                        HttpStreamHooks{[](std::string_view) { return true; }, [] { return true; }}));
         },
         [&] { return stalls.request_count() >= 2; }},
        {"TLS taken and never answered", [&] { return stopped(http_perform(agent, request_to(tls_url))); },
         [&] { return mute.accepted() >= 1; }},
    };
    for (const Case& c : cases) {
        StoppedTransfers restore;
        std::atomic<bool> ended{false}, as_stopped{false};
        std::thread t([&] {
            as_stopped = c.run();
            ended = true;
        });
        if (!test::wait_until(c.under_way)) {
            ADD_FAILURE() << c.name << ": the transfer never reached its peer";
            stop_all_transfers();
            t.join();
            continue;
        }
        stop_all_transfers();
        if (!test::wait_until([&] { return ended.load(); })) {
            t.detach();  // the transfer's own limit ends it long after the test
            ADD_FAILURE() << c.name << ": still waiting at the hang deadline after the stop";
            continue;
        }
        t.join();
        EXPECT_TRUE(as_stopped) << c.name;
    }
}

// Allowed again, transfers reach their services as before the stop.
TEST(TransferStop, AllowedAgainARequestIsAnswered) {
    test::TestServer server;
    server.route("/q", test::Reply::json(R"({"ok":true})"));
    {
        StoppedTransfers restore;
        stop_all_transfers();
        EXPECT_FALSE(http_get_text(data_http_agent(), server.url("/q")));
    }
    const auto body = http_get_text(data_http_agent(), server.url("/q"));
    ASSERT_TRUE(body) << static_cast<int>(body.error().kind);
    EXPECT_EQ(*body, R"({"ok":true})");
}

}  // namespace
}  // namespace orv::data
