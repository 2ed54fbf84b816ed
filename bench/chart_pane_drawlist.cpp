// One frame of the chart pane painted into a real Dear ImGui draw list (no
// window, no GPU): 100,000 bars with ten computed studies and two compares, at
// the smallest bar spacing and at the default one. The toolkit's frame around
// it (new frame, one window, render) is counted too, as the window pays it.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/ui/colors.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/theme.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"
#include "bench_bars.hpp"
#include "series/builtins/ma.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

namespace {

using namespace orv::app;

constexpr std::size_t kBars = 100'000;

Chart drawlist_chart() {
    orv::core::Symbol symbol;
    symbol.id = "NASDAQ:BENCH";
    Chart chart = new_chart(1, symbol, 1, orv::core::TimeUnit::Minute);
    chart.status.kind = ChartStatus::Kind::Live;
    for (const char* id : {"volume", "sma", "ema", "bb", "rsi", "macd", "sma", "ema", "bb", "rsi"}) {
        const auto* entry = orv::series::find_builtin(id);
        if (!entry) continue;
        add_study(chart, orv::series::create_study(*entry, orv::series::default_inputs(entry->inputs)), StudyLook{},
                  std::nullopt, true);
    }
    // Setting the bars computes every study over them.
    set_chart_bars(chart, orv::bench::random_walk(kBars), false);
    for (int i = 0; i < 2; ++i) {
        ChartCompare c;
        c.bars = orv::bench::random_walk(kBars);
        c.color = i == 0 ? 0xFF9800FF : 0x9C27B0FF;
        c.mode = i == 0 ? CompareMode::Percent : CompareMode::Scale;
        chart.compares.push_back(std::move(c));
    }
    return chart;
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
    Chart chart = drawlist_chart();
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
        if (s.instance.computed + 1 < chart.bars.size())
            return state.SkipWithError("a study was not computed over the bars");
    const ImDrawData* drawn = ImGui::GetDrawData();
    if (visible < 100 || !drawn || drawn->TotalVtxCount < 10'000)
        return state.SkipWithError("the pane painted too little into the draw list");

    for (auto _ : state) frame();
    state.counters["visible_bars"] = double(visible);
    state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
    state.counters["indices"] = double(ImGui::GetDrawData()->TotalIdxCount);
}

// A 1,000-point plot shows about 2,500 bars at the smallest spacing.
void BM_ChartPaneDrawListMinSpacing(benchmark::State& state) { drawlist_frame_at(state, 0.4f, 1122.0f); }
void BM_ChartPaneDrawListDefaultSpacing(benchmark::State& state) { drawlist_frame_at(state, 8.0f, 1440.0f); }

}  // namespace

BENCHMARK(BM_ChartPaneDrawListMinSpacing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartPaneDrawListDefaultSpacing)->Unit(benchmark::kMicrosecond);
