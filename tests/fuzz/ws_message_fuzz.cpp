// libFuzzer target: any bytes as what a live stream's service sends over its
// WebSocket, read through the program's own connection (data/ws_connection.cpp)
// from a loopback TLS server. The input is a list of frames, each a head byte
// (the low four bits the opcode, reserved ones included; bit 7 the final
// fragment mark), a two-byte length and that many bytes; the server sends
// them after the handshake and then drops the line. The reader must give
// whole text messages within their bound, idle reads or one failure, and
// never crash, hang or hold more than a message's bound.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "data/ws_connection.hpp"
#include "tests/support/test_server.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/support/test_ws.hpp"

namespace {

using namespace std::chrono_literals;

std::vector<orv::test::WsFrame> ws_fuzz_frames(std::string_view in) {
    std::vector<orv::test::WsFrame> out;
    while (in.size() >= 3 && out.size() < 64) {
        const auto head = static_cast<std::uint8_t>(in[0]);
        const std::size_t len =
            std::min<std::size_t>((std::size_t(std::uint8_t(in[1])) << 8) | std::uint8_t(in[2]), in.size() - 3);
        orv::test::WsFrame f;
        f.opcode = static_cast<orv::test::WsOpcode>(head & 0x0f);
        f.fin = (head & 0x80) != 0;
        f.payload = std::string(in.substr(3, len));
        out.push_back(std::move(f));
        in.remove_prefix(3 + len);
    }
    return out;
}

struct WsFuzzPeer {
    orv::test::TestServer server{orv::test::TestCertificates::shared()};
    std::mutex lock;
    std::vector<orv::test::WsFrame> frames;  // what the next connection is sent

    WsFuzzPeer() {
        server.on_websocket("/ws", [this](orv::test::WsConnection& ws) {
            std::vector<orv::test::WsFrame> send;
            {
                std::lock_guard hold(lock);
                send = frames;
            }
            for (const auto& f : send)
                if (!ws.send_frame(f)) break;
            ws.drop();
        });
    }
};

// The test server keeps every connection's thread until it stops, so a new
// one takes over every few hundred inputs.
WsFuzzPeer& ws_fuzz_peer() {
    static std::unique_ptr<WsFuzzPeer> peer;
    static unsigned served = 0;
    if (!peer || ++served % 256 == 0) {
        peer.reset();
        peer = std::make_unique<WsFuzzPeer>();
    }
    return *peer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& peer = ws_fuzz_peer();
    {
        std::lock_guard hold(peer.lock);
        peer.frames = ws_fuzz_frames(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    peer.server.clear_requests();
    orv::data::WsOptions options;
    options.read_wait = 50ms;
    options.trusted_roots = std::make_shared<const std::string>(orv::test::TestCertificates::shared().ca_pem());
    auto conn = orv::data::connect_websocket("127.0.0.1", peer.server.port(), "/ws", options);
    if (!conn) return 0;
    auto keepalive = orv::data::WsKeepalive::starting_now();
    // The server drops the line after its frames: the reads end in a failure.
    for (int i = 0; i < 1000; ++i) {
        auto read = orv::data::read_ws_text(*conn, keepalive);
        if (!read) break;
        if (read->kind == orv::data::WsRead::Kind::Text && read->text.size() > orv::data::kWsMaxMessageBytes)
            __builtin_trap();
    }
    return 0;
}
