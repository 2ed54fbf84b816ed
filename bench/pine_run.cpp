// The Pine interpreter over 100,000 bars: an SMA-cross script with two plots
// (averages kept with running sums and history references, since ta.sma is a
// built-in of its own), a pivot scanner over 2,000 bars that loops over the
// last 100 bars on every bar, a script with a 50-pass loop on every bar, and one
// that appends to a text on every bar (grown in place, not copied), and the
// collections: a rolling window of 100 closes in an array with its statistics
// and a sort on every bar, a map of counts, and a 4×4 determinant and inverse.
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "pine/compile.hpp"
#include "pine/run.hpp"

#include "bench/bench_bars.hpp"

namespace {

using orv::series::Bar;

using orv::bench::random_walk;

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

void run_script(benchmark::State& state, const char* source, std::size_t bar_count = 100'000) {
    const auto bars = random_walk(bar_count);
    orv::pine::CompileEnv env;
    env.symbol.ticker_id = "TEST:DEMO";
    env.symbol.timezone = "UTC";
    auto compiled = orv::pine::compile_script(source, "bench", env);
    if (!compiled) {
        state.SkipWithError(orv::pine::pine_error_fmt(compiled.error()).c_str());
        return;
    }
    const auto& script = *compiled->script;
    orv::series::StepOutputs out;
    auto run = [&] {
        auto rt = orv::pine::pine_runtime_new(compiled->script, {});
        rt->time_limit_ms = 600'000;  // a loaded machine must slow the figure, not stop the run
        out.resize(script.plots.size(), script.fills.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            out.reset();
            const orv::series::BarCtx ctx{i, bars.size(), bars[i], 1, orv::core::TimeUnit::Minute, false, false,
                                          false};
            rt->step(ctx, out);
        }
        if (rt->error) state.SkipWithError(orv::pine::run_error_text(*rt->error).c_str());
        return !rt->error;
    };
    // Every bar ran and the last one plotted a value.
    if (!run() || !orv::bench::work_happened(state, !out.values.empty() && std::isfinite(out.values[0]),
                                             "the last bar plotted nothing"))
        return;
    for (auto _ : state) {
        if (!run()) return;
        benchmark::DoNotOptimize(out.values.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(bars.size()));
}

void BM_PineSmaCross(benchmark::State& state) { run_script(state, kSmaCross); }
void BM_PinePivotScanner2000(benchmark::State& state) { run_script(state, kPivotScanner, 2'000); }
void BM_PineLoop50(benchmark::State& state) { run_script(state, kLoop); }
void BM_PineStringAppend(benchmark::State& state) { run_script(state, kAppend); }
void BM_PineRollingArray(benchmark::State& state) { run_script(state, kRollingArray); }
void BM_PineCountMap(benchmark::State& state) { run_script(state, kCountMap); }
void BM_PineMatrix4(benchmark::State& state) { run_script(state, kMatrix); }

}  // namespace

BENCHMARK(BM_PineSmaCross)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinePivotScanner2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineLoop50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineStringAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineRollingArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineCountMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineMatrix4)->Unit(benchmark::kMillisecond);
