#include "data/transfer/sessions.hpp"

#include "core/export/file_digest.hpp"

#include "base/channel.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "data/transfer/sealing.hpp"
#include "data/transfer/spake2.hpp"

#include "data/json.hpp"
#include <sodium.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orv::data::transfer {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kTag = "ORVANTIS-TRANSFER/1";
constexpr std::string_view kTagWithoutVersion = "ORVANTIS-TRANSFER/";
constexpr std::size_t kChunk = 262'144;
constexpr std::size_t kChunkFrameMax = 263'168;

std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string_view as_text(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// A file descriptor closed when its scope ends.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&&) = delete;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

sockaddr_in endpoint_addr(const Ipv4Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(e.addr);
    sa.sin_port = htons(e.port);
    return sa;
}

void send_datagram(int fd, std::span<const std::uint8_t> d, const Ipv4Endpoint& to) {
    auto sa = endpoint_addr(to);
    (void)::sendto(fd, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

// The pairing code is wiped from memory on every way out of a session.
struct WipeOnExit {
    std::string& text;
    ~WipeOnExit() {
        if (!text.empty()) sodium_memzero(text.data(), text.size());
    }
};

// A device name goes out whole only up to a size every frame limit takes,
// escapes included; the peer cleans and shortens it anyway.
std::string name_for_wire(std::string_view name) { return std::string(name.substr(0, 160)); }

SendEvent send_event(SendEvent::Kind k, std::string text = {}, float progress = 0) {
    SendEvent e;
    e.kind = k;
    e.text = std::move(text);
    e.progress = progress;
    return e;
}

ReceiveEvent receive_event(ReceiveEvent::Kind k) {
    ReceiveEvent e;
    e.kind = k;
    return e;
}

// --- sending side ---------------------------------------------------------

// The file's chunks go out sealed, read and sealed in blocks of a few chunks
// by kSealingLanes workers, block k by worker k % kSealingLanes, while this
// thread sends the blocks in order: one core seals about as fast as the
// socket moves bytes, so the socket would wait on fewer workers. A block of
// 1 MiB is still in the cache when it is sent.
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kChunksPerBlock = 4;
constexpr std::size_t kBlockBytes = kChunk * kChunksPerBlock;
constexpr int kSealingLanes = 3;
constexpr int kBlocksPerLane = 4;

struct SealedBlock {
    Bytes bytes;            // the frames, each with its length prefix, as they go on the wire
    std::size_t plain = 0;  // the file's bytes in them
    bool failed = false;    // the file ended early or could not be read
};

// Reads `size` bytes of `file` and seals them, chunk by chunk, as frames
// `first`, `first` + 1 and on. Block k comes from lane k % kSealingLanes;
// blocks go back to their lane's `spare` to be filled again, and a lane's
// worker stops when the sending thread lets go of either of its channels.
class SealingWorkers {
public:
    SealingWorkers(Fd file, const Key32& key, std::uint64_t first, std::uint64_t size) : file_(std::move(file)) {
        for (int i = 0; i < kSealingLanes; ++i) {
            auto [spare_tx, spare_rx] = base::make_channel<SealedBlock>();
            auto [sealed_tx, sealed_rx] = base::make_channel<SealedBlock>();
            for (int b = 0; b < kBlocksPerLane; ++b) (void)spare_tx.send(SealedBlock{});
            lanes_[i].spare = std::move(spare_tx);
            lanes_[i].sealed = std::move(sealed_rx);
            lanes_[i].thread = std::thread([fd = file_.fd, key = Key32(key), first, size, lane = i,
                                            in = std::move(spare_rx), out = std::move(sealed_tx)]() mutable {
                seal_blocks(fd, key, first, size, lane, in, out);
                sodium_memzero(key.data(), key.size());
            });
        }
    }
    SealingWorkers(const SealingWorkers&) = delete;
    SealingWorkers& operator=(const SealingWorkers&) = delete;
    ~SealingWorkers() {
        for (auto& lane : lanes_) {
            lane.spare = {};
            lane.sealed = {};
            lane.thread.join();
        }
    }

    int fd() const { return file_.fd; }
    // Block `k`, in the order the blocks go out; none when its worker ended.
    std::optional<SealedBlock> next(std::uint64_t k) { return lanes_[k % kSealingLanes].sealed.recv(); }
    // Gives block `k`'s buffer back to be filled again.
    void done_with(std::uint64_t k, SealedBlock block) { (void)lanes_[k % kSealingLanes].spare.send(std::move(block)); }

private:
    struct Lane {
        base::Sender<SealedBlock> spare;
        base::Receiver<SealedBlock> sealed;
        std::thread thread;
    };

    // Each chunk is read straight into its place in the block, after room
    // for its length prefix, and sealed there while it is still in the cache.
    static void seal_blocks(int fd, const Key32& key, std::uint64_t first, std::uint64_t size, int lane,
                            base::Receiver<SealedBlock>& in, const base::Sender<SealedBlock>& out) {
        for (std::uint64_t k = static_cast<std::uint64_t>(lane); k * kBlockBytes < size; k += kSealingLanes) {
            auto block = in.recv();
            if (!block) return;
            const std::uint64_t offset = k * kBlockBytes;
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, size - offset));
            const std::size_t chunks = (want + kChunk - 1) / kChunk;
            block->bytes.resize(want + chunks * (4 + kTagSize));
            block->plain = want;
            block->failed = false;
            std::uint8_t* at = block->bytes.data();
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::size_t len = std::min(kChunk, want - c * kChunk);
                std::uint8_t* frame = at + 4;
                std::size_t got = 0;
                while (got < len) {
                    ssize_t r = ::pread(fd, frame + got, len - got, static_cast<off_t>(offset + c * kChunk + got));
                    if (r < 0 && errno == EINTR) continue;
                    if (r <= 0) break;
                    got += static_cast<std::size_t>(r);
                }
                if (got < len) {
                    block->failed = true;
                    (void)out.send(std::move(*block));
                    return;
                }
                put_frame_length(at, len + kTagSize);
                seal_frame_at(key, first + k * kChunksPerBlock + c, std::span(frame, len), frame);
                at = frame + len + kTagSize;
            }
            if (!out.send(std::move(*block))) return;
        }
    }

    Fd file_;
    std::array<Lane, kSealingLanes> lanes_;
};

