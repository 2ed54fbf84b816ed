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

// Runs a fixed strategy through the broker bar by bar, then computes a report from the finished
// broker and the same bars. On each bar the broker processes the bar first, new orders are handed
// in on every tenth bar, and the fill on close comes last. One benchmark times the run and the
// report together, the other the report alone. Both first compare the results with recorded
// figures and stop if one differs.
orv::engine::Broker run_strategy(const std::vector<Bar>& bars) {
    orv::engine::StrategyProps props;
    props.initial_capital = 100'000;
    props.commission_value = 0.05;
    props.slippage = 1;
    auto broker = orv::engine::new_broker(props);
    // Tells the broker the number of bars before the first is processed.
    orv::engine::broker_reserve_bars(broker, bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        orv::engine::broker_process_bar(broker, i, bars[i]);
        if (i % 10 == 0) {
            // Alternates the side: long at bar 0, short at bar 10, long again at bar 20. Over
            // 100,000 bars that makes 10,000 entries.
            const bool go_long = (i / 10) % 2 == 0;
            auto entry =
                orv::engine::new_broker_order(go_long ? "Long" : "Short", orv::engine::OrderKind::Entry, go_long);
            entry.qty = 10;
            // The order is moved in, so entry must not be read afterwards. It is handed over
            // before the exit of the same bar.
            orv::engine::resolve_order_qty(broker, std::move(entry));
            auto exit = orv::engine::new_broker_order("Bracket", orv::engine::OrderKind::Exit, true);
            exit.profit = 300;
            exit.loss = 200;
            orv::engine::resolve_order_qty(broker, std::move(exit));
        }
        // Runs on every bar, after any new orders, so orders handed in on this bar are already
        // with the broker. The next broker_process_bar comes only with the following bar.
        orv::engine::broker_fill_on_close(broker, bars[i]);
    }
    return broker;
}

// The run's figures over the 100,000 bars, recorded: its trades, its net
// profit and its report's largest drawdown and Sharpe ratio.
constexpr std::uint64_t kTrades = 10000;
// These figures carry 17 significant digits, enough to give back the exact double that was
// recorded.
constexpr double kNetProfit = -15890.798935000035;
constexpr double kMaxDrawdown = 16501.049705000027;
constexpr double kSharpe = -3.9038880354384657;

// Holds only for the bar count the figures were recorded with. The net profit is checked twice,
// once as the broker kept it and once as the report gives it, so the two must agree with each
// other too. The && chain stops at the first mismatch.
bool gives_the_recorded_run(benchmark::State& state, const orv::engine::Broker& broker, const std::vector<Bar>& bars) {
    const auto report = orv::engine::compute_strategy_report(broker, bars);
    using orv::bench::answer_is;
    return answer_is(state, std::uint64_t(broker.closed_trades.size()), kTrades, "the number of trades") &&
           answer_is(state, broker.net_profit, kNetProfit, "the net profit") &&
           answer_is(state, report.all.net_profit, kNetProfit, "the report's net profit") &&
           answer_is(state, report.max_drawdown, kMaxDrawdown, "the report's largest drawdown") &&
           answer_is(state, report.sharpe, kSharpe, "the report's Sharpe ratio");
}

void BM_StrategyRunWithReport(benchmark::State& state) {
    const auto bars = random_walk(std::size_t(state.range(0)));
    // This run serves only the check; the loop makes its own broker each time.
    if (!gives_the_recorded_run(state, run_strategy(bars), bars)) return;
    for (auto _ : state) {
        const auto broker = run_strategy(bars);
        const auto report = orv::engine::compute_strategy_report(broker, bars);
        benchmark::DoNotOptimize(report);
        // Overwritten on every iteration; the bars and the strategy do not change, so the last
        // value stands for all.
        state.counters["trades"] = double(broker.closed_trades.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrategyRunWithReport)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReportOnly(benchmark::State& state) {
    const auto bars = random_walk(std::size_t(state.range(0)));
    // The strategy runs once, outside the timing, and the loop only reads its broker.
    const auto broker = run_strategy(bars);
    if (!gives_the_recorded_run(state, broker, bars)) return;
    for (auto _ : state) {
        const auto report = orv::engine::compute_strategy_report(broker, bars);
        benchmark::DoNotOptimize(report);
    }
}
// The argument has to stay at the recorded bar count, or the comparison with the constants above
// no longer applies.
BENCHMARK(BM_ReportOnly)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
