// One frame of the chart pane painted into the recording painter (no GPU):
// 100,000 bars, ten studies and two compares, at the smallest bar spacing
// (about 2,500 visible bars) and at the default one; and the time-axis label
// choice over 10,000 visible bars.
#include "app/chart/mod/chart.hpp"
#include "app/chart/ui/colors.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/chart/ui/time_axis.hpp"
#include "app/theme.hpp"
#include "bench_bars.hpp"
#include "series/builtins/ma.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace orv::app;

Chart bench_chart() {
    orv::core::Symbol symbol;
    symbol.id = "NASDAQ:BENCH";
    Chart chart = new_chart(1, symbol, 1, orv::core::TimeUnit::Minute);
    chart.bars = orv::bench::random_walk(100'000);
    chart.raw_bars = chart.bars;
    chart.status.kind = ChartStatus::Kind::Live;
    const char* ids[] = {"volume", "sma", "ema", "bb", "rsi", "macd", "sma", "ema", "bb", "rsi"};
    for (const char* id : ids) {
        const auto* entry = orv::series::find_builtin(id);
        if (!entry) continue;
        add_study(chart, orv::series::create_study(*entry, orv::series::default_inputs(entry->inputs)), StudyLook{},
                  std::nullopt, true);
    }
    for (int i = 0; i < 2; ++i) {
        ChartCompare c;
        c.bars = orv::bench::random_walk(100'000);
        c.color = i == 0 ? 0xFF9800FF : 0x9C27B0FF;
        c.mode = i == 0 ? CompareMode::Percent : CompareMode::Scale;
        chart.compares.push_back(std::move(c));
    }
    return chart;
}

void frame_at(benchmark::State& state, float spacing, float width) {
    Chart chart = bench_chart();
    chart.bar_spacing = spacing;
    chart.right_bar = double(chart.bars.size()) + 5.0;
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    RecordingPainter painter;
    PaneBuffers buffers;
    ChartUiState ui;
    std::vector<PaneAction> actions;
    std::size_t shapes = 0;
    for (auto _ : state) {
        painter.clear();
        actions.clear();
        PaneFrame frame = compute_pane_frame(chart, ui, painter, Rect{{0, 0}, {width, 856}}, 1.0f, 0, actions);
        settle_pane_frame(chart, frame);
        paint_chart_pane(painter, buffers, chart, ui, frame, chart_colors(chart.style, palette), palette,
                         Vec2{700.0f, 400.0f}, 0);
        shapes = painter.shapes().size();
        state.counters["visible_bars"] = double(frame.last - frame.first + 1);
        benchmark::DoNotOptimize(shapes);
    }
    state.counters["shapes"] = double(shapes);
}

// A 1,000-point plot shows 2,500 bars at the smallest spacing; the full window about 3,450.
void BM_ChartPaneFrameMinSpacing(benchmark::State& state) { frame_at(state, 0.4f, 1122.0f); }
void BM_ChartPaneFrameMinSpacingFullWindow(benchmark::State& state) { frame_at(state, 0.4f, 1440.0f); }
void BM_ChartPaneFrameDefaultSpacing(benchmark::State& state) { frame_at(state, 8.0f, 1440.0f); }

void BM_SelectTimeLabels10k(benchmark::State& state) {
    const auto bars = orv::bench::random_walk(100'000);
    TimeLabelScratch scratch;
    std::vector<TimeLabel> labels;
    for (auto _ : state) {
        select_time_labels(bars, 90'000, 99'999, 0.14f, orv::core::TimeUnit::Minute, nullptr, scratch, labels);
        benchmark::DoNotOptimize(labels.data());
    }
    state.counters["labels"] = double(labels.size());
}

}  // namespace

BENCHMARK(BM_ChartPaneFrameMinSpacing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartPaneFrameMinSpacingFullWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChartPaneFrameDefaultSpacing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectTimeLabels10k)->Unit(benchmark::kMicrosecond);
