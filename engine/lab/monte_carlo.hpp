// Monte Carlo over a strategy's closed trades: many replays in another order
// (shuffle) or drawn with replacement (bootstrap), each walked as an equity
// curve, summarised as percentiles, chances of loss and ruin and an equity
// band per trade number. Replays run on the oneTBB pool; each depends only on
// the trades, the seed and its number, so the pool's size changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.hpp"
#include "engine/lab/lab_setup.hpp"
#include "engine/lab/optimizer.hpp"

namespace orv::engine {

struct McRun {
    std::vector<double> curve;  // kept only for the first replays
    double net = 0;
    double max_drawdown = 0;
    double max_drawdown_pct = 0;
    std::uint64_t longest_losing_streak = 0;
};

struct Percentiles {
    double p5 = 0, p25 = 0, p50 = 0, p75 = 0, p95 = 0;
    friend bool operator==(const Percentiles&, const Percentiles&) = default;
};

struct McResults {
    std::uint64_t runs = 0;
    std::uint64_t trades = 0;
    double initial_capital = 0;
    double actual_net = 0;
    double actual_max_drawdown = 0;
    Percentiles net_profit;
    Percentiles max_drawdown;
    Percentiles max_drawdown_pct;
    Percentiles longest_losing_streak;
    double prob_loss = 0;
    double prob_ruin = 0;
    std::vector<std::array<double, 3>> bands;  // 5th, 50th, 95th percentile of equity after k trades
    std::vector<double> finals;                // each run's net, in run order
};

inline constexpr std::uint64_t kMcMinRuns = 10;
inline constexpr std::uint64_t kMcMaxRuns = 100'000;
inline constexpr std::uint64_t kMcCurveBudget = 5'000'000;

struct McContext {
    McSetup setup;
    std::span<const double> profits;
    double initial_capital = 0;
    std::uint64_t keep_curves = 0;
};

// Runs clamped to 10 … 100,000, and how many of them keep their curves.
std::uint64_t mc_run_count(std::uint64_t asked);
std::uint64_t mc_curves_kept(std::uint64_t runs, std::uint64_t trades);

McRun mc_single_run(const McContext& ctx, std::uint64_t run);
Percentiles percentiles_of(std::vector<double> values);

// The whole run. A stop ends it within a few replays with the text "Stopped.".
base::Result<McResults> monte_carlo(std::span<const double> profits, const McSetup& setup, double initial_capital,
                                    const LabProgress& progress);

}  // namespace orv::engine
