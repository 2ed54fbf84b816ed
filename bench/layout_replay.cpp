// A four-chart layout of 100,000 one-minute bars and five studies per chart:
// one frame of the chart area (every cell's pane computed and painted into the
// recording painter, no GPU) and one step of a layout replay (every chart
// brought to the next candle close through the live-bar path).
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/layouts/grid.hpp"
#include "app/theme.hpp"
#include "bench_bars.hpp"
#include "series/builtins/catalog.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_chart.hpp"
#include "bench/bench_check.hpp"

#include <array>

namespace {

using namespace orv::app;

constexpr std::size_t kLayoutCharts = 4;
constexpr std::size_t kLayoutBars = 100'000;

Chart layout_chart() {
    orv::core::Symbol symbol;
    symbol.id = "NASDAQ:BENCH";
    Chart chart = new_chart(1, symbol, 1, orv::core::TimeUnit::Minute);
    chart.status.kind = ChartStatus::Kind::Live;
    for (const char* id : {"volume", "sma", "ema", "bb", "rsi"}) {
        const auto* entry = orv::series::find_builtin(id);
        if (!entry) continue;
        add_study(chart, orv::series::create_study(*entry, orv::series::default_inputs(entry->inputs)), StudyLook{},
                  std::nullopt, true);
    }
    set_chart_bars(chart, orv::bench::random_walk(kLayoutBars), false);
    return chart;
}

void four_chart_frame(benchmark::State& state, float spacing) {
    std::array<Chart, kLayoutCharts> charts;
    for (Chart& c : charts) {
        c = layout_chart();
        c.bar_spacing = spacing;
    }
    std::array<ChartUiState, kLayoutCharts> uis;
    std::array<PaneBuffers, kLayoutCharts> buffers;
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    const auto cells = grid_cell_rects(LayoutGrid::Four, Rect{{0, 0}, {1122, 856}});
    RecordingPainter painter;
    std::vector<PaneAction> actions;
    bool computed = true;
    for (const Chart& c : charts)
        for (const StudyEntry& s : c.studies) computed = computed && s.instance.computed + 1 == c.bars.size();
    if (!orv::bench::work_happened(state, computed && charts[0].studies.size() == 5, "the studies were not computed"))
        return;
    for (const Chart& c : charts)
        if (!orv::bench::studies_are_the_catalogues(state, c)) return;
    auto frame_of_four = [&] {
        painter.clear();
        for (std::size_t i = 0; i < kLayoutCharts; ++i) {
            actions.clear();
            PaneFrame frame = compute_pane_frame(charts[i], uis[i], painter, cells[i], 1.0f, 0, actions);
            settle_pane_frame(charts[i], frame);
            paint_chart_pane(painter, buffers[i], charts[i], uis[i], frame, chart_colors(charts[i].style, palette),
                             palette, cells[i].center(), 0);
        }
    };
    frame_of_four();
    if (!orv::bench::work_happened(state, !painter.shapes().empty(), "the charts painted nothing")) return;
    for (auto _ : state) {
        frame_of_four();
        benchmark::DoNotOptimize(painter.shapes().size());
    }
    state.counters["shapes"] = double(painter.shapes().size());
}

// The default bar spacing, and the smallest (about 1,300 bars in each cell).
void BM_FourChartAreaFrame(benchmark::State& state) { four_chart_frame(state, 8.0f); }
void BM_FourChartAreaFrameDense(benchmark::State& state) { four_chart_frame(state, 0.4f); }

// Each chart starts 20,000 bars back; every iteration moves the clock one
// minute, so each chart takes one bar through its five studies.
void BM_FourChartLayoutReplayStep(benchmark::State& state) {
    std::array<Chart, kLayoutCharts> charts;
    for (Chart& c : charts) c = layout_chart();
    const std::int64_t last_close = charts[0].bars.back().time + 60'000;
    const std::int64_t start = charts[0].bars[kLayoutBars - 20'000].time + 60'000;
    std::int64_t clock = start;
    for (Chart& c : charts) closed_bars_for_replay(c, clock, last_close);
    {
        // One step brings a bar to every chart.
        std::array<Chart, kLayoutCharts> probe;
        bool grew = true;
        for (std::size_t i = 0; i < kLayoutCharts; ++i) {
            probe[i] = layout_chart();
            closed_bars_for_replay(probe[i], clock, last_close);
            const std::size_t before = probe[i].bars.size();
            advance_chart_replay(probe[i], clock + 60'000);
            grew = grew && probe[i].bars.size() == before + 1;
        }
        if (!orv::bench::work_happened(state, grew, "a replay step brought no bar")) return;
    }
    for (auto _ : state) {
        clock += 60'000;
        if (clock > last_close) {
            state.PauseTiming();
            clock = start + 60'000;
            for (Chart& c : charts) {
                stop_chart_replay(c);
                closed_bars_for_replay(c, start, last_close);
            }
            state.ResumeTiming();
        }
        for (Chart& c : charts) advance_chart_replay(c, clock);
        benchmark::DoNotOptimize(charts[0].bars.size());
    }
}

}  // namespace

BENCHMARK(BM_FourChartAreaFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourChartAreaFrameDense)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourChartLayoutReplayStep)->Unit(benchmark::kMicrosecond);

namespace {

// The step that starts a layout replay: every chart cut back to the chosen
// time (its studies computed again over the bars it keeps), then the first
// candle close. Each iteration starts from charts outside replay.
void BM_FourChartLayoutReplayFirstStep(benchmark::State& state) {
    std::array<Chart, kLayoutCharts> charts;
    for (Chart& c : charts) c = layout_chart();
    const std::int64_t last_close = charts[0].bars.back().time + 60'000;
    const std::int64_t start = charts[0].bars[kLayoutBars - 20'000].time + 60'000;
    std::array<Chart*, kLayoutCharts> all;
    for (std::size_t i = 0; i < kLayoutCharts; ++i) all[i] = &charts[i];
    auto first_step = [&] {
        closed_bars_for_replay(all, start, last_close);
        for (Chart& c : charts) advance_chart_replay(c, start + 60'000);
    };
    // The work must happen: each chart shows the bars up to the first step, with its studies over them.
    first_step();
    for (const Chart& c : charts) {
        // After the first close the newest bar shown is the one that opened at the chosen time.
        if (!in_layout_replay(c) || c.bars.empty() || c.bars.back().time != start)
            return state.SkipWithError("the replay did not start where chosen");
        for (const StudyEntry& s : c.studies)
            if (s.instance.outputs.values.empty() || s.instance.outputs.values[0].size() != c.bars.size())
                return state.SkipWithError("a study was not computed over the replayed bars");
        // Cut back, the studies hold what the catalogue gives over the bars the replay shows.
        if (!orv::bench::studies_are_the_catalogues(state, c)) return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (Chart& c : charts) stop_chart_replay(c);
        state.ResumeTiming();
        first_step();
        benchmark::DoNotOptimize(charts[0].bars.size());
    }
}

}  // namespace

BENCHMARK(BM_FourChartLayoutReplayFirstStep)->Unit(benchmark::kMillisecond);
