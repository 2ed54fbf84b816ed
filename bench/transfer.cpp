// Device transfer over loopback: pairing, sealing, sending and checking a
// 200 MiB export end to end, both files on disk. The span runs from the
// sending session's start to the received file checked, flushed and in
// place; clearing the last run's file and ending the sender fall outside it.
#include "bench/bench_check.hpp"
#include "data/transfer/sealing.hpp"
#include "data/transfer/sessions.hpp"
#include "tests/support/free_port.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace orv::data::transfer;

void BM_LoopbackTransfer200MiB(benchmark::State& state) {
    constexpr std::size_t kSize = 200u << 20;
    auto dir = std::filesystem::temp_directory_path() / ("orv-bench-transfer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "outgoing.orvantis", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
        for (std::size_t done = 0; done < kSize; done += block.size()) out.write(block.data(), block.size());
    }
    // One whole transfer, timed into `span`: true only when the sender saw it
    // sent and the receiver kept a file of the full size (the last run's is
    // removed first).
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
        return received && sent && std::filesystem::file_size(dir / "incoming.orvantis", ec) == kSize;
    };
    std::chrono::duration<double> span{};
    const bool whole =
        run_once(span) && sha256_file_hex(dir / "incoming.orvantis") == sha256_file_hex(dir / "outgoing.orvantis");
    if (orv::bench::work_happened(state, whole, "the export did not arrive whole")) {
        for (auto _ : state) {
            if (!run_once(span)) {
                state.SkipWithError("a transfer did not arrive whole");
                break;
            }
            state.SetIterationTime(span.count());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoopbackTransfer200MiB)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
