// The chart model's bar paths: building the working bars with dividends, one
// live bar through a chart with 20 studies (and the same bar sent again),
// ticks on a Renko chart, the first live bar after a long history, and a full
// history with 10.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/working_bars.hpp"
#include "series/builtins/catalog.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_check.hpp"

#include "bench/bench_bars.hpp"
#include "bench/bench_chart.hpp"

namespace {

using namespace orv;

constexpr const char* kStudies[] = {"sma",  "ema", "rsi",  "macd", "bb",  "atr", "stoch", "cci", "wma", "obv",
                                    "vwma", "adx", "dema", "tema", "hma", "roc", "mom",   "mfi", "kc",  "willr"};

app::Chart chart_with(std::size_t studies) {
    core::Symbol symbol;
    symbol.id = "BINANCE:BTCUSDT";
    symbol.timezone = "UTC";
    app::Chart chart = app::new_chart(1, symbol, 1, core::TimeUnit::Minute);
    std::size_t added = 0;
    for (std::size_t i = 0; added < studies; ++i) {
        const series::BuiltinEntry* e = series::find_builtin(kStudies[i % std::size(kStudies)]);
        if (!e) continue;
        app::add_study(chart, series::create_study(*e, series::default_inputs(e->inputs)), {}, std::nullopt, true);
        ++added;
    }
    return chart;
}

// All `n` studies on the chart, each computed over its whole history to the catalogue's values.
bool studies_computed(benchmark::State& state, const app::Chart& chart, std::size_t n) {
    bool all = chart.studies.size() == n && !chart.bars.empty();
    for (const auto& s : chart.studies) all = all && s.instance.computed + 1 == chart.bars.size();
    return bench::work_happened(state, all, "the studies were not computed over the history") &&
           bench::studies_are_the_catalogues(state, chart);
}

void BM_BuildAdjustedBars(benchmark::State& state) {
    app::Chart chart = chart_with(0);
    chart.raw_bars = bench::random_walk(100'000);
    chart.adj = true;
    chart.corporate_events = data::ChartEventsData{};
    for (int i = 1; i <= 50; ++i) chart.corporate_events->dividends.push_back({std::int64_t(i) * 2'000 * 60'000, 0.05});
    const auto adjusted = app::build_adjusted_bars(chart);
    const bool changed =
        adjusted.size() == chart.raw_bars.size() && adjusted.front().close != chart.raw_bars.front().close;
    if (!bench::work_happened(state, changed, "the dividends adjusted nothing")) return;
    for (auto _ : state) benchmark::DoNotOptimize(app::build_adjusted_bars(chart));
}
BENCHMARK(BM_BuildAdjustedBars)->Unit(benchmark::kMillisecond);

// Each iteration one live bar: the newest bar again, its close moved by
// `step` one way and then back.
void tick_the_newest_bar(benchmark::State& state, app::Chart& chart, double step) {
    series::Bar bar = chart.raw_bars.back();
    for (auto _ : state) {
        bar.close += step;
        step = -step;
        app::apply_chart_data_event(chart, data::ev::LiveBar{bar, 1});
    }
}

void BM_LiveBarWith20Studies(benchmark::State& state) {
    app::Chart chart = chart_with(20);
    app::set_chart_bars(chart, bench::random_walk(100'000), false);
    if (!studies_computed(state, chart, 20)) return;
    tick_the_newest_bar(state, chart, 0.01);
    if (!studies_computed(state, chart, 20)) return;
    state.counters["studies"] = double(chart.studies.size());
}
BENCHMARK(BM_LiveBarWith20Studies)->Unit(benchmark::kMicrosecond);

// The newest bar sent again unchanged, as a feed does while nothing trades:
// no new data, so the studies are not stepped and the data version stays.
void BM_SameBarAgainWith20Studies(benchmark::State& state) {
    app::Chart chart = chart_with(20);
    app::set_chart_bars(chart, bench::random_walk(100'000), false);
    if (!studies_computed(state, chart, 20)) return;
    const series::Bar bar = chart.raw_bars.back();
    const std::uint64_t version = chart.data_version;
    for (auto _ : state) app::apply_chart_data_event(chart, data::ev::LiveBar{bar, 1});
    if (!bench::work_happened(state, chart.data_version == version, "the same bar counted as new data")) return;
    if (!studies_computed(state, chart, 20)) return;
}
BENCHMARK(BM_SameBarAgainWith20Studies)->Unit(benchmark::kMicrosecond);

// Ticks on a Renko chart of 100,000 bars with a fixed box (about 170,000
// bricks), each a new close of the forming bar.
void BM_LiveBarOnRenko(benchmark::State& state) {
    app::Chart chart = chart_with(2);
    chart.style.kind = app::ChartType::Renko;
    chart.style.box_size = 0.2;
    app::set_chart_bars(chart, bench::random_walk(100'000), false);
    if (chart.refused_box || chart.bars.size() < 100'000) state.SkipWithError("the box was not taken");
    tick_the_newest_bar(state, chart, 0.3);
    state.counters["bricks"] = double(chart.bars.size());
}
BENCHMARK(BM_LiveBarOnRenko)->Unit(benchmark::kMicrosecond);

// The first live bar after a history of `range(0)` bars with 20 studies.
void BM_FirstLiveBarAfterHistory(benchmark::State& state) {
    const std::vector<series::Bar> bars = bench::random_walk(std::size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        app::Chart chart = chart_with(20);
        app::apply_chart_data_event(chart, data::ev::ChartBars{bars, 1, false});
        series::Bar bar = bars.back();
        bar.time += 60'000;
        state.ResumeTiming();
        app::apply_chart_data_event(chart, data::ev::LiveBar{bar, 1});
        state.PauseTiming();
        if (chart.bars.size() != bars.size() + 1) state.SkipWithError("the live bar was not appended");
        if (state.iterations() == 0) (void)studies_computed(state, chart, 20);
        chart = app::Chart{};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLiveBarAfterHistory)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The newest value of each study's first plot.
std::vector<double> newest_values(const app::Chart& chart) {
    std::vector<double> out;
    for (const auto& s : chart.studies) {
        const auto& values = s.instance.outputs.values;
        out.push_back(values.empty() || values[0].empty() ? std::nan("") : values[0].back());
    }
    return out;
}

// A whole new history of 100,000 bars each time: the two histories take
// turns, and as they differ from the first bar on, every study is computed
// over all of it (the same bars again would recompute nothing).
void BM_HistoryWith10Studies(benchmark::State& state) {
    app::Chart chart = chart_with(10);
    const std::vector<series::Bar> histories[2] = {bench::random_walk(100'000), bench::random_walk(100'000, 7)};
    app::apply_chart_data_event(chart, data::ev::ChartBars{histories[0], 1, false});
    if (!studies_computed(state, chart, 10)) return;
    const std::vector<double> first = newest_values(chart);
    app::apply_chart_data_event(chart, data::ev::ChartBars{histories[1], 1, false});
    if (!studies_computed(state, chart, 10)) return;
    const std::vector<double> second = newest_values(chart);
    if (!bench::studies_are_the_catalogues(state, chart)) return;
    bool all_changed = true;
    for (std::size_t i = 0; i < first.size(); ++i)
        all_changed = all_changed && std::isfinite(first[i]) && std::isfinite(second[i]) && first[i] != second[i];
    if (!bench::work_happened(state, all_changed, "a study kept its values over the other history")) return;
    std::size_t next = 0;
    for (auto _ : state) {
        app::apply_chart_data_event(chart, data::ev::ChartBars{histories[next], 1, false});
        next ^= 1;
    }
}
BENCHMARK(BM_HistoryWith10Studies)->Unit(benchmark::kMillisecond);

}  // namespace
