// Pine collections over 100,000 bars: a rolling window of 100 closes in an
// array with its statistics and a sort on every bar, a map of counts, and a
// 4×4 matrix determinant and inverse on every bar.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "pine/compile.hpp"
#include "pine/run.hpp"

#include "bench/bench_bars.hpp"

namespace {

// The push comes before the size test, so the window reaches 101 values for a moment and the shift
// drops the oldest; during the first 99 bars it is shorter than 100. The sort works on a copy
// because w has to stay in order of arrival for shift to remove the right value. After the sort,
// s.first() is the window's lowest close.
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

// A key covers a tenth of a price unit: a close of 101.27 counts under 1012. A key not met before
// gives na, which nz turns into 0, so its count starts at 1.
constexpr const char* kCountMap = R"(//@version=5
indicator("Count map")
var counts = map.new<int, int>()
k = int(close * 10)
counts.put(k, nz(counts.get(k)) + 1)
plot(counts.size(), "Keys")
)";

// The diagonal holds the current close and the other cells the close i + j bars back, at most 5,
// which makes the matrix symmetric. The na test keeps get from being called where there is no
// inverse.
constexpr const char* kMatrix = R"(//@version=5
indicator("Matrix")
m = matrix.new<float>(4, 4, 0)
for i = 0 to 3
    for j = 0 to 3
        m.set(i, j, i == j ? close : close[i + j])
inv = m.inv()
plot(m.det() + (na(inv) ? 0 : inv.get(0, 0)), "Det")
)";

void run_collections_script(benchmark::State& state, const char* source) {
    const auto bars = orv::bench::random_walk(100'000);
    orv::pine::CompileEnv env;
    env.symbol.ticker_id = "TEST:DEMO";
    env.symbol.timezone = "UTC";
    auto compiled = orv::pine::compile_script(source, "bench", env);
    if (!compiled) {
        state.SkipWithError(orv::pine::pine_error_fmt(compiled.error()).c_str());
        return;
    }
    const auto& program = *compiled->script;
    orv::series::StepOutputs out;
    // Sized once for the program's plots and fills; each bar then only resets it.
    out.resize(program.plots.size(), program.fills.size());
    for (auto _ : state) {
        // Every pass gets a new runtime, because the scripts' var arrays and maps live across
        // bars. With a kept one, the count map would begin the second pass already holding the
        // first pass's keys.
        auto rt = orv::pine::pine_runtime_new(compiled->script, {});
        for (std::size_t i = 0; i < bars.size(); ++i) {
            out.reset();
            rt->step({i, bars.size(), bars[i], 1, orv::core::TimeUnit::Minute, false, false, false}, out);
        }
        if (rt->error) state.SkipWithError(orv::pine::run_error_text(*rt->error).c_str());
        benchmark::DoNotOptimize(out.values.data());
    }
    // An item is one bar, so the reported rate is bars per second.
    state.SetItemsProcessed(state.iterations() * std::int64_t(bars.size()));
}

void BM_PineRollingArray(benchmark::State& state) { run_collections_script(state, kRollingArray); }
void BM_PineCountMap(benchmark::State& state) { run_collections_script(state, kCountMap); }
void BM_PineMatrix4(benchmark::State& state) { run_collections_script(state, kMatrix); }

}  // namespace

BENCHMARK(BM_PineRollingArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineCountMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineMatrix4)->Unit(benchmark::kMillisecond);
