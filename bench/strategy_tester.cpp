// The strategy tester's per-frame cost on a chart: an unchanged chart (the key
// check only) and a recomputation that replays a Python strategy's 10,000
// order records over 100,000 bars and computes its report.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "app/strategy/tester.hpp"
#include "series/builtins/ma.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_bars.hpp"

namespace {

using namespace orv;

struct TesterChart {
    app::Chart chart;
    std::vector<app::ChartScript> scripts;
    app::StrategyTesterState tester;
    app::TesterContext context;
};

TesterChart make_chart() {
    core::Symbol symbol;
    symbol.id = "BINANCE:BTCUSDT";
    symbol.kind = core::AssetClass::Crypto;
    TesterChart t;
    t.chart = app::new_chart(0, symbol, 1, core::TimeUnit::Minute);
    t.chart.bars = bench::random_walk(100'000);
    const auto* sma = series::find_builtin("sma");
    const auto id = app::add_study(t.chart, series::create_study(*sma, series::default_inputs(sma->inputs)), {},
                                   std::nullopt, true);
    app::ChartScript script;
    script.path = "flip.py";
    script.study_id = id;
    script.kind_text = "strategy";
    script.props = base::json::Value::object();
    script.last_output = app::Output{};
    for (std::uint64_t bar = 0; bar < 100'000; bar += 10) {
        base::json::Value intent = base::json::Value::object();
        intent.set("bar", bar);
        intent.set("type", "entry");
        intent.set("id", (bar / 10) % 2 == 0 ? "Long" : "Short");
        intent.set("long", (bar / 10) % 2 == 0);
        script.last_output->intents.push(std::move(intent));
    }
    script.output_count = 1;
    t.scripts.push_back(std::move(script));
    // Long after the last bar: it has closed.
    t.context.now_ms = t.chart.bars.back().time + 86'400'000;
    t.context.load_props = [](std::string_view) { return base::json::Value::object(); };
    return t;
}

void BM_UnchangedChart(benchmark::State& state) {
    TesterChart t = make_chart();
    app::run_script_strategy(t.chart, t.tester, t.scripts, t.context);
    for (auto _ : state) {
        app::run_script_strategy(t.chart, t.tester, t.scripts, t.context);
        benchmark::DoNotOptimize(t.tester.runs.data());
    }
}
BENCHMARK(BM_UnchangedChart);

void BM_ReplayAndReport(benchmark::State& state) {
    TesterChart t = make_chart();
    for (auto _ : state) {
        ++t.chart.data_version;
        app::run_script_strategy(t.chart, t.tester, t.scripts, t.context);
        benchmark::DoNotOptimize(t.tester.runs.data());
    }
    state.counters["trades"] = double(t.tester.runs.at(0).broker.closed_trades.size());
}
BENCHMARK(BM_ReplayAndReport)->Unit(benchmark::kMillisecond);

}  // namespace
