#include "engine/lab/walk_forward.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace orv::engine {
namespace {

TEST(WalkForward, Windows) {
    struct Case {
        std::uint64_t bars;
        WfSetup wf;
        std::vector<WfSpan> want;
    };
    const Case cases[] = {
        {1000, {500, 100, false}, {{0, 500, 600}, {100, 600, 700}, {200, 700, 800}, {300, 800, 900}, {400, 900, 1000}}},
        {1050,
         {500, 100, false},
         {{0, 500, 600}, {100, 600, 700}, {200, 700, 800}, {300, 800, 900}, {400, 900, 1000}, {500, 1000, 1050}}},
        {800, {500, 100, true}, {{0, 500, 600}, {0, 600, 700}, {0, 700, 800}}},
        {501, {500, 100, false}, {{0, 500, 501}}},
        // An out-of-sample length past any series takes the rest of the bars, with no sum wrapping round.
        {1000, {500, std::numeric_limits<std::uint64_t>::max(), false}, {{0, 500, 1000}}},
        {1000, {500, std::numeric_limits<std::uint64_t>::max() - 400, true}, {{0, 500, 1000}}},
    };
    for (const Case& c : cases) {
        auto got = walk_forward_windows(c.bars, c.wf);
        ASSERT_TRUE(got) << c.bars;
        EXPECT_EQ(*got, c.want) << c.bars;
    }
    struct Refusal {
        std::uint64_t bars;
        WfSetup wf;
    };
    const Refusal refusals[] = {{500, {500, 100, false}},
                                {1000, {500, 0, false}},
                                {1000, {0, 100, false}},
                                {1000, {std::numeric_limits<std::uint64_t>::max(), 100, false}}};
    for (const Refusal& r : refusals) {
        auto got = walk_forward_windows(r.bars, r.wf);
        ASSERT_FALSE(got);
        EXPECT_EQ(
            got.error().message,
            fmt::format("Not enough bars: each step needs {} in-sample bars and some after them, and there are {}.",
                        r.wf.in_sample, r.bars));
    }
    // A step of one bar over a long series ends without overflowing.
    auto many = walk_forward_windows(std::numeric_limits<std::uint64_t>::max(),
                                     {std::numeric_limits<std::uint64_t>::max() - 3, 2, false});
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), 2u);
}

// Every bar earns `a` on one trade that closes on it; the best `a` is 3.
std::expected<Broker, std::string> steady(std::span<const InputValue> v, std::span<const Bar> bars) {
    const auto a = static_cast<double>(std::get<std::int64_t>(v[0]));
    Broker b;
    b.props.initial_capital = 1000;
    double eq = 1000;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        eq += a;
        b.equity.push_back(eq);
        ClosedTrade t;
        t.profit = a;
        t.exit_bar_index = i;
        b.closed_trades.push_back(t);
    }
    return b;
}

std::vector<Bar> timed_bars(std::size_t n) {
    std::vector<Bar> bars(n);
    for (std::size_t i = 0; i < n; ++i) bars[i].time = static_cast<std::int64_t>(i) * 60'000;
    return bars;
}

OptimizeSetup steady_setup() {
    OptimizeSetup s;
    s.params = {{IntRange{1, 3, 1}, "a", "A"}};
    return s;
}

