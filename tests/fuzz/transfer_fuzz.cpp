// libFuzzer target: any bytes as what the other device of a transfer sends.
// The input after its first byte is a list of frames, each a kind byte, a
// two-byte length and that many bytes: kind bit 0 seals the bytes first (so
// what a frame opens to is the fuzzer's too), bit 1 sends them as they are,
// with no length prefix (any length, cut frames); otherwise they go as one
// plain frame.
//
// The first byte's low bit picks the reader:
//  - 0: the frame readers over a connection, in the order a transfer reads
//    them (the pairing answer and its SPAKE2 message, the device name the
//    sender opens, the file header, the chunks, the last word), every frame
//    sealed and opened with a fixed test key, and the discovery datagram;
//  - 1: the whole receiving session against a sending device in this process
//    that pairs for real with the session's code and then sends the frames,
//    sealed with the key the pairing gave.
// Nothing may crash, hang or take memory past a frame's bound; a transfer
// that goes wrong ends in one of its messages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/transfer/discovery.hpp"
#include "data/transfer/frames.hpp"
#include "data/transfer/sealing.hpp"
#include "data/transfer/sessions.hpp"
#include "data/transfer/spake2.hpp"

namespace {

namespace tr = orv::data::transfer;
using tr::Bytes;

constexpr std::string_view kTag = "ORVANTIS-TRANSFER/1";
constexpr std::string_view kCode = "4721-0935";
// The bounds the two sessions read each frame with.
constexpr std::size_t kPairingFrameMax = 256, kNameFrameMax = 1024, kHeaderFrameMax = 4096, kChunkFrameMax = 263'168,
                      kLastFrameMax = 64;

struct Frame {
    std::uint8_t kind = 0;
    Bytes bytes;
};

std::vector<Frame> frames_of(std::span<const std::uint8_t> in) {
    std::vector<Frame> out;
    std::size_t at = 0;
    while (at + 3 <= in.size()) {
        Frame f;
        f.kind = in[at];
        std::size_t len = (std::size_t(in[at + 1]) << 8) | in[at + 2];
        at += 3;
        len = std::min(len, in.size() - at);
        f.bytes.assign(in.begin() + long(at), in.begin() + long(at + len));
        at += len;
        out.push_back(std::move(f));
    }
    return out;
}

bool send_bytes(int fd, std::span<const std::uint8_t> b) {
    std::size_t at = 0;
    while (at < b.size()) {
        const ssize_t n = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += std::size_t(n);
    }
    return true;
}

// Writes the frames as the kinds say; `seal` seals the ones that ask for it.
void send_frames(int fd, const std::vector<Frame>& frames, tr::FrameCipher* seal) {
    for (const Frame& f : frames) {
        Bytes body = f.bytes;
        if ((f.kind & 1) && seal) body = tr::seal_frame(*seal, body);
        if (!(f.kind & 2)) {
            std::uint8_t head[4];
            tr::put_frame_length(head, std::uint32_t(body.size()));
            if (!send_bytes(fd, head)) return;
        }
        if (!send_bytes(fd, body)) return;
    }
}

std::string_view text_of(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

tr::Key32 test_key() {
    tr::Key32 k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = std::uint8_t(0x42 + i);
    return k;
}

void read_in_order(tr::TransferConn& conn) {
    // The pairing answer: a version byte and the sender's SPAKE2 message.
    if (auto f2 = tr::read_frame(conn, kPairingFrameMax)) {
        if (!f2->empty() && (*f2)[0] == 0x01)
            if (auto spake = tr::Spake2::start(tr::Spake2::Side::A, kCode))
                (void)spake->finish(std::span(*f2).subspan(1));
        // The same frame as the sender reads the receiver's first one.
        if (text_of(*f2).starts_with(kTag))
            if (auto spake = tr::Spake2::start(tr::Spake2::Side::B, kCode))
                (void)spake->finish(std::span(*f2).subspan(kTag.size()));
    } else {
        return;
    }
    tr::FrameCipher peer = tr::transfer_key(test_key(), tr::Role::Sending);
    // The device name, as the sender opens it.
    auto f3 = tr::read_frame(conn, kNameFrameMax);
    if (!f3) return;
    if (auto name = tr::open_frame(peer, *f3)) (void)tr::clean_device_name(text_of(*name));
    auto f4 = tr::read_frame(conn, kHeaderFrameMax);
    if (!f4) return;
    auto header = tr::open_frame(peer, *f4);
    if (!header) return;
    auto meta = tr::read_transfer_meta(text_of(*header));
    if (!meta) return;
    (void)tr::write_transfer_meta(*meta);
    (void)tr::clean_device_name(meta->name);
    if (meta->size > tr::kLargestExport) return;
    conn.enter_data_phase();
    std::uint64_t received = 0;
    Bytes frame;
    tr::Sha256 hash;
    while (received < meta->size) {
        if (!tr::read_frame_into(conn, kChunkFrameMax, frame)) return;
        if (frame.size() <= 16 || frame.size() - 16 > meta->size - received) return;
        received += frame.size() - 16;
        if (!tr::open_frame_in_place(peer, frame)) return;
        hash.update(frame);
    }
    (void)(hash.final_hex() == meta->sha256);
    if (auto last = tr::read_frame(conn, kLastFrameMax)) (void)tr::open_frame(peer, *last);
}

void frame_readers(const std::vector<Frame>& frames) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    // The test key stands for the one pairing gives: the sender seals with its
    // side's key and the reader opens with the same.
    std::thread writer([&] {
        tr::FrameCipher sender = tr::transfer_key(test_key(), tr::Role::Sending);
        send_frames(pair[1], frames, &sender);
        ::shutdown(pair[1], SHUT_WR);
    });
    {
        tr::TransferConn conn(pair[0], std::make_shared<std::atomic<bool>>(false));
        conn.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        read_in_order(conn);
    }  // closing the reading end ends a writer still under way
    writer.join();
    ::close(pair[1]);
}

// The sending device: answers the pairing for real, then sends the frames.
void fake_sender(int listen_fd, const std::vector<Frame>& frames) {
    const int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd < 0) return;
    tr::TransferConn conn(fd, std::make_shared<std::atomic<bool>>(false));
    conn.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto f1 = tr::read_frame(conn, kPairingFrameMax);
    std::vector<Frame> rest = frames;
    if (f1 && text_of(*f1).starts_with(kTag) && !(frames.empty() || (frames.front().kind & 4))) {
        // Paired: the frames go sealed with the key both sides now hold.
        auto spake = tr::Spake2::start(tr::Spake2::Side::B, kCode);
        auto shared = spake ? spake->finish(std::span(*f1).subspan(kTag.size())) : std::nullopt;
        if (spake && shared) {
            Bytes f2{0x01};
            f2.insert(f2.end(), spake->message().begin(), spake->message().end());
            (void)tr::write_frame(conn, f2);
            tr::FrameCipher seal = tr::transfer_key(*shared, tr::Role::Sending);
            send_frames(conn.fd(), rest, &seal);
        }
    } else {
        // The fuzzer's own pairing answer.
        send_frames(conn.fd(), rest, nullptr);
    }
    ::shutdown(conn.fd(), SHUT_WR);
    // Waits for the receiver to let go (it reads what it wants, then closes).
    char sink[4096];
    while (::recv(conn.fd(), sink, sizeof sink, 0) > 0) {}
}

