// Grid, random and Bayesian search over the varied inputs, with the
// evaluations of each batch spread over the oneTBB pool.
#include "engine/lab/optimizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <tbb/task_arena.h>

#include "base/tasks.hpp"
#include "engine/lab/gp.hpp"

namespace orv::engine {

namespace {

constexpr double kUnscored = std::numeric_limits<double>::quiet_NaN();
constexpr double kUndefinedRatioBonus = 1'000'000'000.0;
constexpr std::uint64_t kDrawsPerTrial = 50;

bool samples(const OptimizeSetup& setup, std::uint64_t combinations) {
    return setup.method != SearchMethod::Grid && setup.trials < combinations;
}

}  // namespace

TrialMetrics trial_metrics(const StrategyReport& r) {
    return TrialMetrics{r.all.net_profit,    r.return_on_capital,
                        r.all.total_trades,  r.all.percent_profitable,
                        r.all.profit_factor, r.max_drawdown,
                        r.max_drawdown_pct,  r.sharpe,
                        r.sortino,           r.cagr,
                        r.all.avg_trade};
}

TrialEvaluator report_evaluator(BrokerRun run) {
    return [run = std::move(run)](std::span<const InputValue> values,
                                  std::span<const Bar> bars) -> std::expected<TrialMetrics, std::string> {
        auto broker = run(values, bars);
        if (!broker) return std::unexpected(std::move(broker.error()));
        return trial_metrics(compute_strategy_report(*broker, bars));
    };
}

std::uint64_t planned_evaluations(const OptimizeSetup& setup) {
    const std::uint64_t c = count_combinations(setup.params);
    if (samples(setup, c)) return setup.trials;
    return c <= kMaxGridCombinations ? c : 0;
}

double score_trial(const TrialMetrics& m, const OptimizeSetup& setup) {
    if (m.total_trades < setup.min_trades) return kUnscored;
    double s = kUnscored;
    switch (setup.objective) {
        case Objective::NetProfit: s = m.net_profit; break;
        case Objective::ProfitFactor:
            s = std::isnan(m.profit_factor) && m.net_profit > 0 ? m.net_profit + kUndefinedRatioBonus : m.profit_factor;
            break;
        case Objective::Sharpe: s = m.sharpe; break;
        case Objective::Sortino: s = m.sortino; break;
        case Objective::PercentProfitable: s = m.percent_profitable; break;
        case Objective::MaxDrawdown: s = -m.max_drawdown; break;
        case Objective::ReturnOverDrawdown:
            if (m.max_drawdown > 0) s = m.net_profit / m.max_drawdown;
            else if (m.net_profit > 0) s = m.net_profit + kUndefinedRatioBonus;
            break;
        case Objective::Cagr: s = m.cagr; break;
    }
    return std::isfinite(s) ? s : kUnscored;
}

TrialFailures trial_failures(std::span<const TrialResult> results) {
    TrialFailures out;
    for (const TrialResult& t : results)
        if (t.failed) out.add(t.error);
    return out;
}

void rank_trials(std::vector<TrialResult>& results) {
    std::stable_sort(results.begin(), results.end(), [](const TrialResult& a, const TrialResult& b) {
        return !std::isnan(a.score) && (std::isnan(b.score) || a.score > b.score);
    });
}

namespace {

// One slot per combination, empty where a stop skipped it.
std::vector<std::optional<TrialResult>> evaluate_slots(const OptimizeSetup& setup, std::span<const Bar> bars,
                                                       const TrialEvaluator& evaluate, LabProgress& progress,
                                                       std::span<const std::vector<InputValue>> combos) {
    std::vector<std::optional<TrialResult>> slots(combos.size());
    base::parallel_for(tbb::blocked_range<std::size_t>(0, combos.size(), 1), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            if (progress.stopped()) return;
            TrialResult t;
            t.values = combos[i];
            // A run that blows up is a failed run, not the end of the search.
            std::expected<TrialMetrics, std::string> m = std::unexpected(std::string(kLabRunCrashed));
            try {
                m = evaluate(combos[i], bars);
            } catch (...) {}
            if (m) {
                t.metrics = *m;
                t.score = score_trial(*m, setup);
            } else {
                t.score = kUnscored;
                t.failed = true;
                t.error = std::move(m.error());
            }
            slots[i] = std::move(t);
            progress.done.fetch_add(1, std::memory_order_relaxed);
        }
    });
    return slots;
}

}  // namespace

std::vector<TrialResult> evaluate_trials(const OptimizeSetup& setup, std::span<const Bar> bars,
                                         const TrialEvaluator& evaluate, LabProgress& progress,
                                         std::span<const std::vector<InputValue>> combos) {
    auto slots = evaluate_slots(setup, bars, evaluate, progress, combos);
    std::vector<TrialResult> out;
    out.reserve(combos.size());
    for (auto& s : slots)
        if (s) out.push_back(std::move(*s));
    return out;
}