enum class ConnectionResult { Delivered, WrongCode, Stalled, NotPaired, Dropped, Cancelled };

ConnectionResult cancelled_else(ConnError e, ConnectionResult r) {
    return e == ConnError::Cancelled ? ConnectionResult::Cancelled : r;
}

// The data phase: the sealed blocks in order, then the receiver's confirmation.
ConnectionResult send_body(TransferConn& conn, const SendSessionArgs& args, SealingWorkers& sealing, FrameCipher& peer,
                           const std::string& peer_name, std::uint64_t size) {
    args.post(send_event(SendEvent::Kind::Sending, peer_name));
    conn.enter_data_phase();
    std::uint64_t sent = 0;
    auto last_progress = Clock::now();
    for (std::uint64_t k = 0; sent < size; ++k) {
        auto block = sealing.next(k);
        if (!block || block->failed) return ConnectionResult::Dropped;
        if (auto w = write_framed(conn, block->bytes); !w) return cancelled_else(w.error(), ConnectionResult::Dropped);
        sent += block->plain;
        sealing.done_with(k, std::move(*block));
        auto now = Clock::now();
        if (now - last_progress > std::chrono::milliseconds(50) || sent == size) {
            args.post(send_event(SendEvent::Kind::Progress, {},
                                 static_cast<float>(static_cast<double>(sent) / static_cast<double>(size))));
            last_progress = now;
        }
    }
    auto last = read_frame(conn, 64);
    if (!last) return cancelled_else(last.error(), ConnectionResult::Dropped);
    auto ok = open_frame(peer, *last);
    if (!ok || as_text(*ok) != "ok") return ConnectionResult::Dropped;
    return ConnectionResult::Delivered;
}

