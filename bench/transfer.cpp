// Device transfer over loopback: pairing, sealing, sending and checking a
// 200 MiB export end to end, both files on disk. The span runs from the
// sending session's start to the received file checked, flushed and in
// place; clearing the last run's file and ending the sender fall outside it.
// The receiver's events cut it in three, given as counters (ms a run):
// "hash_ms" up to the header (pairing, a millisecond or two, and the sender's
// hash of the file, which the header carries, when the file kept none), "body_ms" to the last
// chunk read off the socket ("body_MBps" its rate), and "flush_ms" for the end
// (the last writes, the check of the digest, the flush and the rename).
// Its references are measured in the same run and printed in the same row:
// each run also copies the file through a plain loopback TCP connection
// ("loopback_MBps", up to the last byte received, before its flush;
// "body_x_loopback" the body's rate as a share of it), and "sha256_MBps" is
// SHA-256 of the same bytes in memory, the ceiling of "hash_MBps", and
// "seal_1core_MBps" sealing on one core. Each runs five times; "median_ms"
// is the middle run's span, "loopback_median_ms" the plain copy's; "MBps" the
// whole transfer's rate, "x_loopback" that as a share of the plain copy's and
// "hash_share" the share of the span before the header. The file keeps its
// digest as an export leaves it ("export_hash_ms" what that took, outside the span).
// Beside it: the plain copy on its own (read, send, receive, write, flush),
// and sealing 200 MiB in the transfer's chunks on one core.
#include "bench/bench_check.hpp"
#include "core/export/file_digest.hpp"
#include "data/transfer/sealing.hpp"
#include "data/transfer/sessions.hpp"
#include "tests/support/free_port.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using namespace orv::data::transfer;

constexpr std::size_t kSize = 200u << 20;

// A folder of the benchmark's own with the 200 MiB file to send; removed by the caller.
std::filesystem::path outgoing_folder(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "outgoing.orvantis", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
    for (std::size_t done = 0; done < kSize; done += block.size()) out.write(block.data(), block.size());
    return dir;
}

// A plain copy of the folder's file over loopback TCP: read in 1 MiB blocks
// and sent, the receiver writing what comes into a file it flushes to disk at
// the end. `socket_s` runs from the connection's start to the last byte
// received, `span_s` to the flush; false unless every byte went across.
struct TcpCopy {
    double socket_s = 0;
    double span_s = 0;
};

bool tcp_copy_once(const std::filesystem::path& dir, TcpCopy& out) {
    std::filesystem::remove(dir / "copied.orvantis");
    ::sync();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(listener);
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    std::thread sender([&] {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const int in = ::open((dir / "outgoing.orvantis").c_str(), O_RDONLY | O_CLOEXEC);
        if (s >= 0 && in >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            std::vector<char> block(1 << 20);
            for (;;) {
                const ssize_t r = ::read(in, block.data(), block.size());
                if (r <= 0) break;
                for (ssize_t off = 0; off < r;) {
                    const ssize_t w = ::send(s, block.data() + off, std::size_t(r - off), MSG_NOSIGNAL);
                    if (w <= 0) break;
                    off += w;
                    sent += std::size_t(w);
                }
            }
        }
        if (in >= 0) ::close(in);
        if (s >= 0) ::close(s);
    });
    const int c = ::accept(listener, nullptr, nullptr);
    const int file = ::open((dir / "copied.orvantis").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::size_t got = 0;
    if (c >= 0 && file >= 0) {
        std::vector<char> block(1 << 20);
        for (;;) {
            const ssize_t r = ::recv(c, block.data(), block.size(), 0);
            if (r <= 0) break;
            if (::write(file, block.data(), std::size_t(r)) != r) break;
            got += std::size_t(r);
        }
        out.socket_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (void)::fdatasync(file);
    }
    out.span_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sender.join();
    if (file >= 0) ::close(file);
    if (c >= 0) ::close(c);
    ::close(listener);
    std::filesystem::remove(dir / "copied.orvantis");
    return got == kSize && sent == kSize;
}

// SHA-256 of the folder's file read into memory first: how fast the digest
// alone goes on this machine, in MB/s; 0 when the file could not be read.
double sha256_in_memory_MBps(const std::filesystem::path& dir) {
    std::vector<std::uint8_t> bytes(kSize);
    std::ifstream in(dir / "outgoing.orvantis", std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(kSize))) return 0;
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Sha256 h;
        h.update(bytes);
        benchmark::DoNotOptimize(h.final_hex());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, double(kSize) / took.count() / 1e6);
    }
    return best;
}

constexpr std::size_t kChunk = 262'144;