namespace {

std::vector<std::vector<InputValue>> values_of(std::span<const ValueAxis> axes, std::span<const Combo> combos) {
    std::vector<std::vector<InputValue>> out;
    out.reserve(combos.size());
    for (const auto& c : combos) out.push_back(combo_values(axes, c));
    return out;
}

// Evaluates `combos` and pairs each result that came back with its combination.
void evaluate_observed(const OptimizeSetup& setup, std::span<const Bar> bars, const TrialEvaluator& evaluate,
                       LabProgress& progress, std::span<const ValueAxis> axes, std::span<const Combo> combos,
                       std::vector<Observation>& observations, std::vector<TrialResult>& results) {
    auto slots = evaluate_slots(setup, bars, evaluate, progress, values_of(axes, combos));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) continue;
        observations.push_back(Observation{combos[i], slots[i]->score});
        results.push_back(std::move(*slots[i]));
    }
}

}  // namespace

base::Result<OptimizeOutcome> optimizer_core(const OptimizeSetup& setup, std::span<const Bar> bars,
                                             const TrialEvaluator& evaluate, LabProgress& progress) {
    if (setup.params.empty()) return base::fail("Pick at least one input to optimize.");
    if (bars.empty()) return base::fail("There are no bars to test on yet.");
    const auto axes = value_axes(setup.params);
    for (std::size_t j = 0; j < axes.size(); ++j)
        if (axes[j].size() == 0) return base::fail(setup.params[j].title + " has no values to try.");
    const std::uint64_t c = count_combinations(setup.params);

    OptimizeOutcome outcome;
    if (!samples(setup, c)) {
        // Refused on the count, before a single combination is built.
        if (c > kMaxGridCombinations)
            return base::fail(fmt::format(
                "That's {} combinations, more than the grid's {}. Narrow the ranges or use Random or Bayesian.", c,
                kMaxGridCombinations));
        std::vector<std::vector<InputValue>> combos;
        combos.reserve(c);
        for (std::uint64_t k = 0; k < c; ++k) combos.push_back(combo_values(axes, grid_combo(axes, k)));
        outcome.results = evaluate_trials(setup, bars, evaluate, progress, combos);
    } else if (setup.method == SearchMethod::Random) {
        std::uint64_t state = setup.seed ^ kGoldenGamma;
        TriedSet tried;
        std::vector<Combo> chosen;
        const std::uint64_t max_draws = setup.trials > std::numeric_limits<std::uint64_t>::max() / kDrawsPerTrial
                                            ? std::numeric_limits<std::uint64_t>::max()
                                            : setup.trials * kDrawsPerTrial;
        for (std::uint64_t draws = 0; chosen.size() < setup.trials && draws < max_draws; ++draws) {
            if ((draws & 1023) == 0 && progress.stopped()) break;
            Combo combo = random_combo(axes, state);
            if (tried.insert(combo).second) chosen.push_back(std::move(combo));
        }
        // Stopped while drawing: nothing is evaluated, so Stop answers at once.
        if (progress.stopped()) chosen.clear();
        outcome.results = evaluate_trials(setup, bars, evaluate, progress, values_of(axes, chosen));
    } else {
        std::uint64_t state = setup.seed ^ kGoldenGamma;
        TriedSet tried;
        std::vector<Combo> initial;
        const std::uint64_t first = std::min<std::uint64_t>(2 * setup.params.size() + 6, setup.trials);
        for (std::uint64_t i = 0; i < first; ++i) {
            auto combo = random_untried_combo(axes, state, tried);
            if (!combo) break;
            tried.insert(*combo);
            initial.push_back(std::move(*combo));
        }
        std::vector<Observation> observations;
        evaluate_observed(setup, bars, evaluate, progress, axes, initial, observations, outcome.results);
        const std::size_t threads = static_cast<std::size_t>(std::clamp(tbb::this_task_arena::max_concurrency(), 1, 8));
        while (observations.size() < setup.trials && !progress.stopped()) {
            auto pool = bayes_candidates(observations, axes, state, tried);
            if (!pool) break;
            const std::size_t b =
                static_cast<std::size_t>(std::min<std::uint64_t>(threads, setup.trials - observations.size()));
            auto batch = choose_batch(*pool, observations, axes, b, &progress.stop);
            if (batch.empty()) break;
            for (const auto& combo : batch) tried.insert(combo);
            evaluate_observed(setup, bars, evaluate, progress, axes, batch, observations, outcome.results);
        }
    }
    rank_trials(outcome.results);
    outcome.stopped = progress.stopped();
    return outcome;
}

}  // namespace orv::engine
