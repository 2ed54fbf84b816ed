// One frame of the chart pane painted into the recording painter (no GPU):
// 100,000 bars, ten studies and two compares, at the smallest bar spacing
// (about 2,500 visible bars) and at the default one; and the time-axis label
// choice over 10,000 visible bars.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/chart/ui/time_axis.hpp"
#include "app/theme.hpp"
#include "bench_chart.hpp"
#include "bench_check.hpp"
#include "series/builtins/catalog.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace orv::app;
using orv::bench::kPaneCompares;
using orv::bench::kPaneStudies;
using orv::bench::pane_bench_chart;

// Holds a chart with all that painting it needs, so that one call to frame() runs the pane's whole
// path: compute, settle, then paint into a recording painter. The frame benchmarks time that call
// at several spacings and widths. Before timing, chart_work_happens paints extra charts with the
// studies or the compares left out and compares what was recorded, to prove that both really draw.
// The label benchmark stands apart and calls select_time_labels directly on a random walk.
struct PaneBench {
    Chart chart;
    ThemePalette palette = theme_by_name("Orvantis Dark");
    RecordingPainter painter;
    PaneBuffers buffers;
    ChartUiState ui;
    std::vector<PaneAction> actions;
    float width;

    PaneBench(Chart c, float spacing, float w) : chart(std::move(c)), width(w) {
        chart.bar_spacing = spacing;
        // With 100,000 bars this is 100,005, a little past the last index, 99,999, so the frame
        // shows the newest end of the history.
        chart.right_bar = double(chart.bars.size()) + 5.0;
    }
    PaneFrame frame() {
        // The painter and the actions outlive a frame; without clearing, shapes would pile up and
        // the counts below would cover several frames.
        painter.clear();
        actions.clear();
        PaneFrame f = compute_pane_frame(chart, ui, painter, Rect{{0, 0}, {width, 856}}, 1.0f, 0, actions);
        // Changes flow through f: it is computed, settled against the chart and only then painted,
        // so the paint must come last.
        settle_pane_frame(chart, f);
        paint_chart_pane(painter, buffers, chart, ui, f, chart_colors(chart.style, palette), palette,
                         Vec2{700.0f, 400.0f}, 0);
        return f;
    }
    std::size_t shapes_of_one_frame() {
        (void)frame();
        return painter.shapes().size();
    }
    // Lines across much of the pane, as a study's plot or a compared symbol draws.
    std::size_t long_lines_of_one_frame() {
        (void)frame();
        // The limit of 100 points leaves out short polylines, so the count follows plots that span
        // many bars.
        return std::size_t(std::ranges::count_if(painter.of_kind(RecordingPainter::Kind::Polyline),
                                                 [](const auto* shape) { return shape->points.size() > 100; }));
    }
};

// Every study computed over the whole history, and the studies and the
// compares each adding shapes to the frame.
bool chart_work_happens(benchmark::State& state, const Chart& chart, float spacing, float width) {
    using orv::bench::work_happened;
    // Checked first because the loop below would pass without looking at anything if the chart had
    // no studies.
    if (!work_happened(state, chart.studies.size() == kPaneStudies && chart.compares.size() == kPaneCompares,
                       "the chart lacks studies or compares"))
        return false;
    // computed must be one less than the bar count, 99,999 for 100,000 bars: the last bar is not
    // counted as computed. The charts are checked before any frame is painted, so the studies must
    // come already computed from pane_bench_chart.
    for (const StudyEntry& s : chart.studies)
        if (!work_happened(state, s.instance.computed + 1 == chart.bars.size() && !s.instance.outputs.values.empty(),
                           "a study was not computed over the history"))
            return false;
    if (!orv::bench::studies_are_the_catalogues(state, chart)) return false;
    // Each count uses a fresh PaneBench, so no view state or buffer carries over from one variant
    // to the next.
    const std::size_t all = PaneBench(pane_bench_chart(), spacing, width).shapes_of_one_frame();
    const std::size_t without_studies = PaneBench(pane_bench_chart(false, true), spacing, width).shapes_of_one_frame();
    const std::size_t lines = PaneBench(pane_bench_chart(), spacing, width).long_lines_of_one_frame();
    const std::size_t lines_without_compares =
        PaneBench(pane_bench_chart(true, false), spacing, width).long_lines_of_one_frame();
    // Studies may add any number of shapes, so more is enough. A compare must add exactly one long
    // line, so a compare that draws none, or draws in pieces, fails the equality.
    return work_happened(state, all > without_studies, "the studies paint nothing") &&
           work_happened(state, lines == lines_without_compares + kPaneCompares, "a compare draws no line");
}

void frame_at(benchmark::State& state, float spacing, float width) {
    PaneBench b(pane_bench_chart(), spacing, width);
    if (!chart_work_happens(state, b.chart, spacing, width)) return;
    std::size_t shapes = 0;
    for (auto _ : state) {
        PaneFrame frame = b.frame();
        shapes = b.painter.shapes().size();
        // Both ends are included: first 97,500 and last 99,999 give 2,500 bars.
        state.counters["visible_bars"] = double(frame.last - frame.first + 1);
        benchmark::DoNotOptimize(shapes);
    }
    state.counters["shapes"] = double(shapes);
}

// A 1,000-point plot shows 2,500 bars at the smallest spacing; the full window about 3,450.
void BM_ChartPaneFrameMinSpacing(benchmark::State& state) { frame_at(state, 0.4f, 1122.0f); }
void BM_ChartPaneFrameMinSpacingFullWindow(benchmark::State& state) { frame_at(state, 0.4f, 1440.0f); }
// At 8 points a bar, even the full 1440 points would hold only 180 bars, so this run shows the
// cost that does not come from bar count.
void BM_ChartPaneFrameDefaultSpacing(benchmark::State& state) { frame_at(state, 8.0f, 1440.0f); }

void BM_SelectTimeLabels10k(benchmark::State& state) {
    const auto bars = orv::bench::random_walk(100'000);
    TimeLabelScratch scratch;
    std::vector<TimeLabel> labels;
    // The range includes both ends, so it covers the last 10,000 bars. This untimed call also lets
    // scratch and labels grow before the loop hands the same two objects to every call.
    select_time_labels(bars, 90'000, 99'999, 0.14f, orv::core::TimeUnit::Minute, nullptr, scratch, labels);
    if (!orv::bench::work_happened(state, !labels.empty(), "no time label was chosen")) return;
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
