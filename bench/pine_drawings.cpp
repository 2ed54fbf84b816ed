// A script at its drawing limits: it keeps 500 labels, 500 lines and 100
// boxes while running over 100,000 bars; then one paint frame of what it left,
// on a painter that only measures text (the painter's own work) and on the
// toolkit's draw list (with its tessellation and text layout).
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "app/chart/scripted/script_outputs.hpp"
#include "counting_painter.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"
#include "pine/compile.hpp"
#include "pine/run.hpp"

#include "bench/bench_bars.hpp"

namespace {

using orv::series::Bar;

constexpr const char* kDrawingScript = R"(//@version=5
indicator("Drawings", overlay = true, max_labels_count = 500, max_lines_count = 500, max_boxes_count = 100)
label.new(bar_index, high, "H", style = label.style_label_down, size = size.small)
line.new(bar_index - 1, nz(close[1], close), bar_index, close, style = line.style_dashed)
box.new(bar_index - 2, high, bar_index, low, bgcolor = color.new(color.blue, 80))
)";

std::unique_ptr<orv::pine::PineRuntime> run_drawings(const std::vector<Bar>& bars, benchmark::State& state) {
    orv::pine::CompileEnv env;
    env.symbol.ticker_id = "TEST:DEMO";
    env.symbol.timezone = "UTC";
    auto compiled = orv::pine::compile_script(kDrawingScript, "bench", env);
    if (!compiled) {
        state.SkipWithError(orv::pine::pine_error_fmt(compiled.error()).c_str());
        return nullptr;
    }
    auto rt = orv::pine::pine_runtime_new(compiled->script, {});
    rt->time_limit_ms = 600'000;  // a loaded machine must slow the figure, not stop the run
    orv::series::StepOutputs out;
    out.resize(compiled->script->plots.size(), compiled->script->fills.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        out.reset();
        const orv::series::BarCtx ctx{i, bars.size(), bars[i], 1, orv::core::TimeUnit::Minute, false, false, false};
        rt->step(ctx, out);
    }
    if (rt->error) state.SkipWithError(orv::pine::run_error_text(*rt->error).c_str());
    return rt;
}

void BM_PineDrawingsRun(benchmark::State& state) {
    const auto bars = orv::bench::random_walk(100'000);
    {
        auto rt = run_drawings(bars, state);
        if (!rt) return;
        std::optional<orv::series::DrawingOutput> drawn;
        rt->emit_drawings(drawn);
        if (!orv::bench::work_happened(
                state, drawn && drawn->labels.size() == 500 && drawn->lines.size() == 500 && drawn->boxes.size() == 100,
                "the script did not keep its 500 labels, 500 lines and 100 boxes"))
            return;
    }
    for (auto _ : state) {
        auto rt = run_drawings(bars, state);
        benchmark::DoNotOptimize(rt.get());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(bars.size()));
}

// Counts shapes and measures text; paints nothing.
using MeasuringPainter = orv::bench::CountingPainter;

struct PaintSetup {
    std::vector<Bar> bars;
    std::optional<orv::series::DrawingOutput> drawn;
    orv::app::Rect pane{{0, 0}, {1400, 800}};
    orv::app::BarView view;
    orv::app::ScaleWindow scale;
};

// The script's drawings and a 1,400 x 800 pane showing the newest bars, scaled to their prices.
bool paint_setup(benchmark::State& state, double bar_spacing, PaintSetup& s) {
    s.bars = orv::bench::random_walk(100'000);
    auto rt = run_drawings(s.bars, state);
    if (!rt) return false;
    rt->emit_drawings(s.drawn);
    if (!s.drawn) {
        state.SkipWithError("no drawings");
        return false;
    }
    s.view = orv::app::BarView{double(s.bars.size() - 1), 1380.0f, float(bar_spacing)};
    double lo = 1e300, hi = -1e300;
    const std::size_t shown = std::size_t(1400.0 / bar_spacing) + 1;
    for (std::size_t i = s.bars.size() - std::min(shown, s.bars.size()); i < s.bars.size(); ++i) {
        lo = std::min(lo, s.bars[i].low);
        hi = std::max(hi, s.bars[i].high);
    }
    s.scale = orv::app::ScaleWindow{lo, hi, 0.0f, 800.0f, false};
    return true;
}

void paint_frame(benchmark::State& state, double bar_spacing) {
    PaintSetup s;
    if (!paint_setup(state, bar_spacing, s)) return;
    orv::app::ScriptPaintScratch scratch;
    MeasuringPainter painter;
    orv::app::paint_script_outputs(painter, *s.drawn, s.bars, s.view, s.scale, s.pane, scratch);
    if (!orv::bench::work_happened(state, painter.shapes > 0, "the drawings painted nothing")) return;
    for (auto _ : state) {
        painter.shapes = 0;
        orv::app::paint_script_outputs(painter, *s.drawn, s.bars, s.view, s.scale, s.pane, scratch);
        benchmark::DoNotOptimize(painter.shapes);
    }
    state.counters["shapes"] = double(painter.shapes);
}

// The same frame into the toolkit's foreground draw list, between a bare
// new frame and its render (no windows).
void paint_frame_imgui(benchmark::State& state, double bar_spacing) {
    PaintSetup s;
    if (!paint_setup(state, bar_spacing, s)) return;
    orv::app::FontAtlas fonts;
    fonts.rebuild_if_needed();
    ImGuiContext* ctx = ImGui::CreateContext(fonts.atlas());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 900};
    io.DeltaTime = 1.0f / 144.0f;
    orv::app::ScriptPaintScratch scratch;
    auto frame = [&] {
        if (fonts.rebuild_if_needed()) io.FontDefault = fonts.get("proportional", 13.5f);
        ImGui::NewFrame();
        orv::app::ImGuiPainter painter(orv::app::Layer::Foreground, fonts);
        orv::app::paint_script_outputs(painter, *s.drawn, s.bars, s.view, s.scale, s.pane, scratch);
        ImGui::Render();
    };
    for (int i = 0; i < 3; ++i) frame();  // fonts baked at the sizes the drawings use
    if (orv::bench::work_happened(state, ImGui::GetDrawData()->TotalVtxCount > 0, "the drawings painted nothing"))
        for (auto _ : state) frame();
    state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
    ImGui::DestroyContext(ctx);
}

// Every one of the 500 bars that hold drawings on screen, and a zoomed-in view.
void BM_ScriptOutputsPaintAllVisible(benchmark::State& state) { paint_frame(state, 2.0); }
void BM_ScriptOutputsPaintZoomedIn(benchmark::State& state) { paint_frame(state, 12.0); }
void BM_ScriptOutputsPaintAllVisibleImGui(benchmark::State& state) { paint_frame_imgui(state, 2.0); }

}  // namespace

BENCHMARK(BM_PineDrawingsRun)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScriptOutputsPaintAllVisible)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptOutputsPaintZoomedIn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptOutputsPaintAllVisibleImGui)->Unit(benchmark::kMicrosecond);
