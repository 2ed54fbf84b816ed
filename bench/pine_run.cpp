// The Pine interpreter over 100,000 bars: a script that only plots the close,
// an SMA-cross script with two plots
// (averages kept with running sums and history references, since ta.sma is a
// built-in of its own) beside the same loop written in C++, a script with a
// 50-pass loop on every bar, and one that appends to a text on every bar
// (grown in place, not copied), and the collections: a rolling window of 100
// closes in an array with its statistics and a sort on every bar, a map of
// counts, and a 4x4 determinant and inverse. Before timing, every bar's
// plots are the known answer the same computation in C++ gives (the
// loop-heavy scripts over 2,000 bars are in pine_loops.cpp).
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <bit>
#include <deque>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bench/pine_script.hpp"
#include "engine/broker.hpp"

namespace {

using orv::bench::report_per_bar;
using orv::bench::same_values;
using orv::bench::ScriptRun;
using orv::series::Bar;

constexpr const char* kSmaCross = R"(//@version=5
indicator("SMA cross", overlay = true)
fastLen = 10
slowLen = 30
var float fastSum = 0.0
var float slowSum = 0.0
fastSum := fastSum + close - (bar_index >= fastLen ? close[fastLen] : 0.0)
slowSum := slowSum + close - (bar_index >= slowLen ? close[slowLen] : 0.0)
fast = bar_index >= fastLen - 1 ? fastSum / fastLen : na
slow = bar_index >= slowLen - 1 ? slowSum / slowLen : na
crossUp = fast > slow and fast[1] <= slow[1]
plot(fast, "Fast")
plot(slow, "Slow")
)";

// The same crossing as scripts write it, with the built-ins: the averages
// and the crossing plotted.
constexpr const char* kTaSmaCross = R"(//@version=5
indicator("SMA cross", overlay = true)
fast = ta.sma(close, 10)
slow = ta.sma(close, 30)
crossUp = ta.crossover(fast, slow)
plot(fast, "Fast")
plot(slow, "Slow")
plot(crossUp ? 1 : 0, "Cross")
)";

// The same with the crossing written inside the plot, as scripts often write it.
constexpr const char* kTaSmaCrossInPlot = R"(//@version=5
indicator("SMA cross", overlay = true)
fast = ta.sma(close, 10)
slow = ta.sma(close, 30)
plot(fast, "Fast")
plot(slow, "Slow")
plot(ta.crossover(fast, slow) ? 1 : 0, "Cross")
)";

// The crossing of the two averages with every call nested in the plot, and
// the same calls named by variables: the same plot, the calls arranged
// otherwise.
constexpr const char* kTaSmaCrossNested = R"(//@version=5
indicator("SMA cross")
plot(ta.crossover(ta.sma(close, 10), ta.sma(close, 30)) ? 1 : 0, "Cross")
)";
constexpr const char* kTaSmaCrossNamed = R"(//@version=5
indicator("SMA cross")
fast = ta.sma(close, 10)
slow = ta.sma(close, 30)
crossUp = ta.crossover(fast, slow)
plot(crossUp ? 1 : 0, "Cross")
)";

// A strategy that turns over every 20 bars and plots the read-outs that
// sum or count its closed trades.
constexpr const char* kStrategyReadOuts = R"(//@version=5
strategy("Read-outs")
if bar_index % 20 == 0
    strategy.entry("L", strategy.long)
if bar_index % 20 == 10
    strategy.entry("S", strategy.short)
plot(strategy.grossprofit, "Gross profit")
plot(strategy.grossloss, "Gross loss")
plot(strategy.wintrades, "Winners")
plot(strategy.losstrades, "Losers")
plot(strategy.avg_trade, "Average")
)";

constexpr const char* kLoop = R"(//@version=5
indicator("Loop")
s = 0.0
for i = 0 to 49
    s += close * i
plot(s, "Sum")
)";

