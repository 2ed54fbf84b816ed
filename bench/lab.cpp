// The strategy lab's costs: one evaluation of a Pine SMA-cross strategy over
// 20,000 bars; a 50,000-combination grid on one core and on eight
// (combinations per second; the ratio is the speed-up); one Bayesian batch
// choice over 1,000 and 5,000 observations; and a Monte Carlo run of 100,000
// replays of 1,000 trades; combining a portfolio of 64 legs of 20,000 bars.
#include <benchmark/benchmark.h>

#include <cmath>

#include <tbb/task_arena.h>

#include "app/scripting/study_maker.hpp"
#include "bench/bench_bars.hpp"
#include "engine/lab/gp.hpp"
#include "engine/lab/lab_evaluate.hpp"
#include "engine/lab/monte_carlo.hpp"
#include "engine/lab/optimizer.hpp"
#include "engine/lab/portfolio.hpp"

using namespace orv;

namespace {

constexpr const char* kSmaCross =
    "//@version=5\nstrategy(\"SMA cross\")\nf = input.int(10, \"Fast\")\ns = input.int(30, \"Slow\")\n"
    "a = ta.sma(close, f)\nb = ta.sma(close, s)\n"
    "if ta.crossover(a, b)\n    strategy.entry(\"L\", strategy.long)\n"
    "if ta.crossunder(a, b)\n    strategy.close(\"L\")\n";

void BM_LabEvaluateSmaCross(benchmark::State& state) {
    const core::Symbol sym{"BENCH:LAB", "lab", core::AssetClass::Stock, "USD", 0.01, 0, "UTC"};
    auto made = (*app::pine_study_maker(kSmaCross, "sma.pine", base::json::Value::object(), {}))(
        sym, base::json::Value::object());
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    engine::LabEvaluator ev;
    ev.entry = made->entry;
    ev.factory = made->factory;
    ev.base_inputs = series::default_inputs(made->entry->inputs);
    ev.time_zone = "UTC";
    ev.params = {{engine::IntRange{5, 20, 1}, made->entry->inputs[0].key, "Fast"}};
    const auto bars = bench::random_walk(20'000);
    const std::vector<engine::InputValue> values{std::int64_t{12}};
    auto check = engine::lab_evaluate(ev, values, bars);
    if (!check || check->closed_trades.empty()) {
        state.SkipWithError("the strategy made no trades");
        return;
    }
    for (auto _ : state) {
        auto broker = engine::lab_evaluate(ev, values, bars);
        benchmark::DoNotOptimize(broker);
    }
    state.counters["bars/s"] =
        benchmark::Counter(20'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LabEvaluateSmaCross)->Unit(benchmark::kMillisecond);

// A native SMA-cross over 2,000 bars stands for one evaluation, so that the
// grid's figure shows the search and the pool rather than one script engine.
std::optional<engine::TrialMetrics> native_cross(std::span<const engine::InputValue> v,
                                                 std::span<const series::Bar> bars) {
    const auto fast = static_cast<std::size_t>(std::get<std::int64_t>(v[0]));
    const auto slow = static_cast<std::size_t>(std::get<std::int64_t>(v[1]));
    double sf = 0, ss = 0, net = 0, entry = 0;
    bool in = false, above = false;
    std::uint64_t trades = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        sf += bars[i].close;
        ss += bars[i].close;
        if (i >= fast) sf -= bars[i - fast].close;
        if (i >= slow) ss -= bars[i - slow].close;
        if (i + 1 < slow) continue;
        const bool now = sf / static_cast<double>(fast) > ss / static_cast<double>(slow);
        if (now && !above && !in) {
            in = true;
            entry = bars[i].close;
        } else if (!now && above && in) {
            in = false;
            net += bars[i].close - entry;
            ++trades;
        }
        above = now;
    }
    engine::TrialMetrics m;
    m.net_profit = net;
    m.total_trades = trades;
    return m;
}

void BM_LabGrid50k(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const auto bars = bench::random_walk(2'000);
    engine::OptimizeSetup setup;
    setup.params = {{engine::IntRange{1, 250, 1}, "fast", "Fast"}, {engine::IntRange{10, 2000, 10}, "slow", "Slow"}};
    if (engine::count_combinations(setup.params) != 50'000) {
        state.SkipWithError("the grid is not 50,000 combinations");
        return;
    }
    tbb::task_arena arena(threads);
    for (auto _ : state) {
        engine::LabProgress progress;
        base::Result<engine::OptimizeOutcome> out;
        arena.execute([&] { out = engine::optimizer_core(setup, bars, native_cross, progress); });
        if (!out || out->results.size() != 50'000) {
            state.SkipWithError("the grid did not run every combination");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["combinations/s"] =
        benchmark::Counter(50'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LabGrid50k)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChooseBatch(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto batch = static_cast<std::size_t>(state.range(1));
    const std::vector<engine::LabParam> params{{engine::IntRange{0, 99, 1}, "a", "A"},
                                               {engine::IntRange{0, 99, 1}, "b", "B"},
                                               {engine::IntRange{0, 99, 1}, "c", "C"}};
    const auto axes = engine::value_axes(params);
    std::uint64_t rng = 7;
    engine::TriedSet tried;
    std::vector<engine::Observation> obs;
    while (obs.size() < n) {
        auto c = engine::random_untried_combo(axes, rng, tried);
        if (!c) break;
        tried.insert(*c);
        const double x = static_cast<double>((*c)[0]) - 40, y = static_cast<double>((*c)[1]) - 60;
        obs.push_back({*c, -(x * x + y * y) + static_cast<double>((*c)[2] % 7)});
    }
    auto pool = engine::bayes_candidates(obs, axes, rng, tried);
    if (!pool) {
        state.SkipWithError("no candidates");
        return;
    }
    for (auto _ : state) {
        auto chosen = engine::choose_batch(*pool, obs, axes, batch);
        if (chosen.size() != batch) {
            state.SkipWithError("the batch came out short");
            return;
        }
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(BM_ChooseBatch)->Args({1'000, 1})->Args({5'000, 1})->Args({1'000, 8})->Args({5'000, 8})
    ->Unit(benchmark::kMillisecond);

void BM_MonteCarlo(benchmark::State& state) {
    std::vector<double> trades(1'000);
    for (std::size_t i = 0; i < trades.size(); ++i) trades[i] = std::sin(static_cast<double>(i)) * 100.0 + 5.0;
    engine::McSetup setup;
    setup.runs = 100'000;
    setup.method = static_cast<engine::McMethod>(state.range(0));
    for (auto _ : state) {
        engine::LabProgress progress;
        auto out = engine::monte_carlo(trades, setup, 100'000, progress);
        if (!out || out->finals.size() != 100'000) {
            state.SkipWithError("the run did not make every replay");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MonteCarlo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

void BM_CombinePortfolio(benchmark::State& state) {
    constexpr std::size_t kLegs = 64, kBars = 20'000;
    std::vector<engine::PortfolioLegRun> legs(kLegs);
    for (std::size_t i = 0; i < kLegs; ++i) {
        legs[i].ticker = "S" + std::to_string(i);
        legs[i].bars = bench::random_walk(kBars);
        // Legs start at different times, as symbols of a universe do.
        for (auto& b : legs[i].bars) b.time += static_cast<std::int64_t>(i) * 3'600'000;
        legs[i].broker.props.initial_capital = 10'000;
        for (std::size_t k = 0; k < kBars; ++k) legs[i].broker.equity.push_back(10'000 + legs[i].bars[k].close);
    }
    for (auto _ : state) {
        auto r = engine::combine_portfolio(legs);
        if (r.correlation.size() != kLegs || r.equity.empty()) {
            state.SkipWithError("the legs were not combined");
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CombinePortfolio)->Unit(benchmark::kMillisecond);

}  // namespace