ConnectionResult serve_connection(TransferConn& conn, const SendSessionArgs& args) {
    // Pairing has its own short limit: a peer that trickles bytes would
    // otherwise hold the only connection for the whole handshake.
    const auto handshake_deadline = conn.deadline;
    const auto pairing_deadline = Clock::now() + args.pairing_limit;
    if (!conn.deadline || pairing_deadline < *conn.deadline) conn.deadline = pairing_deadline;
    auto unpaired = [&](ConnError e) {
        if (e == ConnError::Failed && Clock::now() > pairing_deadline) return ConnectionResult::Stalled;
        return cancelled_else(e, ConnectionResult::NotPaired);
    };
    auto f1 = read_frame(conn, 256);
    if (!f1) return unpaired(f1.error());
    std::string_view first = as_text(*f1);
    if (!first.starts_with(kTag)) {
        if (first.size() >= kTagWithoutVersion.size() && first.starts_with(kTagWithoutVersion)) {
            const std::uint8_t refusal = 0x00;
            (void)write_frame(conn, std::span(&refusal, 1));
        }
        return ConnectionResult::NotPaired;
    }
    auto spake = Spake2::start(Spake2::Side::B, args.code);
    if (!spake) return ConnectionResult::NotPaired;
    Bytes f2{0x01};
    f2.insert(f2.end(), spake->message().begin(), spake->message().end());
    if (auto w = write_frame(conn, f2); !w) return cancelled_else(w.error(), ConnectionResult::NotPaired);
    auto shared = spake->finish(std::span(*f1).subspan(kTag.size()));
    if (!shared) return ConnectionResult::NotPaired;
    FrameCipher seal = transfer_key(*shared, Role::Sending);
    FrameCipher peer = transfer_key(*shared, Role::Receiving);
    sodium_memzero(shared->data(), shared->size());

    auto f3 = read_frame(conn, 1024);
    if (!f3) return unpaired(f3.error());
    auto name_bytes = open_frame(peer, *f3);
    if (!name_bytes) return ConnectionResult::WrongCode;
    conn.deadline = handshake_deadline;
    std::string peer_name = clean_device_name(as_text(*name_bytes));

    // Read only now, so a wrong code never starts reading the file. The
    // export that wrote the file kept its digest with it; without that digest
    // the file is hashed here, while the chunks' sealing starts, to have the
    // first blocks ready when the header has gone, and a file whose size
    // changed meanwhile is not sent.
    // A kept file: never a link, a pipe or a file another user put in its place.
    auto opened =
        base::open_own_file(args.root.empty() ? args.outgoing.parent_path() : args.root, args.outgoing, O_RDONLY);
    Fd file(opened ? *opened : -1);
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return ConnectionResult::Dropped;
    (void)::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::optional<core::FileDigest> kept = core::remembered_file_digest(file.fd);
    if (kept && kept->size != size) kept.reset();
    // The header goes as the next frame, the chunks after it.
    SealingWorkers sealing(std::move(file), seal.key, seal.counter + 1, size);
    std::string sha;
    if (kept) {
        sha = std::move(kept->sha256);
    } else {
        auto digest = sha256_file_hex(args.outgoing);
        if (!digest || digest->first != size) return ConnectionResult::Dropped;
        sha = std::move(digest->second);
    }
    std::string meta = write_transfer_meta({name_for_wire(args.device_name), size, sha});
    if (auto w = write_frame(conn, seal_frame(seal, as_bytes(meta))); !w)
        return cancelled_else(w.error(), ConnectionResult::Dropped);
    // The receiver checks what it got against the header's digest. A kept
    // digest the file no longer matches (changed in place, its size and time
    // the same) fails that check; the next device hashes the file afresh.
    const auto result = send_body(conn, args, sealing, peer, peer_name, size);
    if (kept && result == ConnectionResult::Dropped) core::forget_file_digest(sealing.fd());
    return result;
}

std::expected<Fd, int> open_listener(std::uint16_t port) {
    auto try_bind = [](std::uint16_t p) -> std::expected<Fd, int> {
        Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.fd < 0) return std::unexpected(errno);
        int one = 1;
        ::setsockopt(fd.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa = endpoint_addr({0, p});
        if (::bind(fd.fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd.fd, 8) != 0)
            return std::unexpected(errno);
        return Fd(fd.release());
    };
    if (auto l = try_bind(port)) return l;
    return try_bind(0);
}

}  // namespace

