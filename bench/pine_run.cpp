// The Pine interpreter over 100,000 bars: a script that only plots the close,
// an SMA-cross script with two plots
// (averages kept with running sums and history references, since ta.sma is a
// built-in of its own) beside the same loop written in C++, a script with a
// 50-pass loop on every bar, and one that appends to a text on every bar
// (grown in place, not copied), and the collections: a rolling window of 100
// closes in an array with its statistics and a sort on every bar, a map of
// counts, and a 4x4 determinant and inverse. Then the loop-heavy scripts over
// 2,000 bars, each with its time per bar: a pivot scanner, a volume profile,
// a Hurst exponent and a percentile rank over arrays of the kind published
// scripts are, and the test scripts that loop.
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/pine_script.hpp"
#include "orv_test_paths.h"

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

// A scanner of the kind published scripts are: on every bar it loops over
// the last 100 bars through history references and arrays, keeps the pivots
// it finds, and moves a line and adds a label now and then.
constexpr const char* kPivotScanner = R"(//@version=5
indicator("Pivot scanner", overlay = true)
lookback = 100
var highs = array.new_float()
var lows = array.new_float()
highs.push(high)
lows.push(low)
if highs.size() > lookback
    highs.shift()
    lows.shift()
n = highs.size()
float top = na
float bottom = na
int topAt = na
count = 0
if n >= 5
    for i = 2 to n - 3
        h = highs.get(i)
        if h > highs.get(i - 1) and h > highs.get(i - 2) and h >= highs.get(i + 1) and h >= highs.get(i + 2)
            count += 1
            if na(top) or h > top
                top := h
                topAt := bar_index - (n - 1 - i)
        l = lows.get(i)
        if l < lows.get(i - 1) and l < lows.get(i - 2) and l <= lows.get(i + 1) and l <= lows.get(i + 2)
            bottom := na(bottom) ? l : math.min(bottom, l)
above = 0
if bar_index >= lookback
    for i = 0 to lookback - 1
        if close[i] > close
            above += 1
var line topLine = line.new(na, na, na, na, color = color.red)
if not na(topAt)
    line.set_xy1(topLine, topAt, top)
    line.set_xy2(topLine, bar_index, top)
if bar_index % 50 == 0 and not na(bottom)
    label.new(bar_index, bottom, str.tostring(count))
plot(top, "Top")
plot(bottom, "Bottom")
plot(above, "Above")
)";

// A volume profile as published scripts draw it: on every bar the last 100
// bars' volume is spread over 20 price rows kept in an array, and the row
// with the most volume is plotted.
constexpr const char* kVolumeProfile = R"(//@version=5
indicator("Volume profile", overlay = true)
lookback = 100
rows = 20
top = ta.highest(high, lookback)
bottom = ta.lowest(low, lookback)
step = (top - bottom) / rows
var profile = array.new_float(rows, 0.0)
for r = 0 to rows - 1
    profile.set(r, 0.0)
n = math.min(bar_index + 1, lookback)
for i = 0 to n - 1
    for r = 0 to rows - 1
        lo = bottom + step * r
        hi = lo + step
        if high[i] >= lo and low[i] <= hi
            profile.set(r, profile.get(r) + volume[i])
poc = 0
for r = 1 to rows - 1
    if profile.get(r) > profile.get(poc)
        poc := r
plot(bottom + step * (poc + 0.5), "POC")
)";

// A Hurst exponent as published scripts work it out: on every bar the last
// 128 returns, kept in an array, are cut into chunks of 8 to 128, each
// chunk's rescaled range is found with two loops over it, and the slope of
// their logarithms is fitted.
constexpr const char* kHurst = R"(//@version=5
indicator("Hurst exponent")
length = 128
var returns = array.new_float()
returns.push(bar_index > 0 ? math.log(close / close[1]) : 0.0)
if returns.size() > length
    returns.shift()
float hurst = na
if returns.size() == length
    xs = array.new_float()
    ys = array.new_float()
    size = 8
    while size <= length
        chunks = int(length / size)
        rsSum = 0.0
        for c = 0 to chunks - 1
            start = c * size
            mean = 0.0
            for i = start to start + size - 1
                mean += returns.get(i)
            mean /= size
            cum = 0.0
            hi = 0.0
            lo = 0.0
            sq = 0.0
            for i = start to start + size - 1
                d = returns.get(i) - mean
                cum += d
                hi := math.max(hi, cum)
                lo := math.min(lo, cum)
                sq += d * d
            sd = math.sqrt(sq / size)
            rsSum += sd > 0 ? (hi - lo) / sd : 0.0
        xs.push(math.log(size))
        ys.push(math.log(rsSum / chunks))
        size *= 2
    m = xs.size()
    sx = 0.0
    sy = 0.0
    sxx = 0.0
    sxy = 0.0
    for k = 0 to m - 1
        x = xs.get(k)
        y = ys.get(k)
        sx += x
        sy += y
        sxx += x * x
        sxy += x * y
    hurst := (m * sxy - sx * sy) / (m * sxx - sx * sx)
plot(hurst, "Hurst")
)";

// A percentile rank and deviation over the last 200 closes kept in an
// array: a loop by index and a for-in loop over the array on every bar.
constexpr const char* kArrayLoops = R"(//@version=5
indicator("Percentile rank and deviation")
length = 200
var values = array.new_float()
values.push(close)
if values.size() > length
    values.shift()
