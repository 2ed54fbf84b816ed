// The broker and the report over a long history: a strategy that reverses its
// position every 10 bars over 100,000 bars, with the report at the end.
#include "engine/broker.hpp"
#include "engine/report.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <cstdint>
#include <vector>

#include "bench/bench_bars.hpp"

namespace {

using orv::engine::Bar;

using orv::bench::random_walk;

orv::engine::Broker run_strategy(const std::vector<Bar>& bars) {
    orv::engine::StrategyProps props;
    props.initial_capital = 100'000;
    props.commission_value = 0.05;
    props.slippage = 1;
    auto broker = orv::engine::new_broker(props);
    orv::engine::broker_reserve_bars(broker, bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        orv::engine::broker_process_bar(broker, i, bars[i]);
        if (i % 10 == 0) {
            const bool go_long = (i / 10) % 2 == 0;
            auto entry =
                orv::engine::new_broker_order(go_long ? "Long" : "Short", orv::engine::OrderKind::Entry, go_long);
            entry.qty = 10;
            orv::engine::resolve_order_qty(broker, std::move(entry));
            auto exit = orv::engine::new_broker_order("Bracket", orv::engine::OrderKind::Exit, true);
            exit.profit = 300;
            exit.loss = 200;
            orv::engine::resolve_order_qty(broker, std::move(exit));
        }
        orv::engine::broker_fill_on_close(broker, bars[i]);
    }
    return broker;
}

void BM_StrategyRunWithReport(benchmark::State& state) {
    const auto bars = random_walk(std::size_t(state.range(0)));
    if (!orv::bench::work_happened(state, !run_strategy(bars).closed_trades.empty(), "the strategy closed no trade"))
        return;
    for (auto _ : state) {
        const auto broker = run_strategy(bars);
        const auto report = orv::engine::compute_strategy_report(broker, bars);
        benchmark::DoNotOptimize(report);
        state.counters["trades"] = double(broker.closed_trades.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrategyRunWithReport)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReportOnly(benchmark::State& state) {
    const auto bars = random_walk(std::size_t(state.range(0)));
    const auto broker = run_strategy(bars);
    if (!orv::bench::work_happened(state, !broker.closed_trades.empty(), "the strategy closed no trade")) return;
    for (auto _ : state) {
        const auto report = orv::engine::compute_strategy_report(broker, bars);
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_ReportOnly)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