std::string write_transfer_meta(const Meta& m) {
    nlohmann::ordered_json j;
    j["name"] = m.name;
    j["size"] = m.size;
    j["sha256"] = m.sha256;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Meta> read_transfer_meta(std::string_view text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    // The record's array form holds the fields by position.
    if (j.is_array()) {
        if (j.size() != 3 || !j[0].is_string() || !j[1].is_number_unsigned() || !j[2].is_string()) return std::nullopt;
        return Meta{j[0].get<std::string>(), j[1].get<std::uint64_t>(), j[2].get<std::string>()};
    }
    if (!j.is_object()) return std::nullopt;
    auto name = j.find("name");
    auto size = j.find("size");
    auto sha = j.find("sha256");
    if (name == j.end() || !name->is_string() || size == j.end() || !size->is_number_unsigned() || sha == j.end() ||
        !sha->is_string())
        return std::nullopt;
    return Meta{name->get<std::string>(), size->get<std::uint64_t>(), sha->get<std::string>()};
}

// The longest a session's wait goes before it looks at the cancel flag (and
// a sending session at its code's life) again.
constexpr int kLookMs = 40;

void send_session_loop(SendSessionArgs args) {
    WipeOnExit wipe{args.code};
    auto post = [&](SendEvent e) {
        if (args.post) args.post(std::move(e));
    };
    auto listener = open_listener(args.port);
    if (!listener) {
        post(send_event(SendEvent::Kind::Failed,
                        "Couldn't open a connection: " + std::string(std::strerror(listener.error()))));
        return;
    }
    int lfd = listener->fd;
    int fl = ::fcntl(lfd, F_GETFL);
    if (fl < 0 || ::fcntl(lfd, F_SETFL, fl | O_NONBLOCK) < 0) {
        post(send_event(SendEvent::Kind::Failed, "Couldn't open a connection: " + std::string(std::strerror(errno))));
        return;
    }
    std::uint16_t tcp_port = args.port;
    sockaddr_in bound{};
    socklen_t blen = sizeof bound;
    if (::getsockname(lfd, reinterpret_cast<sockaddr*>(&bound), &blen) == 0) tcp_port = ntohs(bound.sin_port);

    // Discovery is a convenience: without its port the session still takes typed addresses.
    Fd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (udp.fd >= 0) {
        int one = 1;
        sockaddr_in sa = endpoint_addr({0, args.port});
        if (::bind(udp.fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
            ::setsockopt(udp.fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
            ::close(udp.release());
        } else {
            auto targets = args.announce_to ? *args.announce_to : discovery_targets(args.port);
            for (const auto& t : targets) send_datagram(udp.fd, as_bytes(kHello), t);
        }
    }
    std::array<std::uint8_t, 4> session_id{};
    randombytes_buf(session_id.data(), session_id.size());
    const auto here = here_datagram(tcp_port, session_id);

    SendEvent ready = send_event(SendEvent::Kind::Ready);
    for (auto a : list_local_addresses()) ready.addresses.push_back({a, tcp_port});
    post(std::move(ready));

    const auto valid_from = Clock::now();
    int wrong_codes = 0;
    while (!(args.cancel && args.cancel->load())) {
        if (Clock::now() - valid_from > args.code_life) {
            post(send_event(SendEvent::Kind::Failed, "The code expired. Start again."));
            return;
        }
        if (udp.fd >= 0) {
            // A bounded number per pass, so a flood of datagrams cannot keep
            // the loop from connections and the cancel flag.
            for (int n = 0; n < 64; ++n) {
                char d[64];
                sockaddr_storage from{};
                socklen_t flen = sizeof from;
                ssize_t k = ::recvfrom(udp.fd, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&from), &flen);
                if (k < 0) break;
                if (std::string_view(d, static_cast<std::size_t>(k)) != kFind) continue;
                if (!is_local_network_address(reinterpret_cast<const sockaddr*>(&from))) continue;
                (void)::sendto(udp.fd, here.data(), here.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&from),
                               flen);
            }
        }
        sockaddr_storage peer{};
        socklen_t plen = sizeof peer;
        int cfd = ::accept4(lfd, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_CLOEXEC);
        if (cfd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Waits for a connection or a datagram, so a peer is taken at
                // once; the limit keeps the cancel flag and the code's life looked at.
                pollfd waits[2] = {{lfd, POLLIN, 0}, {udp.fd, POLLIN, 0}};
                (void)::poll(waits, udp.fd >= 0 ? 2 : 1, kLookMs);
            } else {
                // The listener may stay ready while accepting fails (no
                // descriptors left), so this waits for datagrams alone.
                pollfd waits[1] = {{udp.fd, POLLIN, 0}};
                (void)::poll(waits, udp.fd >= 0 ? 1 : 0, kLookMs);
            }
            continue;
        }
        if (!is_local_network_address(reinterpret_cast<const sockaddr*>(&peer))) {
            ::close(cfd);
            continue;
        }
        auto conn = transfer_conn(cfd, args.cancel);
        if (!conn) continue;
        ConnectionResult r = serve_connection(*conn, args);
        *conn = TransferConn();
        switch (r) {
            case ConnectionResult::Delivered: post(send_event(SendEvent::Kind::Sent)); return;
            case ConnectionResult::WrongCode:
                if (++wrong_codes >= 5) {
                    post(send_event(SendEvent::Kind::Failed, "Too many wrong codes. Start again."));
                    return;
                }
                post(send_event(SendEvent::Kind::WrongCode));
                break;
            case ConnectionResult::Stalled:
                // Counted with the wrong codes, so such peers cannot keep the code open for ever.
                if (++wrong_codes >= 5) {
                    post(send_event(SendEvent::Kind::Failed, "Too many devices failed to pair. Start again."));
                    return;
                }
                break;
            case ConnectionResult::NotPaired: break;
            case ConnectionResult::Dropped: post(send_event(SendEvent::Kind::Dropped)); break;
            case ConnectionResult::Cancelled: return;
        }
    }
}

// --- receiving side -------------------------------------------------------