n = values.size()
below = 0
total = 0.0
for i = 0 to n - 1
    v = values.get(i)
    total += v
    if v < close
        below += 1
mean = total / n
spread = 0.0
for v in values
    spread += (v - mean) * (v - mean)
plot(100.0 * below / n, "Rank")
plot(math.sqrt(spread / n), "Deviation")
)";

void run_script(benchmark::State& state, const std::string& source, std::size_t bar_count = 100'000) {
    ScriptRun script(state, source, bar_count);
    if (!script.compiled()) return;
    // Every bar ran and some bar plotted a value.
    if (!script.run(true) || !orv::bench::work_happened(state, script.plotted(), "no bar plotted anything")) return;
    for (auto _ : state) {
        if (!script.run()) return;
        benchmark::DoNotOptimize(script.out());
    }
    report_per_bar(state, bar_count);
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

// The script and the loop timed in turn, so that a loaded machine slows both
// alike; "x hand loop" is how many times the loop's time the script takes.
void BM_PineSmaCrossOverHandLoop(benchmark::State& state) {
    ScriptRun script(state, kSmaCross, 100'000);
    if (!script.compiled()) return;
    std::vector<double> fast, slow;
    hand_sma_cross(script.bars(), fast, slow);
    if (!same_as_script(state, script, fast, slow)) return;
    using Clock = std::chrono::steady_clock;
    Clock::duration pine{}, hand{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!script.run()) return;
        const auto t1 = Clock::now();
        // The loop is short: ten passes keep the clock's own cost out of it.
        for (int k = 0; k < 10; ++k) {
            benchmark::DoNotOptimize(hand_sma_cross(script.bars(), fast, slow));
            benchmark::ClobberMemory();
        }
        hand += (Clock::now() - t1) / 10;
        pine += t1 - t0;
    }
    report_per_bar(state, script.bars().size());
    state.counters["x hand loop"] = double(pine.count()) / double(std::max<Clock::rep>(1, hand.count()));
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
    std::vector<double> hand_fast, hand_slow;
    using Clock = std::chrono::steady_clock;
    Clock::duration pine{}, hand{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!script.run()) return;
        const auto t1 = Clock::now();
        for (int k = 0; k < 10; ++k) {
            benchmark::DoNotOptimize(hand_sma_cross(script.bars(), hand_fast, hand_slow));
            benchmark::ClobberMemory();
        }
        hand += (Clock::now() - t1) / 10;
        pine += t1 - t0;
    }
    report_per_bar(state, script.bars().size());
    state.counters["x hand loop"] = double(pine.count()) / double(std::max<Clock::rep>(1, hand.count()));
}

// A script that only plots the close: what every bar costs before the script's own work.
void BM_PinePlotClose(benchmark::State& state) { run_script(state, "//@version=5\nindicator(\"x\")\nplot(close)\n"); }
void BM_PinePivotScanner2000(benchmark::State& state) { run_script(state, kPivotScanner, 2'000); }
void BM_PineVolumeProfile2000(benchmark::State& state) { run_script(state, kVolumeProfile, 2'000); }
void BM_PineHurst2000(benchmark::State& state) { run_script(state, kHurst, 2'000); }
void BM_PineArrayLoops2000(benchmark::State& state) { run_script(state, kArrayLoops, 2'000); }
void BM_PineLoop50(benchmark::State& state) { run_script(state, kLoop); }
void BM_PineStringAppend(benchmark::State& state) { run_script(state, kAppend); }
void BM_PineRollingArray(benchmark::State& state) { run_script(state, kRollingArray); }
void BM_PineCountMap(benchmark::State& state) { run_script(state, kCountMap); }
void BM_PineMatrix4(benchmark::State& state) { run_script(state, kMatrix); }

// A run of a loop-heavy script (over 2,000 bars, or the heavier ones over
// 100,000) takes long enough that the command line's short minimum time
// gives one to three iterations: five repetitions of it, and their median.
void median_of_runs(benchmark::internal::Benchmark* b) { b->Repetitions(5)->ReportAggregatesOnly(true); }

// The test scripts that loop on every bar, over 2,000 bars of their own.
constexpr const char* kLoopingTestScripts[] = {"pine/scripts/arrays_and_maps.pine", "pine/run/loops.pine",
                                               "pine/run/functions.pine"};

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

[[maybe_unused]] const bool kTestScriptsRegistered = [] {
    for (const char* rel : kLoopingTestScripts) {
        const auto path = std::filesystem::path(ORV_FIXTURES) / rel;
        benchmark::RegisterBenchmark(
            ("BM_PineTestScript2000/" + path.stem().string()).c_str(),
            [path](benchmark::State& state) {
                const std::string source = read_text(path);
                if (!orv::bench::work_happened(state, !source.empty(), "no script at " + path.string())) return;
                run_script(state, source, 2'000);
            })
            ->Unit(benchmark::kMillisecond)
            ->Apply(median_of_runs);
    }
    return true;
}();

}  // namespace

BENCHMARK(BM_SmaCrossHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinePlotClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaCross)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaCrossOverHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineTaSmaCrossOverHandLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinePivotScanner2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineVolumeProfile2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineHurst2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineArrayLoops2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineLoop50)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineStringAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineRollingArray)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineCountMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineMatrix4)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