constexpr const char* kAppend = R"(//@version=5
indicator("Append")
var s = ""
s := s + "abc"
plot(barstate.islast ? str.length(s) : na, "Length")
)";

constexpr const char* kRollingArray = R"(//@version=5
indicator("Rolling array")
var w = array.new_float()
w.push(close)
if w.size() > 100
    w.shift()
s = w.copy()
s.sort()
plot(w.median() + w.stdev() + w.percentile_linear_interpolation(90) + s.first(), "Stats")
)";

constexpr const char* kCountMap = R"(//@version=5
indicator("Count map")
var counts = map.new<int, int>()
k = int(close * 10)
counts.put(k, nz(counts.get(k)) + 1)
plot(counts.size(), "Keys")
)";

constexpr const char* kMatrix = R"(//@version=5
indicator("Matrix")
m = matrix.new<float>(4, 4, 0)
for i = 0 to 3
    for j = 0 to 3
        m.set(i, j, i == j ? close : close[i + j])
inv = m.inv()
plot(m.det() + (na(inv) ? 0 : inv.get(0, 0)), "Det")
)";

using Bars = std::vector<Bar>;
using orv::bench::Plots;
using orv::bench::run_known;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The known answers of the scripts over 100,000 bars: each one's plots
// worked out in C++ on the same bars, each operation as the script writes
// it and in its order.

Plots plot_close(const Bars& bars) {
    Plots out(1);
    for (const Bar& b : bars) out[0].push_back(b.close);
    return out;
}

Plots loop_sum(const Bars& bars) {
    Plots out(1);
    for (const Bar& b : bars) {
        double s = 0.0;
        for (int i = 0; i <= 49; ++i) s += b.close * double(i);
        out[0].push_back(s);
    }
    return out;
}

// The length is plotted on the last bar only: three characters a bar.
Plots appended_length(const Bars& bars) {
    Plots out(1, std::vector<double>(bars.size(), kNaN));
    out[0].back() = 3.0 * double(bars.size());
    return out;
}

// The window's median, deviation (biased, about its mean, both summed in
// order from -0.0), 90th percentile by linear interpolation and least value.
Plots rolling_stats(const Bars& bars) {
    Plots out(1);
    std::deque<double> w;
    for (const Bar& b : bars) {
        w.push_back(b.close);
        if (w.size() > 100) w.pop_front();
        std::vector<double> sorted(w.begin(), w.end());
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
        double sum = -0.0;
        for (double v : w) sum += v;
        const double mean = sum / double(n);
        double squares = -0.0;
        for (double v : w) squares += (v - mean) * (v - mean);
        const double stdev = std::sqrt(squares / double(n));
        const double pos = double(n - 1) * 90.0 / 100.0;
        const auto lo = std::size_t(std::floor(pos)), hi = std::size_t(std::ceil(pos));
        const double pct = sorted[lo] + (pos - double(lo)) * (sorted[hi] - sorted[lo]);
        out[0].push_back(median + stdev + pct + sorted.front());
    }
    return out;
}

// The count of distinct keys: ten times the close, cut toward zero.
Plots distinct_keys(const Bars& bars) {
    Plots out(1);
    std::set<std::int64_t> keys;
    for (const Bar& b : bars) {
        keys.insert(std::int64_t(b.close * 10.0));
        out[0].push_back(double(keys.size()));
    }
    return out;
}

