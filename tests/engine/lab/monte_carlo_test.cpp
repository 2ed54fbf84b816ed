#include "engine/lab/monte_carlo.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <span>
#include <vector>
#include <cmath>
#include <thread>

namespace orv::engine {
namespace {

std::vector<double> sample_trades(std::size_t n) {
    std::vector<double> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<double>((i * 37) % 23) - 9.0;
    return p;
}

TEST(MonteCarlo, Percentiles) {
    const Percentiles p = percentiles_of({5, 1, 4, 2, 3});
    EXPECT_DOUBLE_EQ(p.p5, 1.2);
    EXPECT_DOUBLE_EQ(p.p25, 2.0);
    EXPECT_DOUBLE_EQ(p.p50, 3.0);
    EXPECT_DOUBLE_EQ(p.p75, 4.0);
    EXPECT_DOUBLE_EQ(p.p95, 4.8);
    EXPECT_EQ(percentiles_of({7}), (Percentiles{7, 7, 7, 7, 7}));
    EXPECT_TRUE(std::isnan(percentiles_of({}).p50));
}

TEST(MonteCarlo, RunsAndKeptCurves) {
    struct Case {
        std::uint64_t asked, trades, runs, kept;
    };
    const Case cases[] = {{5, 10, 10, 10},
                          {1'000'000, 10, 100'000, 100'000},
                          {50, 10, 50, 50},
                          {1000, 999, 1000, 1000},
                          {1000, 99'999, 1000, 100},
                          {1000, 10'000'000, 1000, 100},
                          // 5,000,000 ÷ 2,000 is 2,500, ÷ 1,999 or ÷ 2,001 not.
                          {100'000, 1999, 100'000, 2500}};
    for (const Case& c : cases) {
        EXPECT_EQ(mc_run_count(c.asked), c.runs) << c.asked;
        EXPECT_EQ(mc_curves_kept(c.runs, c.trades), c.kept) << c.trades;
    }
}

TEST(MonteCarlo, SameSeedSameQuantiles) {
    const auto trades = sample_trades(200);
    for (McMethod method : {McMethod::Shuffle, McMethod::Bootstrap}) {
        McSetup s;
        s.method = method;
        s.runs = 500;
        LabProgress progress;
        auto a = monte_carlo(trades, s, 10'000, progress);
        auto b = monte_carlo(trades, s, 10'000, progress);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->finals, b->finals);
        EXPECT_EQ(a->max_drawdown, b->max_drawdown);
        EXPECT_EQ(a->bands, b->bands);
        s.seed = 2;
        auto c = monte_carlo(trades, s, 10'000, progress);
        ASSERT_TRUE(c);
        EXPECT_NE(a->max_drawdown, c->max_drawdown);
        ASSERT_EQ(a->bands.size(), 201u);
        EXPECT_EQ(a->bands[0], (std::array<double, 3>{10'000, 10'000, 10'000}));
    }
}

TEST(MonteCarlo, ShuffleKeepsTheNet) {
    const auto trades = sample_trades(50);
    McSetup s;
    s.runs = 100;
    LabProgress progress;
    auto r = monte_carlo(trades, s, 1'000, progress);
    ASSERT_TRUE(r);
    for (double f : r->finals) EXPECT_NEAR(f, r->actual_net, 1e-9);
    EXPECT_NEAR(r->net_profit.p5, r->actual_net, 1e-9);
    EXPECT_NEAR(r->net_profit.p95, r->actual_net, 1e-9);
}

TEST(MonteCarlo, EdgeCases) {
    LabProgress progress;
    McSetup s;
    auto one = monte_carlo(std::vector<double>{5}, s, 1'000, progress);
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().message, "Monte Carlo needs at least two closed trades.");
    ASSERT_TRUE(monte_carlo(std::vector<double>{5, -3}, s, 1'000, progress));

    s.ruin_pct = 0;
    auto ruin = monte_carlo(sample_trades(20), s, 1'000, progress);
    ASSERT_TRUE(ruin);
    EXPECT_EQ(ruin->prob_ruin, 100.0);

    // Equity that never rises above 0: no drawdown percent.
    auto under = monte_carlo(std::vector<double>{-5, -3, -1}, s, -100, progress);
    ASSERT_TRUE(under);
    EXPECT_EQ(under->max_drawdown_pct.p95, 0.0);
    EXPECT_EQ(under->prob_loss, 100.0);
}

// The trades in their own order: the net and the deepest fall from a peak;
// and every band to the last trade, where each shuffle ends at the same net.
TEST(MonteCarlo, TheActualOrdersFiguresAndTheLastBand) {
    LabProgress progress;
    auto r = monte_carlo(std::vector<double>{5, -3, -4, 6, -1}, McSetup{}, 100, progress);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->actual_net, 3);
    EXPECT_EQ(r->actual_max_drawdown, 7);  // from 105 down to 98
    ASSERT_EQ(r->bands.size(), 6u);
    EXPECT_EQ(r->bands.back(), (std::array<double, 3>{103, 103, 103}));
    for (const auto& band : r->bands) EXPECT_GE(band[0], 92) << "no order falls below 92";
}

TEST(MonteCarlo, StopEndsTheRun) {
    const auto trades = sample_trades(1000);
    McSetup s;
    s.runs = 100'000;
    LabProgress progress;
    progress.stop = true;
    auto r = monte_carlo(trades, s, 1'000, progress);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Stopped.");

    // A stop while the replays run ends it too.
    LabProgress later;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        later.stop = true;
    });
    auto r2 = monte_carlo(trades, s, 1'000, later);
    stopper.join();
    if (!r2) {
        EXPECT_EQ(r2.error().message, "Stopped.");
    }
}

// A shuffle of three distinct trades reaches each of the six orders in about a
// sixth of the replays: a shuffle that skips a position (or always swaps) is
// seen here even where it keeps the net.
TEST(MonteCarlo, ShuffleReachesEveryOrderEvenly) {
    const std::vector<double> trades{1, 2, 4};
    McSetup s;
    const McContext ctx{s, trades, 0, 600};
    std::map<std::pair<double, double>, int> orders;
    for (std::uint64_t r = 0; r < 600; ++r) {
        const McRun run = mc_single_run(ctx, r);
        ASSERT_EQ(run.curve.size(), 4u);
        ++orders[{run.curve[1], run.curve[2] - run.curve[1]}];
    }
    ASSERT_EQ(orders.size(), 6u);
    for (const auto& [order, count] : orders) {
        EXPECT_GT(count, 60) << order.first << "," << order.second;
        EXPECT_LT(count, 140) << order.first << "," << order.second;
    }
}

// Each replay's figures follow from its own equity curve: a losing streak
// counts trades below zero only (a trade at zero ends it), the drawdown is
// measured from the highest equity so far, and its percent only while that
// peak is above zero (never an infinity from a zero peak).
RC_GTEST_PROP(MonteCarlo, ReplayFiguresFollowFromItsCurve, ()) {
    const auto profits = *rc::gen::container<std::vector<double>>(
        *rc::gen::inRange<std::size_t>(2, 12), rc::gen::map(rc::gen::inRange(-4, 5), [](int v) { return double(v); }));
    const double initial = *rc::gen::element(-6.0, 0.0, 3.0, 10.0);
    McSetup s;
    s.method = *rc::gen::element(McMethod::Shuffle, McMethod::Bootstrap);
    s.seed = *rc::gen::inRange<std::uint64_t>(0, 50);
    const std::uint64_t r = *rc::gen::inRange<std::uint64_t>(0, 100);
    const McContext ctx{s, profits, initial, r + 1};
    const McRun run = mc_single_run(ctx, r);
    RC_ASSERT(run.curve.size() == profits.size() + 1);
    RC_ASSERT(run.curve.front() == initial);
    std::uint64_t streak = 0, longest = 0;
    double peak = initial, dd = 0, pct = 0;
    for (std::size_t k = 1; k < run.curve.size(); ++k) {
        const double e = run.curve[k];
        streak = e - run.curve[k - 1] < 0 ? streak + 1 : 0;
        longest = std::max(longest, streak);
        peak = std::max(peak, e);
        dd = std::max(dd, peak - e);
        if (peak > 0) pct = std::max(pct, (peak - e) / peak * 100.0);
    }
    RC_ASSERT(run.longest_losing_streak == longest);
    RC_ASSERT(run.max_drawdown == dd);
    RC_ASSERT(std::isfinite(run.max_drawdown_pct));
    RC_ASSERT(run.max_drawdown_pct == pct);
    RC_ASSERT(run.net == run.curve.back() - initial);
    if (s.method == McMethod::Shuffle) {
        std::vector<double> steps, sorted = profits;
        for (std::size_t k = 1; k < run.curve.size(); ++k) steps.push_back(run.curve[k] - run.curve[k - 1]);
        std::sort(steps.begin(), steps.end());
        std::sort(sorted.begin(), sorted.end());
        RC_ASSERT(steps == sorted);
    }
}

// The replays' random source as the lab's description gives it, written out
// once more: SplitMix64 from (run + seed × 1000003) XOR the golden gamma, a
// position below m the upper half of draw × m.
struct ModelDraws {
    std::uint64_t state;
    ModelDraws(std::uint64_t run, std::uint64_t seed) : state((run + seed * 1000003u) ^ 0x9E3779B97F4A7C15u) {}
    std::uint64_t below(std::uint64_t m) {
        state += 0x9E3779B97F4A7C15u;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        return std::uint64_t((unsigned __int128)z * m >> 64);
    }
};

std::vector<double> model_sequence(std::span<const double> profits, McMethod method, std::uint64_t run,
                                   std::uint64_t seed) {
    ModelDraws draws(run, seed);
    const std::size_t n = profits.size();
    std::vector<double> seq;
    if (method == McMethod::Bootstrap) {
        for (std::size_t i = 0; i < n; ++i) seq.push_back(profits[draws.below(n)]);
        return seq;
    }
    seq.assign(profits.begin(), profits.end());
    for (std::size_t i = n - 1; i >= 1; --i) std::swap(seq[i], seq[draws.below(i + 1)]);
    return seq;
}

// Each replay is the one its run number and seed name, on every machine: its
// curve steps through the model's sequence. Powers of two keep every sum exact.
TEST(MonteCarlo, EachReplayIsTheSequenceItsRunAndSeedDraw) {
    const std::vector<double> profits{1, -2, 4, -8, 16, -32, 64};
    for (McMethod method : {McMethod::Shuffle, McMethod::Bootstrap})
        for (std::uint64_t seed : {0ull, 1ull, 7ull, 0xFFFFFFFFFFFFFFFFull})
            for (std::uint64_t run : {0ull, 1ull, 5ull, 999ull}) {
                SCOPED_TRACE(testing::Message() << int(method) << " seed " << seed << " run " << run);
                McSetup s;
                s.method = method;
                s.seed = seed;
                const McContext ctx{s, profits, 1000, run + 1};
                const McRun got = mc_single_run(ctx, run);
                std::vector<double> want{1000};
                for (double p : model_sequence(profits, method, run, seed)) want.push_back(want.back() + p);
                EXPECT_EQ(got.curve, want);
            }
}

// Only the first K replays keep a curve; the others keep none.
TEST(MonteCarlo, AReplayPastTheKeptCurvesKeepsNone) {
    const std::vector<double> profits{3, -1, 2};
    const McContext ctx{McSetup{}, profits, 10, 4};
    EXPECT_EQ(mc_single_run(ctx, 3).curve.size(), 4u);
    EXPECT_TRUE(mc_single_run(ctx, 4).curve.empty());
    EXPECT_TRUE(mc_single_run(ctx, 5).curve.empty());
}

// A replay that ends where it started is no loss, and a drawdown of exactly
// the ruin percent is ruin ("at least").
TEST(MonteCarlo, ChancesAtTheirEdges) {
    LabProgress progress;
    McSetup s;
    s.runs = 50;
    const auto even = monte_carlo(std::vector<double>{5, -5}, s, 100, progress);
    ASSERT_TRUE(even);
    EXPECT_EQ(even->prob_loss, 0.0);
    s.ruin_pct = 50;  // 128 down to 64 in every order
    const auto half = monte_carlo(std::vector<double>{-32, -32}, s, 128, progress);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->max_drawdown_pct.p50, 50.0);
    EXPECT_EQ(half->prob_ruin, 100.0);
    EXPECT_EQ(half->prob_loss, 100.0);
}

}  // namespace
}  // namespace orv::engine