namespace {

struct Received {};
struct Cancelled {};
using ReceiveResult = std::variant<Received, Cancelled, ReceiveFailure>;

ReceiveFailure failure(ReceiveError e) { return {e, {}}; }
ReceiveFailure other(std::string text) { return {ReceiveError::Other, std::move(text)}; }

ReceiveResult cancelled_else(ConnError e, ReceiveError r) {
    if (e == ConnError::Cancelled) return Cancelled{};
    return failure(r);
}

std::expected<int, int> connect_with_limit(const Ipv4Endpoint& to, const CancelFlag& cancel) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.fd < 0) return std::unexpected(errno);
    auto sa = endpoint_addr(to);
    if (::connect(fd.fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return fd.release();
    if (errno != EINPROGRESS) return std::unexpected(errno);
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until) {
        if (cancel && cancel->load()) return std::unexpected(ECANCELED);
        pollfd p{fd.fd, POLLOUT, 0};
        int n = ::poll(&p, 1, kLookMs);
        if (n < 0 && errno != EINTR) return std::unexpected(errno);
        if (n > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd.fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) return std::unexpected(err);
            return fd.release();
        }
    }
    return std::unexpected(ETIMEDOUT);
}

// Sealed frames are opened by kOpeners workers, frame k by worker k %
// kOpeners, where they lie; a writer takes them in order as each has opened,
// hands it to a hasher and writes it to the part file meanwhile, while this
// thread reads the next frames into buffers the workers are done with:
// reading the socket, opening, hashing and writing each take a core of their
// own, and opening takes more than one to keep up with the socket. Nothing
// reaches the part file before it has opened, and nothing after a frame that
// did not. At most kChunksInFlight buffers exist, so a slow disk holds back
// the socket rather than filling memory.
constexpr std::size_t kChunksInFlight = 64;
constexpr std::size_t kOpeners = 3;
// Write-back of the part file starts every so many bytes, and a flusher
// flushes what has been written to the disk every kFlushStep bytes, so the
// final flush has only the last few MiB left to wait for: a disk's flush
// costs about as much for 16 MiB as for the whole file.
constexpr std::uint64_t kWriteBackStep = 8u << 20;
constexpr std::uint64_t kFlushStep = 16u << 20;

class ChunkSink {
public:
    // One frame's buffer; it goes back to be filled again when the last of
    // the workers holding it lets go.
    struct Chunk {
        Bytes bytes;
        std::uint64_t number = 0;          // the frame's place in the direction's count
        std::atomic<int> holders{0};       // the workers yet to let go of it
        std::atomic<int> state{kWaiting};  // whether it has opened yet
    };

    // `key` opens the frames, numbered by its counter in the order they are
    // added; it and `conn` outlive the sink.
    ChunkSink(int fd, FrameCipher& key, TransferConn& conn) : fd_(fd), key_(key) {
        auto [spare_tx, spare_rx] = base::make_channel<Chunk*>();
        spare_tx_ = std::move(spare_tx);
        spare_rx_ = std::move(spare_rx);
        auto [write_tx, write_rx] = base::make_channel<Chunk*>();
        auto [hash_tx, hash_rx] = base::make_channel<Chunk*>();
        auto [flush_tx, flush_rx] = base::make_channel<std::uint64_t>();
        to_write_ = std::move(write_tx);
        flusher_ = std::thread([this, fd, rx = std::move(flush_rx)]() mutable {
            // Requests that piled up during one flush are met by the next; once
            // everything is written the final flush does the rest.
            while (rx.recv()) {
                while (rx.try_recv()) {}
                if (!all_written_.load()) (void)::fdatasync(fd);
            }
        });
        hasher_ = std::thread([this, rx = std::move(hash_rx)]() mutable {
            while (auto chunk = rx.recv()) {
                hash_.update((*chunk)->bytes);
                let_go(*chunk);
            }
        });
        for (std::size_t i = 0; i < kOpeners; ++i) {
            auto [open_tx, open_rx] = base::make_channel<Chunk*>();
            to_open_[i] = std::move(open_tx);
            openers_[i] = std::thread([this, k = Key32(key.key), rx = std::move(open_rx)]() mutable {
                while (auto next = rx.recv()) {
                    Chunk* chunk = *next;
                    const bool opened =
                        !damaged_.load() && open_frame_at(k, chunk->number, chunk->bytes.data(), chunk->bytes.size());
                    if (opened) chunk->bytes.resize(chunk->bytes.size() - kTagSize);
                    chunk->state.store(opened ? kOpened : kRefused);
                    chunk->state.notify_one();
                    let_go(chunk);
                }
                sodium_memzero(k.data(), k.size());
            });
        }
        writer_ = std::thread([this, &conn, rx = std::move(write_rx), to_hash = std::move(hash_tx),
                               flush = std::move(flush_tx)]() mutable { write_in_order(conn, rx, to_hash, flush); });
    }
    ChunkSink(const ChunkSink&) = delete;
    ChunkSink& operator=(const ChunkSink&) = delete;
    ~ChunkSink() { close(); }