TEST(WalkForward, StitchesTheOutOfSampleStretches) {
    const auto bars = timed_bars(30);
    LabProgress progress;
    auto res = walk_forward(steady_setup(), {10, 5, false}, bars, steady, progress);
    ASSERT_TRUE(res) << res.error().message;
    ASSERT_EQ(res->windows.size(), 4u);
    EXPECT_EQ(progress.total.load(), 12u);
    EXPECT_EQ(progress.done.load(), 12u);
    for (const auto& w : res->windows) {
        ASSERT_TRUE(w.values);
        EXPECT_EQ((*w.values)[0], InputValue(std::int64_t{3}));
        EXPECT_EQ(w.in_score, 30.0);
        EXPECT_EQ(w.out_net, 15.0);
        EXPECT_EQ(w.out_trades, 5u);
        EXPECT_EQ(w.out_winners, 5u);
    }
    EXPECT_EQ(res->windows[1].in_time, (std::pair<std::int64_t, std::int64_t>{5 * 60'000, 14 * 60'000}));
    EXPECT_EQ(res->windows[1].out_time, (std::pair<std::int64_t, std::int64_t>{15 * 60'000, 19 * 60'000}));
    ASSERT_EQ(res->equity.size(), 20u);
    EXPECT_EQ(res->equity.front(), (std::pair<std::int64_t, double>{10 * 60'000, 1003.0}));
    EXPECT_EQ(res->equity.back(), (std::pair<std::int64_t, double>{29 * 60'000, 1060.0}));
    const WfSummary& s = res->summary;
    EXPECT_EQ(s.initial_capital, 1000.0);
    EXPECT_EQ(s.out_net, 60.0);
    EXPECT_EQ(s.out_trades, 20u);
    EXPECT_EQ(s.out_percent_profitable, 100.0);
    EXPECT_EQ(s.out_max_drawdown, 0.0);
    EXPECT_DOUBLE_EQ(s.efficiency, 100.0);
    EXPECT_EQ(s.profitable_windows, 100.0);
    EXPECT_FALSE(s.cancelled);
}

// One trade a bar, each earning the bar's step of equity: `a` a bar before
// bar 10 (the in-sample stretch of the only window, so the best `a` is 3),
// then +a, +a, -a, -a and 0.
std::expected<Broker, std::string> rise_and_fall(std::span<const InputValue> v, std::span<const Bar> bars) {
    const auto a = static_cast<double>(std::get<std::int64_t>(v[0]));
    const double after[] = {1, 1, -1, -1, 0};
    Broker b;
    b.props.initial_capital = 1000;
    double eq = 1000;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const auto j = static_cast<std::size_t>(bars[i].time / 60'000);
        const double step = j < 10 ? a : a * after[j - 10];
        eq += step;
        b.equity.push_back(eq);
        ClosedTrade t;
        t.profit = step;
        t.exit_bar_index = i;
        b.closed_trades.push_back(t);
    }
    return b;
}

TEST(WalkForward, AWindowThatEndsWhereItBeganIsNotProfitable) {
    const auto bars = timed_bars(15);
    LabProgress progress;
    auto res = walk_forward(steady_setup(), {10, 5, false}, bars, rise_and_fall, progress);
    ASSERT_TRUE(res) << res.error().message;
    ASSERT_EQ(res->windows.size(), 1u);
    const WfWindow& w = res->windows[0];
    EXPECT_EQ(w.out_net, 0.0);
    EXPECT_EQ(w.out_trades, 5u);
    EXPECT_EQ(w.out_winners, 2u);  // the trade of no profit is no winner
    EXPECT_EQ(w.out_max_drawdown, 6.0);
    const WfSummary& s = res->summary;
    EXPECT_EQ(s.out_percent_profitable, 40.0);
    EXPECT_EQ(s.out_max_drawdown, 6.0);  // from the running peak of 1006
    EXPECT_EQ(s.profitable_windows, 0.0);
    EXPECT_EQ(s.efficiency, 0.0);
}

TEST(WalkForward, NoEfficiencyWithoutAnInSampleProfit) {
    const auto bars = timed_bars(15);
    LabProgress progress;
    // Flat in-sample, rising after it.
    auto res = walk_forward(
        steady_setup(), {10, 5, false}, bars,
        [](std::span<const InputValue> v, std::span<const Bar> b) {
            auto broker = steady(v, b);
            double eq = 1000;
            for (std::size_t i = 0; i < b.size(); ++i) {
                if (b[i].time >= 10 * 60'000) eq += 1;
                broker->equity[i] = eq;
                broker->closed_trades[i].profit = b[i].time >= 10 * 60'000 ? 1 : 0;
            }
            return broker;
        },
        progress);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->summary.out_net, 5.0);
    EXPECT_TRUE(std::isnan(res->summary.efficiency));
}

// A window whose out-of-sample run fails, or whose every in-sample run does,
// is a failed window: counted as failed, not as a window of 0.00, and with no
// stretch of the stitched curve (a flat one would read as a result).
TEST(WalkForward, FailedWindowsAreCountedAsFailedAndLeftOutOfTheLine) {
    // Seven windows of five out-of-sample bars: window k runs out of sample
    // over bars 5k to 5k + 14, and its in-sample runs over bars 5k to 5k + 9.
    struct Case {
        const char* name;
        std::vector<std::size_t> out_fails, in_fails;  // the windows whose runs fail
        std::vector<std::size_t> drawn;                // the windows whose stretches the curve has
        double profitable;
    };
    const Case cases[] = {
        {"the last windows fail out of sample", {5, 6}, {}, {0, 1, 2, 3, 4}, 100.0},
        {"a window in the middle fails out of sample", {2}, {}, {0, 1, 3, 4, 5, 6}, 100.0},
        {"every in-sample run of a window fails", {}, {3}, {0, 1, 2, 4, 5, 6}, 100.0},
        {"none fails", {}, {}, {0, 1, 2, 3, 4, 5, 6}, 100.0},
    };
    const auto bars = timed_bars(45);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fails = [](const std::vector<std::size_t>& windows, std::span<const Bar> b, std::size_t length) {
            const auto k = static_cast<std::size_t>(b.front().time / 60'000) / 5;
            return b.size() == length && std::find(windows.begin(), windows.end(), k) != windows.end();
        };
        LabProgress progress;
        auto res = walk_forward(
            steady_setup(), {10, 5, false}, bars,
            [&](std::span<const InputValue> v, std::span<const Bar> b) -> std::expected<Broker, std::string> {
                if (fails(c.out_fails, b, 15)) throw std::runtime_error("no");
                if (fails(c.in_fails, b, 10)) return std::unexpected(std::string("Line 3: no."));
                return steady(v, b);
            },
            progress);
        ASSERT_TRUE(res) << res.error().message;
        ASSERT_EQ(res->windows.size(), 7u);
        std::vector<std::pair<std::int64_t, double>> want;
        double stitched = 1000;
        for (std::size_t k = 0; k < 7; ++k) {
            const bool drawn = std::find(c.drawn.begin(), c.drawn.end(), k) != c.drawn.end();
            EXPECT_EQ(res->windows[k].failed, !drawn) << "window " << k;
            if (!drawn) continue;
            for (std::size_t i = 0; i < 5; ++i) want.emplace_back(std::int64_t(10 + 5 * k + i) * 60'000, stitched += 3);
        }
        EXPECT_EQ(res->equity, want);
        EXPECT_EQ(res->summary.failed_windows, 7 - c.drawn.size());
        EXPECT_EQ(res->summary.profitable_windows, c.profitable);
        EXPECT_EQ(res->summary.out_net, 15.0 * double(c.drawn.size()));
    }
}

// An out-of-sample run that gives back no equity earns the window nothing
// (and reads no bar it was not given).
TEST(WalkForward, AnOutOfSampleRunWithoutEquityEarnsNothing) {
    const auto bars = timed_bars(15);
    LabProgress progress;
    auto res = walk_forward(
        steady_setup(), {10, 5, false}, bars,
        [](std::span<const InputValue> v, std::span<const Bar> b) {
            auto broker = steady(v, b);
            if (b.size() == 15) broker->equity.clear(), broker->closed_trades.clear();
            return broker;
        },
        progress);
    ASSERT_TRUE(res) << res.error().message;
    ASSERT_EQ(res->windows.size(), 1u);
    EXPECT_EQ(res->windows[0].out_net, 0.0);
    EXPECT_EQ(res->windows[0].out_trades, 0u);
    EXPECT_TRUE(res->equity.empty());
    EXPECT_EQ(res->summary.out_net, 0.0);
}

TEST(WalkForward, AStopDuringTheLastRunIsTold) {
    const auto bars = timed_bars(15);
    LabProgress progress;
    auto res = walk_forward(
        steady_setup(), {10, 5, false}, bars,
        [&](std::span<const InputValue> v, std::span<const Bar> b) {
            if (b.size() == 15) progress.stop = true;  // the out-of-sample run
            return steady(v, b);
        },
        progress);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->windows.size(), 1u);
    EXPECT_TRUE(res->summary.cancelled);
}

TEST(WalkForward, AGridOfTheLargestSizeIsTaken) {
    OptimizeSetup s;
    s.params = {{IntRange{1, std::int64_t(kMaxGridCombinations), 1}, "a", "A"}};
    LabProgress progress;
    progress.stop = true;
    auto res = walk_forward(s, {10, 5, false}, timed_bars(30), steady, progress);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_TRUE(res->summary.cancelled);
    EXPECT_EQ(progress.total.load(), 4 * kMaxGridCombinations);
}

TEST(WalkForward, WindowsWithoutAScoredResultStayFlat) {
    const auto bars = timed_bars(30);
    LabProgress progress;
    OptimizeSetup s = steady_setup();
    s.min_trades = 1000;
    auto res = walk_forward(s, {10, 5, false}, bars, steady, progress);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->windows.size(), 4u);
    for (const auto& w : res->windows) {
        EXPECT_FALSE(w.values);
        EXPECT_TRUE(std::isnan(w.in_score));
    }
    EXPECT_TRUE(res->equity.empty());
    EXPECT_TRUE(std::isnan(res->summary.efficiency));
    EXPECT_EQ(res->summary.profitable_windows, 0.0);
}

TEST(WalkForward, RefusalsAndStop) {
    const auto bars = timed_bars(30);
    {
        LabProgress progress;
        auto res = walk_forward(OptimizeSetup{}, {10, 5, false}, bars, steady, progress);
        ASSERT_FALSE(res);
        EXPECT_EQ(res.error().message, "Pick at least one input to optimize.");
    }
    {
        OptimizeSetup s;
        s.params = {{IntRange{1, 60'000, 1}, "a", "A"}};
        LabProgress progress;
        auto res = walk_forward(s, {10, 5, false}, bars, steady, progress);
        ASSERT_FALSE(res);
        EXPECT_EQ(res.error().message,
                  "That's 60000 combinations per window, more than the grid's 50000. Narrow the ranges or use Random "
                  "or Bayesian.");
        EXPECT_EQ(progress.total.load(), 0u);
        s.method = SearchMethod::Random;
        s.trials = 100;
        auto random = walk_forward(s, {10, 5, false}, bars, steady, progress);
        ASSERT_TRUE(random);
        EXPECT_EQ(progress.done.load(), 400u);
    }
    {
        LabProgress progress;
        // The evaluations of a window run side by side on the pool.
        std::atomic<int> calls = 0;
        // Stop pressed during the second window's search.
        auto res = walk_forward(
            steady_setup(), {10, 5, false}, bars,
            [&](std::span<const InputValue> v, std::span<const Bar> b) {
                if (++calls == 5) progress.stop = true;
                return steady(v, b);
            },
            progress);
        ASSERT_TRUE(res);
        EXPECT_TRUE(res->summary.cancelled);
        EXPECT_LE(res->windows.size(), 2u);
    }
}

}  // namespace
}  // namespace orv::engine
