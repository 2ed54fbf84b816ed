// The live streams' WebSocket client over TLS: text messages written to and
// read back from a loopback server that echoes them, small ones as a feed's
// subscriptions and heartbeats are and large ones as a feed's batches of events.
#include "data/ws_connection.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/bench_check.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/support/test_ws.hpp"

using namespace orv;
using namespace std::chrono_literals;

namespace {

// Each message of `bytes` bytes sent and its echo read, until the client closes.
void ws_echo_round_trips(benchmark::State& state, std::size_t bytes) {
    test::TestServer server{test::TestCertificates::shared()};
    server.on_websocket("/echo", [](test::WsConnection& ws) {
        while (auto frame = ws.receive(60s))
            if (!ws.send_text(frame->payload)) return;
    });
    data::WsOptions options;
    options.connect_timeout = 60s;
    options.handshake_timeout = 60s;
    options.read_wait = 60s;
    options.trusted_roots = std::make_shared<const std::string>(test::TestCertificates::shared().ca_pem());
    auto connection = data::connect_websocket("127.0.0.1", server.port(), "/echo", options);
    if (!bench::work_happened(state, connection.has_value(), "the loopback server could not be reached")) return;
    auto keepalive = data::WsKeepalive::starting_now(base::system_clock());
    std::string message(bytes, 'x');
    for (std::size_t i = 0; i < bytes; ++i) message[i] = static_cast<char>('a' + i % 26);
    const auto round_trip = [&] {
        if (!data::send_ws_text(*connection, message)) return false;
        for (;;) {
            auto read = data::read_ws_text(*connection, keepalive);
            if (!read) return false;
            if (read->kind == data::WsRead::Kind::Text) return read->text == message;
        }
    };
    if (!bench::work_happened(state, round_trip(), "the echo did not come back as sent")) return;
    for (auto _ : state)
        if (!round_trip()) return state.SkipWithError("an echo did not come back as sent");
    data::close_websocket(*connection);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes * 2));
}

void BM_WsEchoSmallText(benchmark::State& state) { ws_echo_round_trips(state, 100); }
void BM_WsEchoLargeText(benchmark::State& state) { ws_echo_round_trips(state, 256 * 1024); }

}  // namespace

BENCHMARK(BM_WsEchoSmallText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WsEchoLargeText)->Unit(benchmark::kMicrosecond);