    // A buffer for the next frame: one the workers are done with, or a new
    // one while fewer than kChunksInFlight exist; none when cancelled while
    // waiting for one.
    Chunk* buffer(const TransferConn& conn) {
        if (auto b = spare_rx_.try_recv()) return *b;
        if (chunks_.size() < kChunksInFlight) return chunks_.emplace_back(std::make_unique<Chunk>()).get();
        for (;;) {
            std::optional<Chunk*> b;
            if (spare_rx_.recv_for(std::chrono::milliseconds(100), b) == base::RecvStatus::Value) return *b;
            if (conn.cancelled()) return nullptr;
        }
    }
    // Hands the next sealed frame to its opener and to the writer, which
    // waits for it to open.
    void add(Chunk* sealed) {
        sealed->number = key_.counter++;
        sealed->state.store(kWaiting);
        sealed->holders.store(2);
        (void)to_open_[sealed->number % kOpeners].send(sealed);
        (void)to_write_.send(sealed);
    }
    // The system's error number of the first failed write, 0 while none failed.
    int write_error() const { return write_error_.load(); }
    // Whether a frame failed to open; the ones after it are neither written nor hashed.
    bool damaged() const { return damaged_.load(); }
    // Waits until every chunk is opened, written and hashed; the digest of them all.
    std::string finish() {
        close();
        return hash_.final_hex();
    }

private:
    static constexpr int kWaiting = 0;
    static constexpr int kOpened = 1;
    static constexpr int kRefused = 2;

    void close() {
        for (auto& tx : to_open_) tx = {};
        to_write_ = {};
        for (auto& t : openers_)
            if (t.joinable()) t.join();
        if (writer_.joinable()) writer_.join();
        if (hasher_.joinable()) hasher_.join();
        if (flusher_.joinable()) flusher_.join();
    }

    void let_go(Chunk* chunk) const {
        if (chunk->holders.fetch_sub(1) == 1) (void)spare_tx_.send(chunk);
    }

    // Takes the frames in order as each has opened, hands each to the hasher
    // and writes it, starting write-back as it goes and asking for a flush
    // every kFlushStep bytes. A frame that does not open stops the reading
    // thread at once through the connection.
    void write_in_order(TransferConn& conn, base::Receiver<Chunk*>& rx, base::Sender<Chunk*>& to_hash,
                        base::Sender<std::uint64_t>& flush) {
        std::uint64_t written = 0;
        std::uint64_t started = 0;
        std::uint64_t flushed = 0;
        while (auto next = rx.recv()) {
            Chunk* chunk = *next;
            chunk->state.wait(kWaiting);
            if (damaged_.load() || write_error_.load() != 0) {
                let_go(chunk);
                continue;
            }
            if (chunk->state.load() != kOpened) {
                damaged_.store(true);
                conn.stop_reading();
                let_go(chunk);
                continue;
            }
            chunk->holders.fetch_add(1);
            (void)to_hash.send(chunk);
            const Bytes& b = chunk->bytes;
            std::size_t done = 0;
            while (done < b.size()) {
                ssize_t k = ::write(fd_, b.data() + done, b.size() - done);
                if (k < 0 && errno == EINTR) continue;
                if (k <= 0) {
                    write_error_.store(k < 0 ? errno : ENOSPC);
                    break;
                }
                done += static_cast<std::size_t>(k);
            }
            let_go(chunk);
            written += done;
            if (written - started >= kWriteBackStep) {
                (void)::sync_file_range(fd_, static_cast<off_t>(started), static_cast<off_t>(written - started),
                                        SYNC_FILE_RANGE_WRITE);
                started = written;
            }
            if (written - flushed >= kFlushStep) {
                (void)flush.send(written);
                flushed = written;
            }
        }
        all_written_.store(true);
        to_hash = {};
        flush = {};
    }

    int fd_;
    FrameCipher& key_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    base::Sender<Chunk*> spare_tx_;
    base::Receiver<Chunk*> spare_rx_;
    std::atomic<int> write_error_{0};
    std::atomic<bool> damaged_{false};
    std::atomic<bool> all_written_{false};
    Sha256 hash_;
    std::array<base::Sender<Chunk*>, kOpeners> to_open_;
    base::Sender<Chunk*> to_write_;
    std::array<std::thread, kOpeners> openers_;
    std::thread writer_;
    std::thread hasher_;
    std::thread flusher_;
};

