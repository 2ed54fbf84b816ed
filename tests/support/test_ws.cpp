#include "tests/support/test_ws.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <random>

#include "tests/support/test_server_impl.hpp"

namespace orv::test {

std::string ws_encode_frame(const WsFrame& frame, bool mask) {
    std::string out;
    out.push_back(static_cast<char>((frame.fin ? 0x80 : 0) | static_cast<std::uint8_t>(frame.opcode)));
    std::uint8_t mask_bit = mask ? 0x80 : 0;
    std::size_t n = frame.payload.size();
    if (n < 126) {
        out.push_back(static_cast<char>(mask_bit | n));
    } else if (n <= 0xFFFF) {
        out.push_back(static_cast<char>(mask_bit | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(static_cast<char>(mask_bit | 127));
        for (int i = 7; i >= 0; --i)
            out.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF));
    }
    if (!mask) return out + frame.payload;
    static thread_local std::mt19937 rng{std::random_device{}()};
    std::uint32_t key = rng();
    char k[4] = {static_cast<char>(key >> 24), static_cast<char>(key >> 16), static_cast<char>(key >> 8),
                 static_cast<char>(key)};
    out.append(k, 4);
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(frame.payload[i] ^ k[i % 4]));
    return out;
}

std::optional<WsFrame> ws_decode_frame(std::string_view data, std::size_t& consumed, bool* masked) {
    if (data.size() < 2) return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
    WsFrame f;
    f.fin = (byte(0) & 0x80) != 0;
    f.opcode = static_cast<WsOpcode>(byte(0) & 0x0F);
    bool has_mask = (byte(1) & 0x80) != 0;
    std::uint64_t n = byte(1) & 0x7F;
    std::size_t at = 2;
    if (n == 126) {
        if (data.size() < 4) return std::nullopt;
        n = (std::uint64_t{byte(2)} << 8) | byte(3);
        at = 4;
    } else if (n == 127) {
        if (data.size() < 10) return std::nullopt;
        n = 0;
        for (std::size_t i = 2; i < 10; ++i) n = (n << 8) | byte(i);
        at = 10;
    }
    char key[4] = {};
    if (has_mask) {
        if (data.size() < at + 4) return std::nullopt;
        for (int i = 0; i < 4; ++i) key[i] = data[at + i];
        at += 4;
    }
    if (data.size() - at < n) return std::nullopt;
    f.payload.assign(data.substr(at, n));
    if (has_mask)
        for (std::size_t i = 0; i < f.payload.size(); ++i) f.payload[i] = static_cast<char>(f.payload[i] ^ key[i % 4]);
    consumed = at + n;
    if (masked) *masked = has_mask;
    return f;
}

