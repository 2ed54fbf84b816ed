// One chart frame into a real Dear ImGui draw list, with and without a script
// whose table, label and box hold long texts (5.2 MB of words in one cell or
// in twenty, a million line feeds, one long word): what such a script adds
// to the frame once its texts are cut as the chart keeps them.
#include "app/chart/ui/pane_frame.hpp"
#include "app/chart/view/colors.hpp"
#include "app/theme.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"
#include "bench_chart.hpp"
#include "bench_check.hpp"
#include "pine/compile.hpp"
#include "pine/run.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include <memory>
#include <string>

namespace {

using namespace orv::app;

struct HostileScript {
    const char* name;
    const char* text;  // a Pine expression for the text
    int cells;         // how many of the 4 x 5 cells hold it
};

// Index 0 is the chart without the script.
const HostileScript kScripts[] = {
    {"none", nullptr, 0},
    {"one cell of 5.2 MB", "w + w + w + w + w + w + w + w + w + w + w", 1},
    {"20 cells of 5.2 MB", "w + w + w + w + w + w + w + w + w + w + w", 20},
    {"20 cells of a million line feeds", "str.repeat(str.repeat(\"\\n\", 10), 100000)", 20},
    {"20 cells of one long word", "str.repeat(\"W\", 100000)", 20},
};

std::string hostile_source(const HostileScript& s) {
    return fmt::format(
        "//@version=5\nindicator(\"Texts\", overlay = true)\n"
        "if barstate.islast\n"
        "    w = str.repeat(\"word \", 100000)\n"
        "    s = {}\n"
        "    t = table.new(position.top_right, 4, 5)\n"
        "    for i = 0 to 19\n"
        "        table.cell(t, i % 4, math.floor(i / 4), i < {} ? s : \"cell\", tooltip = s)\n"
        "    label.new(bar_index - 20, close, s, tooltip = s)\n"
        "    box.new(bar_index - 60, high + 5, bar_index - 30, low - 5, text = s)\n",
        s.text, s.cells);
}

void BM_ChartFrameWithLongScriptTexts(benchmark::State& state) {
    const HostileScript& script = kScripts[state.range(0)];
    state.SetLabel(script.name);
    FontAtlas fonts;
    fonts.rebuild_if_needed();
    ImGuiContext* context = ImGui::CreateContext(fonts.atlas());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 900};
    io.DeltaTime = 1.0f / 144.0f;
    io.FontDefault = fonts.get("proportional", 13.5f);

    Chart chart = orv::bench::pane_bench_chart(true, false);
    std::shared_ptr<const orv::pine::CompiledScript> program;
    std::unique_ptr<orv::series::BuiltinEntry> entry;
    if (script.text) {
        auto compiled = orv::pine::compile_script(hostile_source(script), "texts", orv::pine::CompileEnv{});
        if (!compiled) {
            state.SkipWithError(orv::pine::pine_error_fmt(compiled.error()).c_str());
            ImGui::DestroyContext(context);
            return;
        }
        program = compiled->script;
        entry = std::move(compiled->study);
        auto inst = orv::series::create_study(*entry, {}, orv::pine::pine_study_factory(program));
        orv::series::compute_study(inst, chart.bars.data(), chart.bars.size(), nullptr, 0, 1,
                                   orv::core::TimeUnit::Minute);
        add_study(chart, std::move(inst), StudyLook{}, std::nullopt, true);
    }
    chart.bar_spacing = 8.0f;
    chart.right_bar = double(chart.bars.size()) + 5.0;
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    PaneBuffers buffers;
    ChartUiState ui;
    std::vector<PaneAction> actions;
    auto frame = [&] {
        if (fonts.rebuild_if_needed()) io.FontDefault = fonts.get("proportional", 13.5f);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1440, 900});
        ImGui::Begin("chart", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImGuiPainter painter(Layer::Window, fonts);
        actions.clear();
        PaneFrame pane = compute_pane_frame(chart, ui, painter, Rect{{0, 0}, {1440, 856}}, 1.0f, 0, actions);
        settle_pane_frame(chart, pane);
        paint_chart_pane(painter, buffers, chart, ui, pane, chart_colors(chart.style, palette), palette,
                         Vec2{700.0f, 400.0f}, 0);
        ImGui::End();
        ImGui::Render();
    };
    for (int i = 0; i < 3; ++i) frame();  // fonts baked at the sizes the frame uses
    const bool drawn = !script.text || (chart.studies.back().instance.drawings &&
                                        !chart.studies.back().instance.drawings->tables.empty());
    if (orv::bench::work_happened(state, drawn, "the script drew no table"))
        for (auto _ : state) frame();
    state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
    ImGui::DestroyContext(context);
}

}  // namespace

BENCHMARK(BM_ChartFrameWithLongScriptTexts)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
