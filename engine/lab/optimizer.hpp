// The optimiser: runs a strategy over the same bars with many combinations of
// its varied inputs (every one, a random sample, or batches a Gaussian-process
// model picks), scores each run by the objective and ranks them.
//
// The evaluations run on the oneTBB pool of the calling thread's arena; each
// one checks the run's stop flag before it starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "engine/broker.hpp"
#include "engine/lab/lab_setup.hpp"
#include "engine/lab/param_range.hpp"
#include "engine/report.hpp"

namespace orv::engine {

// Shared between a run and the interface: evaluations done and planned, and
// the request to stop early.
struct LabProgress {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> stop{false};
    bool stopped() const { return stop.load(std::memory_order_relaxed); }
};

// The figures of one run that the lab keeps, copied from its report.
struct TrialMetrics {
    double net_profit = 0;
    double net_profit_pct = 0;
    std::uint64_t total_trades = 0;
    double percent_profitable = 0;
    double profit_factor = 0;
    double max_drawdown = 0;
    double max_drawdown_pct = 0;
    double sharpe = 0;
    double sortino = 0;
    double cagr = 0;
    double avg_trade = 0;
    friend bool operator==(const TrialMetrics&, const TrialMetrics&) = default;
};

TrialMetrics trial_metrics(const StrategyReport& report);

struct TrialResult {
    std::vector<InputValue> values;
    TrialMetrics metrics;
    double score = 0;  // NaN: not scored
    bool failed = false;
    std::string error;  // a failed run's words, as the script gave them
};

struct OptimizeSetup {
    SearchMethod method = SearchMethod::Grid;
    std::uint64_t trials = 150;
    std::vector<LabParam> params;
    std::uint64_t min_trades = 1;
    std::uint64_t seed = 42;
    Objective objective = Objective::NetProfit;
};

struct OptimizeOutcome {
    std::vector<TrialResult> results;
    bool stopped = false;
};

// How many of the results failed, and the first failure's words (in
// evaluation order); empty words when none failed.
struct TrialFailures {
    std::uint64_t count = 0;
    std::string first;
    // `n` more failed runs, whose words are `words` where they are the first.
    void add(const std::string& words, std::uint64_t n = 1) {
        if (n == 0) return;
        if (count == 0) first = words;
        count += n;
    }
};
TrialFailures trial_failures(std::span<const TrialResult> results);

// One run of the strategy with the given values (one per param, in param
// order) over the bars: its metrics, or the words of why the run failed (the
// script's own error, when it stopped the run). Called from several pool
// threads at once.
using TrialEvaluator = std::function<std::expected<TrialMetrics, std::string>(std::span<const InputValue> values,
                                                                              std::span<const Bar> bars)>;

// One run of the strategy that keeps its broker (equity per bar, closed
// trades), or the words of why the run failed.
using BrokerRun =
    std::function<std::expected<Broker, std::string>(std::span<const InputValue> values, std::span<const Bar> bars)>;
// The words of a run that blew up outside the script's own errors.
inline constexpr std::string_view kLabRunCrashed = "The script crashed.";
// Scores runs by the report of their broker over the same bars.
TrialEvaluator report_evaluator(BrokerRun run);

inline constexpr std::uint64_t kMaxGridCombinations = 50'000;

// What a run plans to evaluate, from the count alone: the trial budget when a
// sample is drawn, else every combination (0 when the grid would be refused).
std::uint64_t planned_evaluations(const OptimizeSetup& setup);

double score_trial(const TrialMetrics& metrics, const OptimizeSetup& setup);
// Scored first, highest first; unscored after; ties keep evaluation order.
void rank_trials(std::vector<TrialResult>& results);

std::vector<TrialResult> evaluate_trials(const OptimizeSetup& setup, std::span<const Bar> bars,
                                         const TrialEvaluator& evaluate, LabProgress& progress,
                                         std::span<const std::vector<InputValue>> combos);

base::Result<OptimizeOutcome> optimizer_core(const OptimizeSetup& setup, std::span<const Bar> bars,
                                             const TrialEvaluator& evaluate, LabProgress& progress);

}  // namespace orv::engine
