// One whole frame of the application in demo mode with the start chart, on a
// toolkit context without a window or GPU: the frame steps, every panel and
// the toolkit's own draw lists, up to the point where a renderer would take over.
#include "app/app.hpp"
#include "app/frame.hpp"
#include "app/main/main.hpp"
#include "app/ui/font_atlas.hpp"
#include "base/diag.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

using namespace orv::app;

void BM_AppFrameDemo(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orv-bench-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    orv::base::set_log_path(dir / "log");
    ::setenv("ORVANTIS_HEADLESS", "", 1);
    FontAtlas fonts;
    fonts.rebuild_if_needed();
    ImGuiContext* ctx = ImGui::CreateContext(fonts.atlas());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 900};
    UiContext ui;
    {
        std::optional<orv::core::Workspace> slot;
        CreationContext context{ui, fonts, nullptr};
        auto made = create_app(context, slot, dir, true);
        if (!made) {
            state.SkipWithError(made.error().c_str());
            return;
        }
        std::unique_ptr<App> app(static_cast<App*>(made->release()));
        double now = 0.0;
        auto frame = [&] {
            io.DeltaTime = 1.0f / 144.0f;
            if (fonts.rebuild_if_needed()) io.FontDefault = fonts.get("proportional", 13.5f);
            ImGui::NewFrame();
            now += 1.0 / 144.0;
            ui.begin_frame(now);
            WindowFrame wf{ui, fonts, 1440, 900};
            // The frame's own work; the wrapper around it only adds the pacing sleep.
            app_frame_update(*app, wf);
            ImGui::Render();
            ui.end_frame();
        };
        // Fonts baked, animations settled and the demo history on the chart
        // (its worker may be slow to answer on a loaded machine).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto settling = [&](int i) {
            return i < 20 || (app->active_slot.chart.bars.empty() && std::chrono::steady_clock::now() < until);
        };
        for (int i = 0; settling(i); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        state.counters["bars"] = double(app->active_slot.chart.bars.size());
        state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
        const bool drawn = !app->active_slot.chart.bars.empty() && ImGui::GetDrawData()->TotalVtxCount > 0;
        if (orv::bench::work_happened(state, drawn, "the demo chart has no bars or the frame drew nothing"))
            for (auto _ : state) frame();
    }
    ImGui::DestroyContext(ctx);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_AppFrameDemo)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
