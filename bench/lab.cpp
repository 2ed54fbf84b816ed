// The strategy lab's costs: one evaluation of a Pine SMA-cross strategy over
// 20,000 bars; a 50,000-combination grid of it on one core and on eight
// (combinations per second; the ratio is the speed-up); one Bayesian batch
// choice over 1,000 and 5,000 observations; and a Monte Carlo run of 100,000
// replays of 1,000 trades; combining a portfolio of 64 legs of 20,000 bars.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <tbb/task_arena.h>

#include "script/study_maker.hpp"
#include "bench/bench_bars.hpp"
#include "bench/bench_check.hpp"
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

// The SMA cross's trades (Fast 12) over the 20,000 bars of the first
// benchmark, recorded.
constexpr std::uint64_t kSmaCrossTrades = 355;
constexpr double kSmaCrossNetProfit = 29.72600000000002;

// The lab's evaluator of the Pine SMA cross, varying its first inputs (Fast,
// then Slow) over `ranges`; nothing when the script does not compile.
std::shared_ptr<engine::LabEvaluator> sma_cross_evaluator(benchmark::State& state,
                                                          const std::vector<engine::IntRange>& ranges) {
    const core::Symbol sym{"BENCH:LAB", "lab", core::AssetClass::Stock, "USD", 0.01, 0, "UTC"};
    auto made = (*script::pine_study_maker(kSmaCross, "sma.pine", base::json::Value::object(), {}))(
        sym, base::json::Value::object());
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return nullptr;
    }
    auto ev = std::make_shared<engine::LabEvaluator>();
    ev->entry = made->entry;
    ev->factory = made->factory;
    ev->base_inputs = series::default_inputs(made->entry->inputs);
    ev->time_zone = "UTC";
    for (std::size_t i = 0; i < ranges.size(); ++i)
        ev->params.push_back({ranges[i], made->entry->inputs[i].key, made->entry->inputs[i].title});
    return ev;
}

void BM_LabEvaluateSmaCross(benchmark::State& state) {
    const auto made = sma_cross_evaluator(state, {engine::IntRange{5, 20, 1}});
    if (!made) return;
    const engine::LabEvaluator& ev = *made;
    const auto bars = bench::random_walk(20'000);
    const std::vector<engine::InputValue> values{std::int64_t{12}};
    auto check = engine::lab_evaluate(ev, values, bars);
    if (!check || check->closed_trades.empty()) {
        state.SkipWithError("the strategy made no trades");
        return;
    }
    // Its trades over these bars, recorded.
    if (!bench::answer_is(state, std::uint64_t(check->closed_trades.size()), kSmaCrossTrades, "the number of trades") ||
        !bench::answer_is(state, check->net_profit, kSmaCrossNetProfit, "the net profit"))
        return;
    for (auto _ : state) {
        auto broker = engine::lab_evaluate(ev, values, bars);
        benchmark::DoNotOptimize(broker);
    }
    state.counters["bars/s"] =
        benchmark::Counter(20'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LabEvaluateSmaCross)->Unit(benchmark::kMillisecond);

// Every one of 50,000 combinations of the SMA cross's Fast and Slow, each a
// real run of the Pine strategy over 300 bars scored from its report, as the
// lab's optimiser runs them; on one core and on eight (combinations per
// second; the ratio is the speed-up).
void BM_LabGrid50k(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const auto ev = sma_cross_evaluator(state, {engine::IntRange{1, 250, 1}, engine::IntRange{5, 204, 1}});
    if (!ev) return;
    const auto bars = bench::random_walk(300);
    engine::OptimizeSetup setup;
    setup.params = ev->params;
    const engine::TrialEvaluator evaluate = engine::report_evaluator(engine::lab_broker_run(ev));
    if (engine::count_combinations(setup.params) != 50'000) {
        state.SkipWithError("the grid is not 50,000 combinations");
        return;
    }
    const std::vector<engine::InputValue> sample{std::int64_t{10}, std::int64_t{30}};
    const auto trial = evaluate(sample, bars);
    if (!bench::work_happened(state, trial && trial->total_trades > 0, "a trial of the strategy made no trades"))
        return;
    tbb::task_arena arena(threads);
    for (auto _ : state) {
        engine::LabProgress progress;
        base::Result<engine::OptimizeOutcome> out;
        arena.execute([&] { out = engine::optimizer_core(setup, bars, evaluate, progress); });
        const bool all_ran = out && out->results.size() == 50'000 &&
                             std::ranges::none_of(out->results, [](const auto& r) { return r.failed; });
        if (!all_ran) {
            state.SkipWithError("the grid did not run every combination");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["combinations/s"] =
        benchmark::Counter(50'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LabGrid50k)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
BENCHMARK(BM_ChooseBatch)
    ->Args({1'000, 1})
    ->Args({5'000, 1})
    ->Args({1'000, 8})
    ->Args({5'000, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Shuffle, then bootstrap.
constexpr double kMcFinalsSum[2] = {499870900.93501121, 499912536.81647021};

void BM_MonteCarlo(benchmark::State& state) {
    std::vector<double> trades(1'000);
    for (std::size_t i = 0; i < trades.size(); ++i) trades[i] = std::sin(static_cast<double>(i)) * 100.0 + 5.0;
    engine::McSetup setup;
    setup.runs = 100'000;
    setup.method = static_cast<engine::McMethod>(state.range(0));
    {
        // The replays' nets over the seeded draws, summed, recorded for each method.
        engine::LabProgress progress;
        const auto out = engine::monte_carlo(trades, setup, 100'000, progress);
        double sum = 0;
        if (out)
            for (double f : out->finals) sum += f;
        if (!bench::work_happened(state, out && out->finals.size() == 100'000, "the run did not make every replay") ||
            !bench::answer_is(state, sum, kMcFinalsSum[state.range(0)], "the sum of the replays' nets"))
            return;
    }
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
BENCHMARK(BM_MonteCarlo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

namespace {

constexpr double kPortfolioEquitySum = 15350296785.536022;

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
    {
        // The combined equity, summed over its points, recorded.
        const auto r = engine::combine_portfolio(legs);
        double sum = 0;
        for (const auto& [time, value] : r.equity) sum += value;
        if (!bench::answer_is(state, sum, kPortfolioEquitySum, "the sum of the combined equity")) return;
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
BENCHMARK(BM_CombinePortfolio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
