/*
 * Runs optimizer_core with small made-up evaluators in place of a real strategy run, so the right
 * answer is known before the search starts. A setup names the search method, the trial budget and
 * the input ranges. The optimizer hands the evaluator one value per input and the bars, scores the
 * metrics that come back and returns the results best first. LabProgress is the state shared with
 * the caller: its done count goes up with the evaluations and its stop flag ends a search early.
 * Other tests call score_trial, rank_trials and planned_evaluations directly, or repeat the seeded
 * draws to check which combinations a search tried.
 */
#include "engine/lab/optimizer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include <tbb/task_arena.h>

#include "tests/support/hang.hpp"

namespace orv::engine {
namespace {

// Stands for "no score" in the expected values. NaN never equals itself, so a comparison with it
// has to go through std::isnan.
constexpr double opt_nan = std::numeric_limits<double>::quiet_NaN();

// A strategy whose net profit is a known function of its two inputs, highest
// at a = 13, b = 0.7.
std::optional<TrialMetrics> bowl(std::span<const InputValue> v, std::span<const Bar>) {
    // The values arrive in the order of the setup's params, and std::get throws if the type
    // differs, so bowl_setup must list the integer input first and the float second.
    const double a = static_cast<double>(std::get<std::int64_t>(v[0]));
    const double b = std::get<double>(v[1]);
    TrialMetrics m;
    // One grid step away from the peak costs about 1 point on either input: a = 14 loses 1, and b
    // = 0.8 loses 100 × 0.01 = 1. The tolerances in the optimum test can therefore be read as grid
    // steps.
    m.net_profit = 1000.0 - (a - 13) * (a - 13) - 100.0 * (b - 0.7) * (b - 0.7);
    m.total_trades = 5;
    return m;
}

// One default bar is enough, since the evaluators here ignore the bars, but an empty series is
// refused before any evaluation.
const std::vector<Bar> one_bar(1);

OptimizeSetup bowl_setup(SearchMethod method, std::uint64_t trials) {
    OptimizeSetup s;
    s.method = method;
    s.trials = trials;
    // 41 integers times 21 floats make 861 combinations, both ends included.
    s.params = {{IntRange{0, 40, 1}, "a", "A"}, {FloatRange{0.0, 2.0, 0.1}, "b", "B"}};
    return s;
}

TEST(Optimizer, GridAndSearchesFindTheKnownOptimum) {
    struct Case {
        SearchMethod method;
        std::uint64_t trials;
        double within;  // of the best score 1000
    };
    // The grid visits every combination and must hit the peak exactly; its trials value of 0 plays
    // no part. The two searches see only 400 and 60 of the 861, so they are only asked to come
    // close.
    const Case cases[] = {
        {SearchMethod::Grid, 0, 0.0},
        {SearchMethod::Random, 400, 5.0},
        {SearchMethod::Bayesian, 60, 2.0},
    };
    for (const Case& c : cases) {
        LabProgress progress;
        auto out = optimizer_core(bowl_setup(c.method, c.trials), one_bar, bowl, progress);
        ASSERT_TRUE(out) << out.error().message;
        ASSERT_FALSE(out->results.empty());
        const auto& best = out->results.front();
        // The extra 1e-9 absorbs floating-point rounding in the score.
        EXPECT_GE(best.score, 1000.0 - c.within - 1e-9) << static_cast<int>(c.method);
        EXPECT_EQ(progress.done.load(), out->results.size());
        if (c.method == SearchMethod::Grid) {
            EXPECT_EQ(out->results.size(), 41u * 21u);
            EXPECT_EQ(best.values, (std::vector<InputValue>{std::int64_t{13}, 0.7}));
        } else {
            // Holds because both budgets are below 861; a search never has to run out of untried
            // combinations here.
            EXPECT_EQ(out->results.size(), c.trials);
        }
        // Best first, with ties allowed. A NaN score would fail this comparison too, so it also
        // shows that every trial was scored.
        for (std::size_t i = 1; i < out->results.size(); ++i)
            EXPECT_GE(out->results[i - 1].score, out->results[i].score);
    }
}

TEST(Optimizer, SameSetupSameResultsWhateverThePool) {
    for (SearchMethod method : {SearchMethod::Random, SearchMethod::Bayesian}) {
        LabProgress p1, p4;
        base::Result<OptimizeOutcome> one, four;
        // The arena caps how many threads the optimizer's parallel work may use. execute returns
        // only when the search has finished, so the results can be read straight after it.
        tbb::task_arena(1).execute([&] { one = optimizer_core(bowl_setup(method, 30), one_bar, bowl, p1); });
        tbb::task_arena(4).execute([&] { four = optimizer_core(bowl_setup(method, 30), one_bar, bowl, p4); });
        ASSERT_TRUE(one && four);
        ASSERT_EQ(one->results.size(), four->results.size());
        // A Bayesian batch is as wide as the pool, so only a random sample is
        // the same whatever the pool.
        if (method != SearchMethod::Random) continue;
        // bowl depends on nothing but its inputs, so equal values in equal places mean equal
        // scores as well.
        for (std::size_t i = 0; i < one->results.size(); ++i)
            EXPECT_EQ(one->results[i].values, four->results[i].values);
    }
}

TEST(Optimizer, Refusals) {
    struct Case {
        OptimizeSetup setup;
        std::size_t bars;
        const char* error;
    };
    OptimizeSetup none;
    OptimizeSetup empty_choice;
    empty_choice.params = {{IntRange{1, 2, 1}, "a", "A"}, {ChoiceRange{}, "c", "Colour mode"}};
    OptimizeSetup big;
    big.params = {{IntRange{1, 50'001, 1}, "a", "A"}};
    // With 80,000 trials asked for and only 50,001 combinations, the random search would have to
    // try them all. It is then treated as a grid and meets the grid's limit.
    OptimizeSetup huge_random = big;
    huge_random.method = SearchMethod::Random;
    huge_random.trials = 80'000;
    OptimizeSetup endless;  // counted, never expanded
    // The full 64-bit range holds 2^64 values, one more than the counter can hold, so the message
    // shows the count held at 2^64 - 1 and not wrapped round to 0.
    endless.params = {
        {IntRange{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 1}, "a", "A"}};
    const Case cases[] = {
        {none, 1, "Pick at least one input to optimize."},
        {bowl_setup(SearchMethod::Grid, 0), 0, "There are no bars to test on yet."},
        {empty_choice, 1, "Colour mode has no values to try."},
        {big, 1, "That's 50001 combinations, more than the grid's 50000. Narrow the ranges or use Random or Bayesian."},
        {huge_random, 1,
         "That's 50001 combinations, more than the grid's 50000. Narrow the ranges or use Random or Bayesian."},
        {endless, 1,
         "That's 18446744073709551615 combinations, more than the grid's 50000. Narrow the ranges or use Random or "
         "Bayesian."},
    };
    for (const Case& c : cases) {
        LabProgress progress;
        std::vector<Bar> bars(c.bars);
        auto out = optimizer_core(c.setup, bars, bowl, progress);
        ASSERT_FALSE(out) << c.error;
        EXPECT_EQ(out.error().message, c.error);
        // A refusal comes before the first evaluation, so the progress count must not have moved.
        EXPECT_EQ(progress.done.load(), 0u);
    }
}

TEST(Optimizer, ARandomSearchOverAHugeIntegerRangeDrawsWithoutExpanding) {
    OptimizeSetup s;
    s.method = SearchMethod::Random;
    s.trials = 20;
    // About 4 × 10^18 values could never be listed in memory, so each draw has to compute its
    // value from an index.
    s.params = {{IntRange{0, 4'000'000'000'000'000'000, 1}, "a", "A"}};
    LabProgress progress;
    auto out = optimizer_core(
        s, one_bar,
        [](std::span<const InputValue> v, std::span<const Bar>) {
            TrialMetrics m;
            m.net_profit = static_cast<double>(std::get<std::int64_t>(v[0]));
            m.total_trades = 1;
            return std::optional<TrialMetrics>(m);
        },
        progress);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->results.size(), 20u);
    // The plan is the trial budget here, as the range holds far more combinations than that.
    EXPECT_EQ(planned_evaluations(s), 20u);
}

TEST(Optimizer, ScoresByObjective) {
    struct Case {
        Objective objective;
        TrialMetrics m;
        double score;
    };
    TrialMetrics base;
    base.total_trades = 10;
    // Copies the base metrics with their ten trades and changes only what a case is about, so the
    // trade minimum of 5 doesn't interfere unless the case lowers the count itself.
    auto with = [&](auto f) {
        TrialMetrics m = base;
        f(m);
        return m;
    };
    const Case cases[] = {
        {Objective::NetProfit, with([](auto& m) { m.net_profit = 12; }), 12},
        {Objective::ProfitFactor, with([](auto& m) {
             // A NaN profit factor with a positive net scores 1,000,000,000 plus the net, here
             // 1,000,000,005. Such trials rank above ordinary factors and among themselves by net.
             m.profit_factor = opt_nan;
             m.net_profit = 5;
         }),
         1'000'000'005},
        {Objective::ProfitFactor, with([](auto& m) {
             m.profit_factor = opt_nan;
             // Without a positive net the same NaN factor earns no score at all.
             m.net_profit = 0;
         }),
         opt_nan},
        {Objective::ProfitFactor, with([](auto& m) { m.profit_factor = 1.5; }), 1.5},
        {Objective::MaxDrawdown, with([](auto& m) { m.max_drawdown = 500; }), -500},
        {Objective::ReturnOverDrawdown, with([](auto& m) {
             m.net_profit = 100;
             m.max_drawdown = 50;
         }),
         2},
        {Objective::ReturnOverDrawdown, with([](auto& m) { m.net_profit = 0; }), opt_nan},
        {Objective::ReturnOverDrawdown, with([](auto& m) { m.net_profit = 7; }), 1'000'000'007},
        {Objective::Sharpe, with([](auto& m) { m.sharpe = std::numeric_limits<double>::infinity(); }), opt_nan},
        {Objective::NetProfit, with([](auto& m) {
             // Four trades are below the minimum of five, so a good net of 12 still gets no score.
             m.net_profit = 12;
             m.total_trades = 4;
         }),
         opt_nan},
    };
    for (const Case& c : cases) {
        OptimizeSetup s;
        s.objective = c.objective;
        s.min_trades = 5;
        const double got = score_trial(c.m, s);
        // EXPECT_EQ would fail for two NaNs, so an expected NaN takes its own branch.
        if (std::isnan(c.score)) EXPECT_TRUE(std::isnan(got)) << static_cast<int>(c.objective);
        else EXPECT_EQ(got, c.score) << static_cast<int>(c.objective);
    }
}

TEST(Optimizer, AGridOfTheLargestSizeIsTaken) {
    OptimizeSetup s;
    // Counting from 1 gives exactly as many values as the limit allows, the largest grid that is
    // still accepted.
    s.params = {{IntRange{1, std::int64_t(kMaxGridCombinations), 1}, "a", "A"}};
    EXPECT_EQ(planned_evaluations(s), kMaxGridCombinations);
    LabProgress progress;
    progress.stop = true;  // taken, then stopped before any evaluation
    auto out = optimizer_core(
        s, one_bar, [](std::span<const InputValue>, std::span<const Bar>) { return std::optional<TrialMetrics>(); },
        progress);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_TRUE(out->stopped);
    // Starting at 0 adds one value and passes the limit; the plan then reports 0 evaluations.
    s.params = {{IntRange{0, std::int64_t(kMaxGridCombinations), 1}, "a", "A"}};
    EXPECT_EQ(planned_evaluations(s), 0u);
}

// A search asked for as many trials as there are combinations tries them
// all as the grid does, in the grid's order.
TEST(Optimizer, ASearchOfEveryCombinationIsTheGrid) {
    OptimizeSetup s;
    s.method = SearchMethod::Random;
    s.trials = 6;
    s.params = {{IntRange{1, 6, 1}, "a", "A"}};
    LabProgress progress;
    auto out = optimizer_core(
        s, one_bar,
        [](std::span<const InputValue>, std::span<const Bar>) {
            TrialMetrics m;
            m.total_trades = 1;
            // Ranking keeps tied trials in evaluation order, so equal scores let the results
            // reveal the order in which the combinations were tried.
            return std::optional<TrialMetrics>(m);  // every score ties
        },
        progress);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->results.size(), 6u);
    for (std::int64_t i = 0; i < 6; ++i) EXPECT_EQ(std::get<std::int64_t>(out->results[i].values[0]), i + 1);
}

// A Bayesian search evaluates as many combinations as it was asked for, its
// first 2 per input + 6 of them drawn at random.
TEST(Optimizer, ABayesianSearchTriesItsTrialsAndNoMore) {
    // With one input the random opening is 2 × 1 + 6 = 8 trials. A budget of 8 ends right there,
    // and 12 leaves four for the model.
    for (std::uint64_t trials : {8u, 12u}) {
        SCOPED_TRACE(trials);
        OptimizeSetup s;
        s.method = SearchMethod::Bayesian;
        s.trials = trials;
        s.seed = 1;
        s.params = {{IntRange{0, 99, 1}, "a", "A"}};
        LabProgress progress;
        auto out = optimizer_core(
            s, one_bar,
            [](std::span<const InputValue> v, std::span<const Bar>) {
                TrialMetrics m;
                m.total_trades = 1;
                m.net_profit = -std::abs(double(std::get<std::int64_t>(v[0])) - 40.0);
                return std::optional<TrialMetrics>(m);
            },
            progress);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->results.size(), trials);
        EXPECT_EQ(progress.done.load(), trials);
    }
}

// The first 2 per input + 6 trials are the seeded random draws; the model
// picks every trial after them. Every score ties, so the results keep the
// order they were evaluated in.
TEST(Optimizer, ABayesianSearchDrawsTwoPerInputAndSixBeforeItsModel) {
    for (std::size_t inputs : {1u, 2u}) {
        SCOPED_TRACE(inputs);
        OptimizeSetup s;
        s.method = SearchMethod::Bayesian;
        // Two more than the opening: 10 trials for one input, 12 for two. Both stay well below the
        // 100 or 10,000 combinations, so the search doesn't turn into a grid.
        s.trials = 2 * inputs + 8;
        s.seed = 1;
        for (std::size_t j = 0; j < inputs; ++j) s.params.push_back({IntRange{0, 99, 1}, "a" + std::to_string(j), "A"});
        LabProgress progress;
        auto out = optimizer_core(
            s, one_bar,
            [](std::span<const InputValue>, std::span<const Bar>) {
                TrialMetrics m;
                m.total_trades = 1;
                return std::optional<TrialMetrics>(m);
            },
            progress);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->results.size(), s.trials);
        const auto axes = value_axes(s.params);
        // The same starting state as the optimizer's own generator. If the seeding there changes,
        // this line must change with it.
        std::uint64_t state = s.seed ^ kGoldenGamma;
        TriedSet tried;
        std::vector<std::vector<InputValue>> draws;
        // Draws one more than the opening needs. That last draw is what a purely random search
        // would try next, and the model's first pick is compared with it.
        for (std::size_t i = 0; i < 2 * inputs + 7; ++i) {
            const auto combo = random_untried_combo(axes, state, tried);
            ASSERT_TRUE(combo);
            // Each draw joins the set before the next one, as a repeat has to be skipped in the
            // same way as in the search.
            tried.insert(*combo);
            draws.push_back(combo_values(axes, *combo));
        }
        for (std::size_t i = 0; i < 2 * inputs + 6; ++i) EXPECT_EQ(out->results[i].values, draws[i]) << i;
        // The next trial is the model's, not the next draw.
        EXPECT_NE(out->results[2 * inputs + 6].values, draws[2 * inputs + 6]);
    }
}

TEST(Optimizer, RankingKeepsEvaluationOrderForTies) {
    std::vector<TrialResult> r(5);
    const double scores[] = {opt_nan, 3, 5, 3, opt_nan};
    for (int i = 0; i < 5; ++i) {
        r[i].score = scores[i];
        // The value records the original position, so the order after ranking can be read back.
        r[i].values = {std::int64_t{i}};
    }
    rank_trials(r);
    // 5 leads, the two 3s keep their order (1 before 3), and the NaN scores go last in theirs (0
    // before 4). NaN compares false with everything, so a sort needs an explicit rule for it.
    const std::int64_t order[] = {2, 1, 3, 0, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::get<std::int64_t>(r[i].values[0]), order[i]);
}

TEST(Optimizer, AFailingOrThrowingRunIsAFailedResult) {
    OptimizeSetup s;
    s.params = {{IntRange{0, 3, 1}, "a", "A"}};
    LabProgress progress;
    auto out = optimizer_core(
        s, one_bar,
        [](std::span<const InputValue> v, std::span<const Bar>) -> std::optional<TrialMetrics> {
            const auto a = std::get<std::int64_t>(v[0]);
            if (a == 1) return std::nullopt;
            // The exception must be caught for this one trial; the other three still have to
            // finish.
            if (a == 2) throw std::runtime_error("boom");
            TrialMetrics m;
            m.total_trades = 1;
            m.net_profit = static_cast<double>(a);
            return m;
        },
        progress);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->results.size(), 4u);
    EXPECT_FALSE(out->results[0].failed);
    // Both kinds of failure are kept as results and sorted behind the two runs that finished.
    EXPECT_TRUE(out->results[2].failed && out->results[3].failed);
    EXPECT_EQ(out->results[2].metrics, TrialMetrics{});
}

TEST(Optimizer, StopSkipsTheEvaluationsNotYetBegun) {
    OptimizeSetup s;
    s.params = {{IntRange{0, 999, 1}, "a", "A"}};
    LabProgress progress;
    auto out = optimizer_core(
        s, one_bar,
        [&](std::span<const InputValue>, std::span<const Bar>) {
            // The stop comes from inside an evaluation. Others may already be running on other
            // threads and still finish, so the final count isn't fixed.
            if (progress.done.load() >= 10) progress.stop = true;
            TrialMetrics m;
            m.total_trades = 1;
            return std::optional<TrialMetrics>(m);
        },
        progress);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->stopped);
    EXPECT_LT(out->results.size(), 1000u);
    // Each evaluation that finished is in the results, and no skipped one leaves an empty entry.
    EXPECT_EQ(out->results.size(), progress.done.load());
}

TEST(Optimizer, AStopWhileARandomSearchDrawsEndsItWithoutEvaluating) {
    // A trillion random runs: the draws never finish on their own.
    OptimizeSetup s;
    s.method = SearchMethod::Random;
    // Still fewer than the range's combinations, so the search stays random and doesn't become a
    // refused grid.
    s.trials = 1'000'000'000'000;
    s.params = {{IntRange{0, 4'000'000'000'000'000'000, 1}, "a", "A"}};
    LabProgress progress;
    // Atomic because the evaluator may be called from several threads at once.
    std::atomic<int> evaluated{0};
    // Runs on its own thread so that this one can raise the stop. The task uses the locals above
    // by reference; they are declared before the future, whose destructor waits for the task, and
    // so they outlive it.
    auto run = std::async(std::launch::async, [&] {
        return optimizer_core(
            s, one_bar,
            [&](std::span<const InputValue>, std::span<const Bar>) {
                ++evaluated;
                return std::optional<TrialMetrics>(TrialMetrics{});
            },
            progress);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    progress.stop = true;
    // get would block for as long as the search runs, so the bounded wait comes first and reports
    // a stop that was not noticed.
    ASSERT_EQ(run.wait_for(orv::test::kHangDeadline), std::future_status::ready);
    auto out = run.get();
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->stopped);
    EXPECT_TRUE(out->results.empty());
    EXPECT_EQ(evaluated.load(), 0);
}

}  // namespace
}  // namespace orv::engine
