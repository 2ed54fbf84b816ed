// Device transfer over loopback: pairing, sealing, sending and checking a
// 200 MiB export end to end.
#include "bench/bench_check.hpp"
#include "data/transfer/sessions.hpp"
#include "tests/support/free_port.hpp"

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
    auto run_once = [&] {
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        SendSessionArgs s;
        s.outgoing = dir / "outgoing.orvantis";
        s.code = "246810";
        s.device_name = "bench";
        s.port = orv::test::free_tcp_udp_port();
        s.cancel = cancel;
        s.announce_to = std::vector<Ipv4Endpoint>{};
        const auto port = s.port;
        std::atomic<bool> ready{false};
        s.post = [&](SendEvent e) {
            if (e.kind == SendEvent::Kind::Ready) ready = true;
        };
        std::thread sender([s = std::move(s)]() mutable { send_session_loop(std::move(s)); });
        while (!ready) std::this_thread::yield();
        bool received = false;
        ReceiveSessionArgs r;
        r.code = "246810";
        r.device_name = "bench";
        r.incoming = dir / "incoming.orvantis";
        r.target = TypedAddress{"127.0.0.1:" + std::to_string(port)};
        r.cancel = std::make_shared<std::atomic<bool>>(false);
        r.post = [&](ReceiveEvent e) {
            if (e.kind == ReceiveEvent::Kind::Received) received = true;
        };
        receive_session_thread(std::move(r));
        cancel->store(true);
        sender.join();
        return received && std::filesystem::file_size(dir / "incoming.orvantis") == kSize;
    };
    if (orv::bench::work_happened(state, run_once(), "the export did not arrive whole")) {
        for (auto _ : state) benchmark::DoNotOptimize(run_once());
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoopbackTransfer200MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
