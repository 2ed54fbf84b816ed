// A Hurst exponent by rescaled range over a 100-bar window, as the slowest
// loop-heavy published scripts work it out: on every bar, for each chunk
// size from 10 to 100, the last 100 log returns are cut into chunks of that
// size; each chunk is read from the series' history at a computed offset
// into a new float array, its mean taken with array.get, its cumulative
// deviations set into another new array whose range array.max and
// array.min give, and its deviation summed with math.pow; then the slope of
// log size against log mean rescaled range is fitted. Over 2,000
// bars, with the time per bar; before timing, every bar's value is the one
// the same computation in C++ makes, bit for bit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_check.hpp"
#include "bench/pine_script.hpp"

namespace {

using orv::bench::ScriptRun;

constexpr const char* kHurstRescaledRange = R"pine(//@version=5
indicator("Hurst exponent (rescaled range)")
length = 100
r = math.log(close / close[1])
float hurst = na
if bar_index >= length
    xs = array.new_float()
    ys = array.new_float()
    for size = 10 to length
        chunks = int(length / size)
        rsSum = 0.0
        for c = 0 to chunks - 1
            start = c * size
            seg = array.new_float(size)
            for j = 0 to size - 1
                array.set(seg, j, r[start + j])
            mean = 0.0
            for j = 0 to size - 1
                mean += array.get(seg, j)
            mean /= size
            cum = array.new_float(size)
            run = 0.0
            sq = 0.0
            for j = 0 to size - 1
                d = array.get(seg, j) - mean
                run += d
                sq += math.pow(d, 2)
                array.set(cum, j, run)
            range = array.max(cum) - array.min(cum)
            sd = math.sqrt(sq / size)
            rsSum += sd > 0 ? range / sd : 0.0
        array.push(xs, math.log(size))
        array.push(ys, math.log(rsSum / chunks))
    m = array.size(xs)
    sx = 0.0
    sy = 0.0
    sxx = 0.0
    sxy = 0.0
    for i = 0 to m - 1
        x = array.get(xs, i)
        y = array.get(ys, i)
        sx += x
        sy += y
        sxx += x * x
        sxy += x * y
    hurst := (m * sxy - sx * sy) / (m * sxx - sx * sx)
plot(hurst, "Hurst")
)pine";

// The script's values worked out in C++, each operation as the script
// writes it, in its order: the known answer its plot must give.
std::vector<double> hurst_rescaled_range(const std::vector<orv::series::Bar>& bars) {
    constexpr int length = 100;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> r(bars.size(), nan), out(bars.size(), nan);
    for (std::size_t t = 1; t < bars.size(); ++t) r[t] = std::log(bars[t].close / bars[t - 1].close);
    std::vector<double> seg, cum;
    for (std::size_t t = length; t < bars.size(); ++t) {
        constexpr int kSizes = length - 10 + 1;
        double xs[kSizes], ys[kSizes];
        for (int size = 10; size <= length; ++size) {
            const int k = size - 10;
            const int chunks = int(double(length) / double(size));
            double rs_sum = 0.0;
            for (int c = 0; c < chunks; ++c) {
                const int start = c * size;
                seg.assign(std::size_t(size), nan);
                for (int j = 0; j < size; ++j) seg[std::size_t(j)] = r[t - std::size_t(start + j)];
                double mean = 0.0;
                for (int j = 0; j < size; ++j) mean += seg[std::size_t(j)];
                mean /= double(size);
                cum.assign(std::size_t(size), nan);
                double run = 0.0, sq = 0.0;
                for (int j = 0; j < size; ++j) {
                    const double d = seg[std::size_t(j)] - mean;
                    run += d;
                    sq += std::pow(d, 2.0);
                    cum[std::size_t(j)] = run;
                }
                const double range =
                    *std::max_element(cum.begin(), cum.end()) - *std::min_element(cum.begin(), cum.end());
                const double sd = std::sqrt(sq / double(size));
                rs_sum += sd > 0 ? range / sd : 0.0;
            }
            xs[k] = std::log(double(size));
            ys[k] = std::log(rs_sum / double(chunks));
        }
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        for (int i = 0; i < kSizes; ++i) {
            sx += xs[i];
            sy += ys[i];
            sxx += xs[i] * xs[i];
            sxy += xs[i] * ys[i];
        }
        out[t] = (double(kSizes) * sxy - sx * sy) / (double(kSizes) * sxx - sx * sx);
    }
    return out;
}

void BM_PineHurstRescaledRange2000(benchmark::State& state) {
    ScriptRun script(state, kHurstRescaledRange, 2'000);
    if (!script.compiled()) return;
    std::vector<std::vector<double>> plotted;
    if (!script.run(false, &plotted)) return;
    const std::vector<double> want = hurst_rescaled_range(script.bars());
    const bool finite = std::any_of(want.begin(), want.end(), [](double v) { return std::isfinite(v); });
    if (!orv::bench::work_happened(state, finite && plotted.size() == 1 && orv::bench::same_values(plotted[0], want),
                                   "every bar's exponent is the one worked out in C++"))
        return;
    for (auto _ : state) {
        if (!script.run()) return;
        benchmark::DoNotOptimize(script.out());
    }
    orv::bench::report_per_bar(state, script.bars().size());
}

}  // namespace

BENCHMARK(BM_PineHurstRescaledRange2000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