// The middle of the runs' times (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// A whole transfer is long: the command line's short minimum time would give
// one run, and a figure of one run is no median.
constexpr int kRuns = 5;

// One 256 KiB chunk of the transfer's kind of bytes, with room for its tag.
std::vector<std::uint8_t> plain_chunk() {
    std::vector<std::uint8_t> chunk(kChunk + 16);
    for (std::size_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    return chunk;
}

// 200 MiB sealed in the transfer's chunks, one after another, in place.
void seal_200MiB(const Key32& key, std::uint64_t& n, std::vector<std::uint8_t>& chunk) {
    for (std::size_t done = 0; done < kSize; done += kChunk)
        seal_frame_at(key, ++n, std::span(chunk.data(), kChunk), chunk.data());
}

// Whether a chunk sealed as frame 0 opens again, with the other side's
// cipher, to the same bytes: the sealing really happened.
bool seal_opens(const Key32& key) {
    const std::vector<std::uint8_t> plain = plain_chunk();
    std::vector<std::uint8_t> sealed = plain;
    seal_frame_at(key, 0, std::span(sealed.data(), kChunk), sealed.data());
    if (std::equal(plain.begin(), plain.begin() + kChunk, sealed.begin())) return false;
    FrameCipher c;
    c.key = key;
    c.counter = 0;
    const auto opened = open_frame(c, sealed);
    return opened && opened->size() == kChunk && std::equal(opened->begin(), opened->end(), plain.begin());
}

// Sealing on one core in MB/s, the best of three passes over 200 MiB.
double seal_one_core_MBps() {
    Key32 key{};
    key[0] = 7;
    std::vector<std::uint8_t> chunk = plain_chunk();
    std::uint64_t n = 0;
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        seal_200MiB(key, n, chunk);
        benchmark::DoNotOptimize(chunk.data());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, double(kSize) / took.count() / 1e6);
    }
    return best;
}

// Keeps the file's digest with it, as the export that writes the file does;
// the time it takes, in ms, or a negative time when it could not.
double keep_digest_ms(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    const bool kept = orv::core::remember_file_digest(fd);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    ::close(fd);
    return kept ? took.count() : -1;
}