// This process's folder in memory, removed when the process ends.
struct IncomingFolder {
    std::filesystem::path path;
    IncomingFolder() {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = base / ("orv-transfer-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path, ec);
    }
    ~IncomingFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& incoming_folder() {
    static const IncomingFolder folder;
    return folder.path;
}

void receiving_session(const std::vector<Frame>& frames) {
    const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (l < 0 || ::bind(l, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(l, 1) != 0 ||
        ::getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        if (l >= 0) ::close(l);
        return;
    }
    std::thread sender([&] { fake_sender(l, frames); });
    tr::ReceiveSessionArgs args;
    int finals = 0;
    args.post = [&](tr::ReceiveEvent e) {
        if (e.kind == tr::ReceiveEvent::Kind::Failed) (void)tr::receive_failure_text(e.failure);
        if (e.kind == tr::ReceiveEvent::Kind::Failed || e.kind == tr::ReceiveEvent::Kind::Received) ++finals;
    };
    args.code = std::string(kCode);
    args.device_name = "Fuzz";
    args.incoming = incoming_folder() / "incoming.orvantis";
    args.target = tr::TypedAddress{"127.0.0.1:" + std::to_string(ntohs(sa.sin_port))};
    args.cancel = std::make_shared<std::atomic<bool>>(false);
    tr::receive_session_thread(args);
    sender.join();
    ::close(l);
    if (finals != 1) std::abort();  // a session ends with exactly one outcome
    std::error_code ec;
    std::filesystem::remove(args.incoming, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::vector<Frame> frames = frames_of(std::span(data + 1, size - 1));
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    (void)tr::read_here(rest.substr(0, 21));
    (void)tr::address_with_port(rest.substr(0, 64));
    if (data[0] & 1) receiving_session(frames);
    else frame_readers(frames);
    return 0;
}