std::string ws_accept_key(std::string_view client_key) {
    std::string text = std::string(client_key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char out[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
    int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
}

std::string ws_close_payload(std::uint16_t code, std::string_view reason) {
    std::string p;
    p.push_back(static_cast<char>(code >> 8));
    p.push_back(static_cast<char>(code & 0xFF));
    p.append(reason);
    return p;
}

// --- WsConnection ------------------------------------------------------------

WsConnection::WsConnection(TestServer::Impl& server, detail::Stream& stream, RecordedRequest request)
    : server_(server), stream_(stream), request_(std::move(request)) {}

bool WsConnection::send_frame(const WsFrame& frame) {
    if (closed_) return false;
    return stream_.write_all(ws_encode_frame(frame, false));
}

bool WsConnection::send_text(std::string_view text) { return send_frame({WsOpcode::Text, std::string(text)}); }
bool WsConnection::send_binary(std::string_view data) { return send_frame({WsOpcode::Binary, std::string(data)}); }
bool WsConnection::send_ping(std::string_view payload) { return send_frame({WsOpcode::Ping, std::string(payload)}); }
bool WsConnection::send_pong(std::string_view payload) { return send_frame({WsOpcode::Pong, std::string(payload)}); }

bool WsConnection::send_close(std::uint16_t code, std::string_view reason) {
    if (close_sent_ || !send_frame({WsOpcode::Close, ws_close_payload(code, reason)})) return false;
    close_sent_ = true;
    // Give the peer a moment to answer, then end the connection either way.
    receive(std::chrono::milliseconds(500));
    closed_ = true;
    stream_.shutdown();
    return true;
}

std::optional<WsFrame> WsConnection::receive(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<WsFrame> message;  // a fragmented message being joined
    char buf[16 * 1024];
    while (!closed_ && !server_.stopping) {
        std::size_t used = 0;
        std::optional<WsFrame> f = ws_decode_frame(stream_.pending, used);
        if (!f) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !stream_.wait_readable(left)) return std::nullopt;
            std::size_t n = stream_.read_some(buf, sizeof buf);
            if (n == 0) {
                closed_ = true;
                return std::nullopt;
            }
            stream_.pending.append(buf, n);
            continue;
        }
        stream_.pending.erase(0, used);
        switch (f->opcode) {
            case WsOpcode::Ping:
                ++pings_;
                stream_.write_all(ws_encode_frame({WsOpcode::Pong, f->payload}, false));
                break;
            case WsOpcode::Pong: ++pongs_; break;
            case WsOpcode::Close:
                if (f->payload.size() >= 2)
                    close_code_ = static_cast<std::uint16_t>((static_cast<std::uint8_t>(f->payload[0]) << 8) |
                                                             static_cast<std::uint8_t>(f->payload[1]));
                if (!close_sent_) {
                    stream_.write_all(ws_encode_frame({WsOpcode::Close, f->payload.substr(0, 2)}, false));
                    close_sent_ = true;
                }
                closed_ = true;
                return std::nullopt;
            case WsOpcode::Continuation:
                if (!message) break;  // stray continuation: ignored
                message->payload += f->payload;
                if (f->fin) {
                    message->fin = true;
                    std::lock_guard lock(server_.mutex);
                    server_.ws_messages.push_back(*message);
                    return message;
                }
                break;
            default:
                if (!f->fin) {
                    message = std::move(f);
                    break;
                }
                {
                    std::lock_guard lock(server_.mutex);
                    server_.ws_messages.push_back(*f);
                }
                return f;
        }
    }
    return std::nullopt;
}

bool WsConnection::server_stopping() const { return server_.stopping; }

bool WsConnection::wait(std::chrono::milliseconds time) { return server_.sleep(time); }

void WsConnection::drop() {
    closed_ = true;
    stream_.shutdown();
}

// --- scripts -----------------------------------------------------------------

WsStep WsStep::text(std::string payload) { return {Kind::SendText, std::move(payload)}; }
WsStep WsStep::binary(std::string payload) { return {Kind::SendBinary, std::move(payload)}; }
WsStep WsStep::ping(std::string payload) { return {Kind::SendPing, std::move(payload)}; }
WsStep WsStep::expect(std::chrono::milliseconds timeout) { return {Kind::Expect, {}, timeout}; }
WsStep WsStep::wait(std::chrono::milliseconds time) { return {Kind::Wait, {}, time}; }
WsStep WsStep::close(std::uint16_t code, std::string reason) { return {Kind::Close, std::move(reason), {}, code}; }
WsStep WsStep::drop() { return {Kind::Drop, {}}; }

WsHandler ws_script(std::vector<WsStep> steps) {
    return [steps = std::move(steps)](WsConnection& ws) {
        for (const WsStep& step : steps) {
            switch (step.kind) {
                case WsStep::Kind::SendText: ws.send_text(step.payload); break;
                case WsStep::Kind::SendBinary: ws.send_binary(step.payload); break;
                case WsStep::Kind::SendPing: ws.send_ping(step.payload); break;
                case WsStep::Kind::Expect: ws.receive(step.time); break;
                case WsStep::Kind::Wait:
                    if (!ws.wait(step.time)) return;
                    break;
                case WsStep::Kind::Close: ws.send_close(step.code, step.payload); return;
                case WsStep::Kind::Drop: ws.drop(); return;
            }
            if (ws.closed()) return;
        }
        while (!ws.closed() && !ws.server_stopping()) ws.receive(std::chrono::milliseconds(200));
    };
}

std::vector<WsFrame> ws_messages(const TestServer& server) {
    std::lock_guard lock(server.impl_->mutex);
    return server.impl_->ws_messages;
}

}  // namespace orv::test