void BM_LoopbackTransfer200MiB(benchmark::State& state) {
    const auto dir = outgoing_folder("orv-bench-transfer");
    const double export_hash_ms = keep_digest_ms(dir / "outgoing.orvantis");
    // One whole transfer, timed into `span`: true only when the sender saw it
    // sent and the receiver kept a file of the full size (the last run's is
    // removed first).
    using Clock = std::chrono::steady_clock;
    // The receiver's header and last chunk of the run, for the three parts.
    Clock::time_point header_at{}, body_done_at{};
    double hash_s = 0, body_s = 0, flush_s = 0;
    auto run_once = [&](std::chrono::duration<double>& span) {
        std::filesystem::remove(dir / "incoming.orvantis");
        ::sync();
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        SendSessionArgs s;
        s.outgoing = dir / "outgoing.orvantis";
        s.code = "246810";
        s.device_name = "bench";
        s.port = orv::test::free_tcp_udp_port();
        s.cancel = cancel;
        s.announce_to = std::vector<Ipv4Endpoint>{};
        const auto port = s.port;
        std::atomic<bool> ready{false}, sent{false}, send_failed{false};
        s.post = [&](SendEvent e) {
            if (e.kind == SendEvent::Kind::Ready) ready = true;
            if (e.kind == SendEvent::Kind::Sent) sent = true;
            if (e.kind == SendEvent::Kind::Failed || e.kind == SendEvent::Kind::Dropped) send_failed = true;
        };
        const auto start = std::chrono::steady_clock::now();
        std::thread sender([s = std::move(s)]() mutable { send_session_loop(std::move(s)); });
        while (!ready && !send_failed) std::this_thread::yield();
        bool received = false;
        if (ready) {
            ReceiveSessionArgs r;
            r.code = "246810";
            r.device_name = "bench";
            r.incoming = dir / "incoming.orvantis";
            r.target = TypedAddress{"127.0.0.1:" + std::to_string(port)};
            r.cancel = std::make_shared<std::atomic<bool>>(false);
            r.post = [&](ReceiveEvent e) {
                if (e.kind == ReceiveEvent::Kind::Receiving) header_at = Clock::now();
                if (e.kind == ReceiveEvent::Kind::Progress && e.progress >= 1.0f) body_done_at = Clock::now();
                if (e.kind != ReceiveEvent::Kind::Received) return;
                span = std::chrono::steady_clock::now() - start;
                received = true;
            };
            receive_session_thread(std::move(r));
        }
        // The sender reports its end after the receiver has the file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (received && !sent && !send_failed && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancel->store(true);
        sender.join();
        std::error_code ec;
        const bool whole = received && sent && std::filesystem::file_size(dir / "incoming.orvantis", ec) == kSize &&
                           header_at != Clock::time_point{} && body_done_at >= header_at;
        if (whole) {
            const std::chrono::duration<double> to_header = header_at - start, body = body_done_at - header_at;
            hash_s += to_header.count();
            body_s += body.count();
            flush_s += (span - to_header - body).count();
        }
        header_at = body_done_at = Clock::time_point{};
        return whole;
    };
    std::chrono::duration<double> span{};
    const bool whole =
        run_once(span) && sha256_file_hex(dir / "incoming.orvantis") == sha256_file_hex(dir / "outgoing.orvantis");
    TcpCopy copy;
    if (orv::bench::work_happened(state, whole, "the export did not arrive whole") &&
        orv::bench::work_happened(state, tcp_copy_once(dir, copy), "the plain copy did not arrive whole")) {
        hash_s = body_s = flush_s = 0;
        double loopback_s = 0;
        std::vector<double> spans, loopback_spans;
        for (auto _ : state) {
            if (!run_once(span)) {
                state.SkipWithError("a transfer did not arrive whole");
                break;
            }
            state.SetIterationTime(span.count());
            spans.push_back(span.count());
            // The reference, outside the timed span, after each run so both
            // meet the machine in the same state.
            if (!tcp_copy_once(dir, copy)) {
                state.SkipWithError("a plain copy did not arrive whole");
                break;
            }
            loopback_s += copy.socket_s;
            loopback_spans.push_back(copy.socket_s);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
        const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        auto rate = [&](double seconds) { return seconds > 0 ? double(kSize) * runs / seconds / 1e6 : 0.0; };
        double span_s = 0;
        for (double s : spans) span_s += s;
        // The whole transfer's rate as a share of the plain copy's, and the
        // share of its span spent before the header.
        state.counters["x_loopback"] = span_s > 0 ? loopback_s / span_s : 0.0;
        state.counters["hash_share"] = span_s > 0 ? hash_s / span_s : 0.0;
        state.counters["MBps"] = rate(span_s);
        // What keeping the digest cost the export, outside the span (negative: not kept, so hashed in it).
        state.counters["export_hash_ms"] = export_hash_ms;
        state.counters["hash_ms"] = hash_s / runs * 1e3;
        state.counters["body_ms"] = body_s / runs * 1e3;
        state.counters["flush_ms"] = flush_s / runs * 1e3;
        state.counters["hash_MBps"] = rate(hash_s);
        state.counters["body_MBps"] = rate(body_s);
        state.counters["loopback_MBps"] = rate(loopback_s);
        state.counters["body_x_loopback"] = body_s > 0 ? loopback_s / body_s : 0.0;
        state.counters["median_ms"] = median(spans) * 1e3;
        state.counters["loopback_median_ms"] = median(loopback_spans) * 1e3;
        state.counters["sha256_MBps"] = sha256_in_memory_MBps(dir);
        state.counters["seal_1core_MBps"] = seal_one_core_MBps();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoopbackTransfer200MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

// The plain copy on its own, from the connection's start to the flush;
// "socket_MBps" is its rate up to the last byte received, before the flush.
void BM_LoopbackTcpCopy200MiB(benchmark::State& state) {
    const auto dir = outgoing_folder("orv-bench-tcp-copy");
    TcpCopy copy;
    if (orv::bench::work_happened(state, tcp_copy_once(dir, copy), "the file was not copied whole")) {
        double socket_s = 0;
        std::vector<double> spans;
        for (auto _ : state) {
            if (!tcp_copy_once(dir, copy)) {
                state.SkipWithError("a copy was not whole");
                break;
            }
            state.SetIterationTime(copy.span_s);
            spans.push_back(copy.span_s);
            socket_s += copy.socket_s;
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
        const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["median_ms"] = median(spans) * 1e3;
        state.counters["socket_MBps"] = socket_s > 0 ? double(kSize) * runs / socket_s / 1e6 : 0.0;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoopbackTcpCopy200MiB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

// The other reference: 200 MiB sealed in the transfer's 256 KiB chunks, one
// after another on one core, in place.
void BM_SealChunks200MiBOneCore(benchmark::State& state) {
    std::vector<std::uint8_t> chunk = plain_chunk();
    Key32 key{};
    key[0] = 7;
    std::uint64_t n = 0;
    if (!orv::bench::work_happened(state, seal_opens(key), "a sealed chunk does not open to its bytes")) return;
    for (auto _ : state) {
        seal_200MiB(key, n, chunk);
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_SealChunks200MiBOneCore)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

}  // namespace