ReceiveResult receive_export_body(TransferConn& conn, FrameCipher& key, base::OwnFileWrite& file, std::uint64_t size,
                                  const std::string& sha, const std::function<void(ReceiveEvent)>& post) {
    auto save_failed = [](int e) { return other("Couldn't save the file: " + std::string(std::strerror(e))); };
    ChunkSink sink(file.fd(), key, conn);
    std::uint64_t received = 0;
    auto last_progress = Clock::now();
    while (received < size) {
        if (sink.damaged()) return failure(ReceiveError::Dropped);
        if (int e = sink.write_error()) return save_failed(e);
        auto* chunk = sink.buffer(conn);
        if (!chunk) return Cancelled{};
        Bytes& frame = chunk->bytes;
        if (auto r = read_frame_into(conn, kChunkFrameMax, frame); !r)
            return cancelled_else(r.error(), ReceiveError::Dropped);
        // A chunk's length shows in its frame; an empty or overlong one ends
        // the transfer before it is opened.
        if (frame.size() <= kTagSize || frame.size() - kTagSize > size - received)
            return failure(ReceiveError::Dropped);
        received += frame.size() - kTagSize;
        sink.add(chunk);
        auto now = Clock::now();
        if (now - last_progress > std::chrono::milliseconds(50) || received == size) {
            auto e = receive_event(ReceiveEvent::Kind::Progress);
            e.progress = static_cast<float>(static_cast<double>(received) / static_cast<double>(size));
            post(std::move(e));
            last_progress = now;
        }
    }
    const std::string digest = sink.finish();
    if (sink.damaged()) return failure(ReceiveError::Dropped);
    if (int e = sink.write_error()) return save_failed(e);
    if (digest != sha) return failure(ReceiveError::Dropped);
    return Received{};
}

ReceiveResult receive_export(const Ipv4Endpoint& to, const ReceiveSessionArgs& args) {
    auto fd = connect_with_limit(to, args.cancel);
    if (!fd) {
        if (args.cancel && args.cancel->load()) return Cancelled{};
        return failure(ReceiveError::NotFound);
    }
    auto conn = transfer_conn(*fd, args.cancel);
    if (!conn) return failure(ReceiveError::Dropped);
    auto spake = Spake2::start(Spake2::Side::A, args.code);
    if (!spake) return failure(ReceiveError::Dropped);
    Bytes f1(kTag.begin(), kTag.end());
    f1.insert(f1.end(), spake->message().begin(), spake->message().end());
    if (auto w = write_frame(*conn, f1); !w) return cancelled_else(w.error(), ReceiveError::Dropped);
    auto f2 = read_frame(*conn, 256);
    if (!f2) return cancelled_else(f2.error(), ReceiveError::Dropped);
    if (f2->empty() || (*f2)[0] != 0x01) return failure(ReceiveError::OtherVersion);
    auto shared = spake->finish(std::span(*f2).subspan(1));
    if (!shared) return failure(ReceiveError::WrongCode);
    FrameCipher seal = transfer_key(*shared, Role::Receiving);
    FrameCipher peer = transfer_key(*shared, Role::Sending);
    sodium_memzero(shared->data(), shared->size());
    if (auto w = write_frame(*conn, seal_frame(seal, as_bytes(name_for_wire(args.device_name)))); !w)
        return cancelled_else(w.error(), ReceiveError::Dropped);
    auto f4 = read_frame(*conn, 4096);
    if (!f4) return cancelled_else(f4.error(), ReceiveError::WrongCode);
    auto meta_text = open_frame(peer, *f4);
    if (!meta_text) return failure(ReceiveError::WrongCode);
    auto meta = read_transfer_meta(as_text(*meta_text));
    if (!meta) return failure(ReceiveError::WrongCode);
    if (meta->size > kLargestExport) return other("That export is too big to receive.");
    std::string peer_name = clean_device_name(meta->name);
    auto receiving = receive_event(ReceiveEvent::Kind::Receiving);
    receiving.peer = peer_name;
    args.post(std::move(receiving));
    conn->enter_data_phase();

    // A kept file of the workspace (the staging folder may be one others can
    // write): made new beside its place, readable by the user alone, renamed
    // there once whole; a failure leaves nothing.
    base::WriteOptions options;
    options.mode = 0600;
    options.temp_name = std::filesystem::path(args.incoming).replace_extension("part").filename().string();
    const auto root = args.root.empty() ? args.incoming.parent_path() : args.root;
    options.make_root = args.root.empty();  // the folder named for the file, made on first use
    auto file = base::OwnFileWrite::begin(root, args.incoming, options);
    if (!file) return other("Couldn't save the file: " + file.error());
    auto body = receive_export_body(*conn, peer, *file, meta->size, meta->sha256, args.post);
    if (!std::holds_alternative<Received>(body)) return body;
    if (auto kept = file->commit(); !kept) return other("Couldn't save the file: " + kept.error());
    static constexpr std::uint8_t ok[] = {'o', 'k'};
    (void)write_frame(*conn, seal_frame(seal, ok));
    auto received = receive_event(ReceiveEvent::Kind::Received);
    received.peer = peer_name;
    received.path = args.incoming;
    args.post(std::move(received));
    return Received{};
}

