// One whole frame of the application in demo mode with the start chart, on a
// toolkit context without a window or GPU: the frame steps, every panel and
// the toolkit's own draw lists, up to the point where a renderer would take over.
#include "app/frame.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include "bench/bench_demo_app.hpp"
#include "app/chart_slot.hpp"

#include <chrono>
#include <thread>

namespace {

using namespace orv::app;

void BM_AppFrameDemo(benchmark::State& state) {
    orv::bench::DemoApp demo("frame");
    if (!demo.ready(state)) return;
    App& app = *demo.app;
    auto frame = [&] {
        demo.frame([&] {
            WindowFrame wf{demo.ui, demo.fonts, 1440, 900};
            // The frame's own work; the wrapper around it only adds the pacing sleep.
            app_frame_update(app, wf);
        });
    };
    // Fonts baked, animations settled and the demo history on the chart
    // (its worker may be slow to answer on a loaded machine).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto settling = [&](int i) {
        return i < 20 || (app.active_slot.chart.bars.empty() && std::chrono::steady_clock::now() < until);
    };
    for (int i = 0; settling(i); ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state.counters["bars"] = double(app.active_slot.chart.bars.size());
    state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
    const bool drawn = !app.active_slot.chart.bars.empty() && ImGui::GetDrawData()->TotalVtxCount > 0;
    if (orv::bench::work_happened(state, drawn, "the demo chart has no bars or the frame drew nothing"))
        for (auto _ : state) frame();
}
BENCHMARK(BM_AppFrameDemo)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