// Gaussian elimination with partial pivoting: the pivot of largest
// magnitude from the diagonal down (the last of equal ones; a NaN, as its
// bits are, above any number), the determinant the pivots' product with a
// sign for each swap, and the inverse by Gauss-Jordan; none where a pivot
// is below 1e-12.
struct Square4 {
    double m[4][4];
    std::size_t pivot(std::size_t j) const {
        std::size_t best = j;
        for (std::size_t r = j + 1; r < 4; ++r)
            if (std::bit_cast<std::uint64_t>(std::fabs(m[r][j])) >= std::bit_cast<std::uint64_t>(std::fabs(m[best][j])))
                best = r;
        return best;
    }
    double det() const {
        Square4 a = *this;
        double d = 1;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t p = a.pivot(j);
            if (a.m[p][j] == 0) return 0.0;
            if (p != j) {
                std::swap(a.m[p], a.m[j]);
                d = -d;
            }
            d *= a.m[j][j];
            for (std::size_t k = j + 1; k < 4; ++k) {
                const double f = a.m[k][j] / a.m[j][j];
                for (std::size_t l = j; l < 4; ++l) a.m[k][l] -= a.m[j][l] * f;
            }
        }
        return d;
    }
    std::optional<Square4> inverse() const {
        Square4 a = *this, inv{};
        for (std::size_t k = 0; k < 4; ++k) inv.m[k][k] = 1.0;
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t u = a.pivot(c);
            if (std::fabs(a.m[u][c]) < 1e-12) return std::nullopt;
            if (u != c) {
                std::swap(a.m[u], a.m[c]);
                std::swap(inv.m[u], inv.m[c]);
            }
            const double e = a.m[c][c];
            for (std::size_t k = 0; k < 4; ++k) {
                a.m[c][k] /= e;
                inv.m[c][k] /= e;
            }
            for (std::size_t g = 0; g < 4; ++g) {
                if (g == c) continue;
                const double f = a.m[g][c];
                for (std::size_t k = 0; k < 4; ++k) {
                    a.m[g][k] -= a.m[c][k] * f;
                    inv.m[g][k] -= inv.m[c][k] * f;
                }
            }
        }
        return inv;
    }
};

// The determinant of the matrix of the close and past closes, plus the
// first item of its inverse where it has one; NaN where a past close is missing.
Plots determinant_and_inverse(const Bars& bars) {
    Plots out(1);
    for (std::size_t t = 0; t < bars.size(); ++t) {
        Square4 a;
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                a.m[i][j] = i == j ? bars[t].close : i + j <= t ? bars[t - i - j].close : kNaN;
        const std::optional<Square4> inv = a.inverse();
        out[0].push_back(a.det() + (inv ? inv->m[0][0] : 0.0));
    }
    return out;
}

// The SMA-cross script written as a plain loop: its two averages per bar,
// and the crossings it counts. Same operations in the same order, so the
// averages are the script's to the last bit.
std::size_t hand_sma_cross(const std::vector<Bar>& bars, std::vector<double>& fast_out, std::vector<double>& slow_out) {
    constexpr std::size_t fast_len = 10, slow_len = 30;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double fast_sum = 0.0, slow_sum = 0.0, prev_fast = nan, prev_slow = nan;
    std::size_t crosses = 0;
    fast_out.resize(bars.size());
    slow_out.resize(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double close = bars[i].close;
        fast_sum = fast_sum + close - (i >= fast_len ? bars[i - fast_len].close : 0.0);
        slow_sum = slow_sum + close - (i >= slow_len ? bars[i - slow_len].close : 0.0);
        const double fast = i + 1 >= fast_len ? fast_sum / double(fast_len) : nan;
        const double slow = i + 1 >= slow_len ? slow_sum / double(slow_len) : nan;
        crosses += fast > slow && prev_fast <= prev_slow;
        fast_out[i] = fast;
        slow_out[i] = slow;
        prev_fast = fast;
        prev_slow = slow;
    }
    return crosses;
}

// The script's last averages are the loop's: both really did the same work.
bool same_as_script(benchmark::State& state, ScriptRun& script, const std::vector<double>& fast,
                    const std::vector<double>& slow) {
    if (!script.run()) return false;
    const auto& v = script.out().values;
    return orv::bench::work_happened(state, v.size() == 2 && v[0] == fast.back() && v[1] == slow.back(),
                                     "the loop's last averages are not the script's");
}