bool valid_port_text(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || s.size() > 5) return false;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v <= 65535;
}

}  // namespace

std::string receive_failure_text(const ReceiveFailure& f) {
    switch (f.kind) {
        case ReceiveError::NotFound:
            return "Can't find your other device. Keep its code showing, and check that both are on the same network "
                   "and "
                   "no firewall is blocking Orvantis.";
        case ReceiveError::WrongCode: return "That code doesn't match. Check the other device and try again.";
        case ReceiveError::OtherVersion:
            return "The other device runs a different version of Orvantis. Update both, then try again.";
        case ReceiveError::Dropped: return "The connection dropped. Try again.";
        case ReceiveError::Other: return f.text;
    }
    return f.text;
}

std::string address_with_port(std::string_view typed) {
    std::string t(base::trim(typed));
    auto colon = t.rfind(':');
    if (colon != std::string::npos && valid_port_text(std::string_view(t).substr(colon + 1))) return t;
    return t + ":" + std::to_string(kTransferPort);
}

void receive_session_thread(ReceiveSessionArgs args) {
    WipeOnExit wipe{args.code};
    auto post_failed = [&](ReceiveFailure f) {
        auto e = receive_event(ReceiveEvent::Kind::Failed);
        e.failure = std::move(f);
        args.post(std::move(e));
    };
    if (!args.post) args.post = [](ReceiveEvent) {};

    if (auto* typed = std::get_if<TypedAddress>(&args.target)) {
        std::string full = address_with_port(typed->text);
        auto colon = full.rfind(':');
        std::string host = full.substr(0, colon);
        std::string port = full.substr(colon + 1);
        if (port.starts_with('+')) port.erase(0, 1);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if (host.empty() || ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0 || !res) {
            if (res) ::freeaddrinfo(res);
            post_failed(other("That address doesn't look right."));
            return;
        }
        bool local = is_local_network_address(res->ai_addr);
        Ipv4Endpoint to{};
        if (local) {
            const auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
            to = {ntohl(sin->sin_addr.s_addr), ntohs(sin->sin_port)};
        }
        ::freeaddrinfo(res);
        if (!local) {
            post_failed(other("That address isn't on your local network."));
            return;
        }
        auto r = receive_export(to, args);
        if (auto* f = std::get_if<ReceiveFailure>(&r)) post_failed(*f);
        return;
    }

    const auto port = std::get<Discover>(args.target).port;
    Fd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in any = endpoint_addr({0, 0});
    if (udp.fd < 0 || ::bind(udp.fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        post_failed(other("Couldn't reach the network: " + std::string(std::strerror(errno))));
        return;
    }
    int one = 1;
    (void)::setsockopt(udp.fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    timeval tv{0, 100'000};
    (void)::setsockopt(udp.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const auto targets = args.probe_to ? *args.probe_to : discovery_targets(port);
    auto deadline = Clock::now() + std::chrono::seconds(8);
    int wrong_codes = 0;
    std::optional<ReceiveFailure> last;
    std::set<std::array<std::uint8_t, 4>> seen;
    std::optional<Clock::time_point> last_probe;
    for (;;) {
        if (Clock::now() >= deadline) {
            post_failed(last ? *last : failure(ReceiveError::NotFound));
            return;
        }
        if (args.cancel && args.cancel->load()) return;
        if (!last_probe || Clock::now() - *last_probe > std::chrono::milliseconds(500)) {
            for (const auto& t : targets) send_datagram(udp.fd, as_bytes(kFind), t);
            last_probe = Clock::now();
        }
        char d[64];
        sockaddr_storage from{};
        socklen_t flen = sizeof from;
        ssize_t k = ::recvfrom(udp.fd, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        if (k < 0) continue;
        auto here = read_here(std::string_view(d, static_cast<std::size_t>(k)));
        if (!here) continue;
        if (!seen.insert(here->session_id).second) continue;
        const auto* sa = reinterpret_cast<const sockaddr*>(&from);
        if (!is_local_network_address(sa)) continue;
        Ipv4Endpoint to{ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr), here->port};
        auto r = receive_export(to, args);
        if (!std::holds_alternative<ReceiveFailure>(r)) return;
        auto f = std::get<ReceiveFailure>(r);
        switch (f.kind) {
            case ReceiveError::NotFound:
                seen.erase(here->session_id);
                last = f;
                break;
            case ReceiveError::WrongCode:
                if (wrong_codes >= 2) {
                    post_failed(f);
                    return;
                }
                ++wrong_codes;
                deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(1200));
                last = f;
                break;
            case ReceiveError::OtherVersion: last = f; break;
            case ReceiveError::Dropped:
            case ReceiveError::Other: post_failed(f); return;
        }
    }
}

}  // namespace orv::data::transfer
