// One frame of the chart pane painted into a real Dear ImGui draw list (no
// window, no GPU): 100,000 bars with ten computed studies and two compares, at
// the smallest bar spacing and at the default one. The toolkit's frame around
// it (new frame, one window, render) is counted too, as the window pays it.
#include "app/chart/view/colors.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/theme.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"
#include "bench_chart.hpp"
#include "bench_check.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>

namespace {

using namespace orv::app;

// A fingerprint of everything the frame wrote (positions, texture places,
// colours, indices), so a change meant to be invisible can be shown to be.
double draw_data_hash(const ImDrawData& data) {
    std::uint32_t h = 2166136261u;
    auto mix = [&h](const void* bytes, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(bytes);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
    };
    for (const ImDrawList* list : data.CmdLists) {
        mix(list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        mix(list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    }
    return double(h);
}

// A toolkit context on the program's own fonts, sized as the window.
struct Toolkit {
    FontAtlas fonts;
    ImGuiContext* context = nullptr;

    Toolkit() {
        fonts.rebuild_if_needed();
        context = ImGui::CreateContext(fonts.atlas());
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {1440, 900};
        io.DeltaTime = 1.0f / 144.0f;
        io.FontDefault = fonts.get("proportional", 13.5f);
    }
    ~Toolkit() { ImGui::DestroyContext(context); }
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;
};

void drawlist_frame_at(benchmark::State& state, float spacing, float width) {
    Toolkit toolkit;
    Chart chart = orv::bench::pane_bench_chart();
    chart.bar_spacing = spacing;
    chart.right_bar = double(chart.bars.size()) + 5.0;
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    PaneBuffers buffers;
    ChartUiState ui;
    std::vector<PaneAction> actions;
    std::size_t visible = 0;
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1440, 900});
        ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImGuiPainter painter(Layer::Window, toolkit.fonts);
        actions.clear();
        PaneFrame pane = compute_pane_frame(chart, ui, painter, Rect{{0, 0}, {width, 856}}, 1.0f, 0, actions);
        settle_pane_frame(chart, pane);
        paint_chart_pane(painter, buffers, chart, ui, pane, chart_colors(chart.style, palette), palette,
                         Vec2{700.0f, 400.0f}, 0);
        visible = pane.last - pane.first + 1;
        ImGui::End();
        ImGui::Render();
    };

    // The work must really land in the draw list: every study computed, bars
    // visible and many vertices written.
    frame();
    for (const StudyEntry& s : chart.studies)
        if (!orv::bench::work_happened(state, s.instance.computed + 1 == chart.bars.size(),
                                       "a study was not computed over the bars"))
            return;
    if (!orv::bench::studies_are_the_catalogues(state, chart)) return;
    const ImDrawData* drawn = ImGui::GetDrawData();
    if (!orv::bench::work_happened(state, visible >= 100 && drawn && drawn->TotalVtxCount >= 10'000,
                                   "the pane painted too little into the draw list"))
        return;

    for (auto _ : state) frame();
    state.counters["visible_bars"] = double(visible);
    state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
    state.counters["indices"] = double(ImGui::GetDrawData()->TotalIdxCount);
    state.counters["draw_hash"] = draw_data_hash(*ImGui::GetDrawData());
}

// A 1,000-point plot shows about 2,500 bars at the smallest spacing.
void BM_ChartPaneDrawListMinSpacing(benchmark::State& state) { drawlist_frame_at(state, 0.4f, 1122.0f); }
void BM_ChartPaneDrawListDefaultSpacing(benchmark::State& state) { drawlist_frame_at(state, 8.0f, 1440.0f); }

}  // namespace

BENCHMARK(BM_ChartPaneDrawListMinSpacing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartPaneDrawListDefaultSpacing)->Unit(benchmark::kMicrosecond);