void BM_SmaCrossHandLoop(benchmark::State& state) {
    ScriptRun script(state, kSmaCross, 100'000);
    if (!script.compiled()) return;
    std::vector<double> fast, slow;
    const std::size_t crosses = hand_sma_cross(script.bars(), fast, slow);
    if (!same_as_script(state, script, fast, slow)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hand_sma_cross(script.bars(), fast, slow));
        benchmark::ClobberMemory();
    }
    report_per_bar(state, script.bars().size());
    state.counters["crossings"] = double(crosses);
}

// The script and a hand loop (`hand`, the running sums' by default) timed in
// turn, so that a loaded machine slows both alike; "x hand loop" is how many
// times the loop's time the script takes.
template <class Hand>
void time_beside(benchmark::State& state, ScriptRun& script, Hand&& hand_loop) {
    using Clock = std::chrono::steady_clock;
    Clock::duration pine{}, hand{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!orv::bench::timed_run(script)) return;
        const auto t1 = Clock::now();
        // The loop is short: ten passes keep the clock's own cost out of it.
        for (int k = 0; k < 10; ++k) {
            benchmark::DoNotOptimize(hand_loop());
            benchmark::ClobberMemory();
        }
        hand += (Clock::now() - t1) / 10;
        pine += t1 - t0;
    }
    report_per_bar(state, script.bars().size());
    state.counters["x hand loop"] = double(pine.count()) / double(std::max<Clock::rep>(1, hand.count()));
}
void time_beside_hand_loop(benchmark::State& state, ScriptRun& script) {
    std::vector<double> fast, slow;
    time_beside(state, script, [&] { return hand_sma_cross(script.bars(), fast, slow); });
}

void BM_PineSmaCrossOverHandLoop(benchmark::State& state) {
    ScriptRun script(state, kSmaCross, 100'000);
    if (!script.compiled()) return;
    std::vector<double> fast, slow;
    hand_sma_cross(script.bars(), fast, slow);
    if (!same_as_script(state, script, fast, slow)) return;
    time_beside_hand_loop(state, script);
}

// Crossings of `fast` above `slow` counted as the script defines them; NaN
// compares false, so a bar next to a missing average never counts.
std::size_t count_crossings(const std::vector<double>& fast, const std::vector<double>& slow) {
    std::size_t crosses = 0;
    for (std::size_t i = 1; i < fast.size() && i < slow.size(); ++i)
        crosses += fast[i] > slow[i] && fast[i - 1] <= slow[i - 1];
    return crosses;
}

// Before timing, every bar's two plots are the hand loop's on the same bars,
// and so is the count of crossings worked out from them.
void BM_PineSmaCross(benchmark::State& state) {
    ScriptRun script(state, kSmaCross, 100'000);
    if (!script.compiled()) return;
    std::vector<double> fast, slow;
    const std::size_t hand_crosses = hand_sma_cross(script.bars(), fast, slow);
    std::vector<std::vector<double>> plotted;
    if (!script.run(false, &plotted)) return;
    const bool same = plotted.size() == 2 && same_values(plotted[0], fast) && same_values(plotted[1], slow);
    if (!orv::bench::work_happened(state, same, "the plotted averages are not the hand loop's on every bar")) return;
    const std::size_t crosses = count_crossings(plotted[0], plotted[1]);
    if (!orv::bench::work_happened(state, hand_crosses > 0 && crosses == hand_crosses,
                                   fmt::format("{} crossings plotted, the hand loop counts {}", crosses, hand_crosses)))
        return;
    for (auto _ : state) {
        if (!script.run()) return;
        benchmark::DoNotOptimize(script.out());
    }
    report_per_bar(state, script.bars().size());
    state.counters["crossings"] = double(crosses);
}
// The averages as ta.sma makes them: each bar's window summed afresh, newest
// first from -0.0; NaN until the window is full.
std::vector<double> fresh_sma(const std::vector<Bar>& bars, std::size_t length) {
    std::vector<double> out(bars.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = length - 1; i < bars.size(); ++i) {
        double s = -0.0;
        for (std::size_t k = 0; k < length; ++k) s += bars[i - k].close;
        out[i] = s / double(length);
    }
    return out;
}

// 1 on a bar where `fast` crosses above `slow`, as ta.crossover has it (the
// bar before the first compares as NaN), else 0.
std::vector<double> crossings_of(const std::vector<double>& fast, const std::vector<double>& slow) {
    std::vector<double> out(fast.size(), 0.0);
    for (std::size_t i = 0; i < fast.size(); ++i) {
        const double pf = i ? fast[i - 1] : std::numeric_limits<double>::quiet_NaN();
        const double ps = i ? slow[i - 1] : std::numeric_limits<double>::quiet_NaN();
        out[i] = fast[i] > slow[i] && pf <= ps ? 1.0 : 0.0;
    }
    return out;
}

// The crossing written with ta.sma and ta.crossover, timed in turn with the
// hand loop as BM_PineSmaCrossOverHandLoop is. Before timing, its three
// plots on every bar are the ones worked out above, bit for bit.
void BM_PineTaSmaCrossOverHandLoop(benchmark::State& state) {
    ScriptRun script(state, kTaSmaCross, 100'000);
    if (!script.compiled()) return;
    std::vector<std::vector<double>> plotted;
    if (!script.run(false, &plotted)) return;
    const std::vector<double> fast = fresh_sma(script.bars(), 10), slow = fresh_sma(script.bars(), 30);
    const std::vector<double> crosses = crossings_of(fast, slow);
    const bool same = plotted.size() == 3 && same_values(plotted[0], fast) && same_values(plotted[1], slow) &&
                      same_values(plotted[2], crosses) && std::count(crosses.begin(), crosses.end(), 1.0) > 0;
    if (!orv::bench::work_happened(state, same, "the plotted averages and crossings are ta.sma's and ta.crossover's"))
        return;
    time_beside_hand_loop(state, script);
}

// The crossing inside the plot, timed in turn with the hand loop as
// BM_PineTaSmaCrossOverHandLoop is. Before timing, its plots on every bar
// are the general walk's and the ones worked out above, bit for bit.
void BM_PineTaSmaCrossInPlotOverHandLoop(benchmark::State& state) {
    ScriptRun script(state, kTaSmaCrossInPlot, 100'000);
    ScriptRun general(state, kTaSmaCrossInPlot, script.bars(), true);
    if (!script.compiled() || !general.compiled()) return;
    Plots walked, plotted;
    if (!general.run(false, &walked) || !script.run(false, &plotted)) return;
    const std::vector<double> fast = fresh_sma(script.bars(), 10), slow = fresh_sma(script.bars(), 30);
    const std::vector<double> crosses = crossings_of(fast, slow);
    bool same = plotted.size() == 3 && walked.size() == 3 && same_values(plotted[2], crosses) &&
                std::count(crosses.begin(), crosses.end(), 1.0) > 0;
    for (std::size_t k = 0; same && k < 3; ++k) same = same_values(plotted[k], walked[k]);
    if (!orv::bench::work_happened(state, same, "the plotted crossings are the general walk's and ta.crossover's"))
        return;
    time_beside_hand_loop(state, script);
}

// The averages and their crossing as ta.sma and ta.crossover make them,
// by a hand loop: each window summed afresh, newest first from -0.0.
std::size_t hand_fresh_sma_cross(const std::vector<Bar>& bars, std::vector<double>& fast, std::vector<double>& slow,
                                 std::vector<double>& crosses) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    fast.assign(bars.size(), nan);
    slow.assign(bars.size(), nan);
    crosses.assign(bars.size(), 0.0);
    std::size_t n = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        for (auto [length, out] : {std::pair{std::size_t(10), &fast}, std::pair{std::size_t(30), &slow}}) {
            if (i + 1 < length) continue;
            double s = -0.0;
            for (std::size_t k = 0; k < length; ++k) s += bars[i - k].close;
            (*out)[i] = s / double(length);
        }
        const double pf = i ? fast[i - 1] : nan, ps = i ? slow[i - 1] : nan;
        const bool up = fast[i] > slow[i] && pf <= ps;
        crosses[i] = up ? 1.0 : 0.0;
        n += up;
    }
    return n;
}

// The crossing written with ta.sma and ta.crossover, timed in turn with the
// hand loop that makes the same values by the same rule. Before timing, its
// three plots on every bar are the loop's, bit for bit.
void BM_PineTaSmaCrossOverFreshHandLoop(benchmark::State& state) {
    ScriptRun script(state, kTaSmaCross, 100'000);
    if (!script.compiled()) return;
    std::vector<std::vector<double>> plotted;
    if (!script.run(false, &plotted)) return;
    std::vector<double> fast, slow, crosses;
    const std::size_t n = hand_fresh_sma_cross(script.bars(), fast, slow, crosses);
    const bool same = plotted.size() == 3 && same_values(plotted[0], fast) && same_values(plotted[1], slow) &&
                      same_values(plotted[2], crosses) && n > 0;
    if (!orv::bench::work_happened(state, same, "the plotted averages and crossings are the hand loop's")) return;
    time_beside(state, script, [&] { return hand_fresh_sma_cross(script.bars(), fast, slow, crosses); });
}

// The crossing with its averages nested in ta.crossover inside the plot,
// and the same calls named by variables. Before timing, every bar's plot
// is the general walk's.
void BM_PineTaSmaCrossNested(benchmark::State& state) {
    orv::bench::run_as_general_walk(state, kTaSmaCrossNested, 100'000,
                                    "every bar plots the crossing as the general walk does");
}
void BM_PineTaSmaCrossNamed(benchmark::State& state) {
    orv::bench::run_as_general_walk(state, kTaSmaCrossNamed, 100'000,
                                    "every bar plots the crossing as the general walk does");
}

// The strategy's read-outs over 10,000 and 100,000 bars (a trade every 10
// bars): a bar costs the same in both. Before
// timing, every bar's plots are the general walk's, and the last bar's are
// the sums and counts a walk over the closed trades gives.
void BM_PineStrategyReadOuts(benchmark::State& state) {
    const auto kBars = std::size_t(state.range(0));
    ScriptRun script(state, kStrategyReadOuts, kBars);
    ScriptRun general(state, kStrategyReadOuts, script.bars(), true);
    if (!script.compiled() || !general.compiled()) return;
    Plots walked, plotted;
    if (!general.run(false, &walked) || !script.run(false, &plotted)) return;
    const orv::engine::Broker* broker = script.last_runtime()->strategy_broker();
    double won = 0.0, lost = 0.0, all = 0.0;
    std::int64_t winners = 0, losers = 0;
    for (const auto& t : broker->closed_trades) {
        all += t.profit;
        if (t.profit > 0) won += t.profit, ++winners;
        if (t.profit < 0) lost += t.profit, ++losers;
    }
    const auto n = double(broker->closed_trades.size());
    const std::vector<double> last = {won, -lost, double(winners), double(losers), all / n};
    bool same = plotted.size() == 5 && walked.size() == 5 && n + 1 >= double(kBars / 10);
    for (std::size_t k = 0; same && k < 5; ++k)
        same = same_values(plotted[k], walked[k]) && plotted[k].back() == last[k];
    if (!orv::bench::work_happened(state, same, "the read-outs are the general walk's and the closed trades'")) return;
    for (auto _ : state) {
        if (!orv::bench::timed_run(script)) return;
        benchmark::DoNotOptimize(script.out());
    }
    report_per_bar(state, kBars);
    state.counters["trades"] = n;
}

// Twice the close: a tree of a bar field and a number, plotted. Before
// timing, every bar's plot is the general walk's.
void BM_PinePlotCloseTimesTwo(benchmark::State& state) {
    orv::bench::run_as_general_walk(state, "//@version=5\nindicator(\"x\")\nplot(close * 2)\n", 100'000,
                                    "every bar plots twice its close as the general walk does");
}

// Two built-in calls in one plotted condition, the second on the right of
// and (which version 5 runs on every bar), as signal scripts write it.
// Before timing, every bar's plot is the general walk's.
void BM_PinePlotConditionOfTwoCalls(benchmark::State& state) {
    orv::bench::run_as_general_walk(state,
                                    "//@version=5\nindicator(\"x\")\n"
                                    "plot(close > ta.sma(close, 20) and ta.rsi(close, 14) > 50 ? 1 : 0)\n",
                                    100'000, "every bar plots the condition as the general walk does");
}

// A built-in call after a past close at an offset the user sets (which
// can fail, so the call's own failure must not be reported first). Before
// timing, every bar's plot is the general walk's.
void BM_PinePlotPastCloseAndCall(benchmark::State& state) {
    orv::bench::run_as_general_walk(state,
                                    "//@version=5\nindicator(\"x\")\nk = input.int(2, \"Offset\")\n"
                                    "plot(close[k] + ta.sma(close, 3))\n",
                                    100'000, "every bar plots the sum as the general walk does");
}

// A built-in call beside a user function's call in a plot. Before timing,
// every bar's plot is the general walk's.
void BM_PinePlotCallBesideUserFunction(benchmark::State& state) {
    orv::bench::run_as_general_walk(state,
                                    "//@version=5\nindicator(\"x\")\nf(x) => x * 2\n"
                                    "plot(ta.sma(close, 10) + f(close))\n",
                                    100'000, "every bar plots the sum as the general walk does");
}

// A script that only plots the close: what every bar costs before the script's own work.
void BM_PinePlotClose(benchmark::State& state) {
    run_known(state, "//@version=5\nindicator(\"x\")\nplot(close)\n", 100'000, plot_close, "every bar plots its close");
}
void BM_PineLoop50(benchmark::State& state) {
    run_known(state, kLoop, 100'000, loop_sum, "every bar's sum is the one worked out in C++");
}
void BM_PineStringAppend(benchmark::State& state) {
    run_known(state, kAppend, 100'000, appended_length, "the last bar plots three characters for every bar");
}
void BM_PineRollingArray(benchmark::State& state) {
    run_known(state, kRollingArray, 100'000, rolling_stats, "every bar's statistics are the ones worked out in C++");
}
void BM_PineCountMap(benchmark::State& state) {
    run_known(state, kCountMap, 100'000, distinct_keys, "every bar plots the count of distinct keys so far");
}
void BM_PineMatrix4(benchmark::State& state) {
    run_known(state, kMatrix, 100'000, determinant_and_inverse,
              "every bar's determinant and inverse are the ones worked out in C++");
}

// A run of the heavier scripts over 100,000 bars takes long enough that the command line's short minimum time
// gives one to three iterations: five repetitions of it, and their median.
void median_of_runs(benchmark::internal::Benchmark* b) { b->Repetitions(5)->ReportAggregatesOnly(true); }

}  // namespace

BENCHMARK(BM_SmaCrossHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinePlotClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinePlotCloseTimesTwo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaCross)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaCrossOverHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineTaSmaCrossOverHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineTaSmaCrossInPlotOverHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineTaSmaCrossOverFreshHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineTaSmaCrossNested)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineTaSmaCrossNamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinePlotConditionOfTwoCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinePlotCallBesideUserFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinePlotPastCloseAndCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineStrategyReadOuts)->Unit(benchmark::kMillisecond)->Arg(10'000)->Arg(100'000);
BENCHMARK(BM_PineLoop50)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineStringAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineRollingArray)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineCountMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineMatrix4)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
