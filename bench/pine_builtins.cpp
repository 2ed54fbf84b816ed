// The ta.* built-ins and nz as scripts call them, each beside the same
// result written in the script's own code (running sums and averages kept
// in `var`s, as the SMA-cross script of pine_run.cpp keeps its sums), over
// 100,000 bars: on the close, on an expression, with a constant length and
// with a length from an input. The two scripts run in turn, so that a loaded
// machine slows both alike; "x own code" is how many times the own code's
// time the built-in's takes. Before any timing, every bar's plotted values
// of the two are the same: bit for bit where the math is the same, else
// within the row's tolerance, for the reason the row gives.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_check.hpp"
#include "bench/pine_script.hpp"

namespace {

using orv::bench::ScriptRun;

// How a row's call takes its operands: {src} is the series, {len} (and
// {fast}, {slow}, {sig}, {mult} for the calls with more) the lengths.
struct Form {
    const char* name;
    const char* src;
    bool input;  // the lengths from inputs, else literals
};
constexpr Form kForms[] = {
    {"close", "close", false},
    {"expr", "(high + low) / 2", false},
    {"input", "close", true},
};

struct Row {
    const char* name;
    const char* builtin;  // the script's body with the built-in
    const char* own;      // the same values in the script's own code
    // 0: bit for bit; else how far apart the two may be (relative above
    // 1), and why they differ at all.
    double tolerance = 0;
    const char* why = "";
    bool takes_src = true;  // false: a call on the bar's own fields (ta.atr)
    bool takes_len = true;  // false: a call with no length (crossings, nz)
};

// A running sum adds each value once and takes it off once, where the
// built-in sums its window afresh on every bar: the two round differently,
// and the running sum keeps the rounding of values long gone (over this
// walk, 3e-13 of the average apart at most, and 2e-9 for the weighted sum,
// whose weights are up to the length).
constexpr const char* kRunningSum = "a running sum rounds otherwise than the window's sum made afresh";
// Sums of the values and their squares lose digits to cancellation where
// the built-in sums the squared deviations from the mean afresh (over this
// walk, 4e-10 of the deviation apart at most).
constexpr const char* kSquares = "the variance from running sums of x and x * x cancels digits the built-in keeps";

const Row kRows[] = {
    {"sma", "v = ta.sma({src}, {len})\nplot(v)\n",
     R"(x = {src}
var float sum = 0.0
sum := sum + x - (bar_index >= {len} ? x[{len}] : 0.0)
v = bar_index >= {len} - 1 ? sum / {len} : na
plot(v)
)",
     1e-11, kRunningSum},
    {"ema", "v = ta.ema({src}, {len})\nplot(v)\n",
     R"(x = {src}
alpha = 2.0 / ({len} + 1)
var float e = na
if bar_index == {len} - 1
    s = 0.0
    for i = 0 to {len} - 1
        s += x[i]
    e := s / {len}
else if bar_index >= {len}
    e := e * (1 - alpha) + x * alpha
plot(e)
)"},
    {"rma", "v = ta.rma({src}, {len})\nplot(v)\n",
     R"(x = {src}
alpha = 1.0 / {len}
var float e = na
if bar_index == {len} - 1
    s = 0.0
    for i = 0 to {len} - 1
        s += x[i]
    e := s / {len}
else if bar_index >= {len}
    e := e * (1 - alpha) + x * alpha
plot(e)
)"},
    {"wma", "v = ta.wma({src}, {len})\nplot(v)\n",
     R"(x = {src}
var float total = 0.0
var float weighted = 0.0
weighted := weighted + {len} * x - total
total := total + x - (bar_index >= {len} ? x[{len}] : 0.0)
v = bar_index >= {len} - 1 ? weighted / (({len} + 1) * {len} / 2) : na
plot(v)
)",
     1e-7, kRunningSum},
    {"rsi", "v = ta.rsi({src}, {len})\nplot(v)\n",
     R"(x = {src}
ch = x - x[1]
gain = math.max(ch, 0.0)
loss = math.max(-ch, 0.0)
var float up = na
var float down = na
if bar_index == {len}
    su = 0.0
    sd = 0.0
    for i = 0 to {len} - 1
        su += gain[i]
        sd += loss[i]
    up := su / {len}
    down := sd / {len}
else if bar_index > {len}
    up := up * (1 - 1.0 / {len}) + gain * (1.0 / {len})
    down := down * (1 - 1.0 / {len}) + loss * (1.0 / {len})
v = na(up) ? na : down == 0 ? 100.0 : up == 0 ? 0.0 : 100.0 - 100.0 / (up / down + 1.0)
plot(v)
)"},
    {"stdev", "v = ta.stdev({src}, {len})\nplot(v)\n",
     R"(x = {src}
var float s1 = 0.0
var float s2 = 0.0
s1 := s1 + x - (bar_index >= {len} ? x[{len}] : 0.0)
s2 := s2 + x * x - (bar_index >= {len} ? x[{len}] * x[{len}] : 0.0)
mean = s1 / {len}
v = bar_index >= {len} - 1 ? math.sqrt(math.max(s2 / {len} - mean * mean, 0.0)) : na
plot(v)
)",
     1e-8, kSquares},
    {"atr", "v = ta.atr({len})\nplot(v)\n",
     R"(tr = na(close[1]) ? high - low : math.max(math.max(high - low, math.abs(high - close[1])), math.abs(low - close[1]))
var float atr = na
if bar_index == {len} - 1
    s = 0.0
    for i = 0 to {len} - 1
        s += tr[i]
    atr := s / {len}
else if bar_index >= {len}
    atr := atr * (1 - 1.0 / {len}) + tr * (1.0 / {len})
plot(atr)
)",
     0, "", false},
    {"highest", "v = ta.highest({src}, {len})\nplot(v)\n",
     R"(x = {src}
float v = na
if bar_index >= {len} - 1
    v := x
    for i = 1 to {len} - 1
        v := math.max(v, x[i])
plot(v)
)"},
    {"lowest", "v = ta.lowest({src}, {len})\nplot(v)\n",
     R"(x = {src}
float v = na
if bar_index >= {len} - 1
    v := x
    for i = 1 to {len} - 1
        v := math.min(v, x[i])
plot(v)
)"},
    {"change", "v = ta.change({src}, {len})\nplot(v)\n",
     R"(x = {src}
v = x - x[{len}]
plot(v)
)"},
    {"crossover", "c = ta.crossover({src}, open)\nplot(c ? 1 : 0)\n",
     R"(x = {src}
c = x > open and x[1] <= open[1]
plot(c ? 1 : 0)
)",
     0, "", true, false},
    {"crossunder", "c = ta.crossunder({src}, open)\nplot(c ? 1 : 0)\n",
     R"(x = {src}
c = x < open and x[1] >= open[1]
plot(c ? 1 : 0)
)",
     0, "", true, false},
    {"macd", "[m, s, h] = ta.macd({src}, {fast}, {slow}, {sig})\nplot(m)\nplot(s)\nplot(h)\n",
     R"(x = {src}
aF = 2.0 / ({fast} + 1)
aS = 2.0 / ({slow} + 1)
aG = 2.0 / ({sig} + 1)
var float ef = na
var float es = na
var float sg = na
if bar_index == {fast} - 1
    s = 0.0
    for i = 0 to {fast} - 1
        s += x[i]
    ef := s / {fast}
else if bar_index >= {fast}
    ef := ef * (1 - aF) + x * aF
if bar_index == {slow} - 1
    s = 0.0
    for i = 0 to {slow} - 1
        s += x[i]
    es := s / {slow}
else if bar_index >= {slow}
    es := es * (1 - aS) + x * aS
m = ef - es
if bar_index == {slow} + {sig} - 2
    s = 0.0
    for i = 0 to {sig} - 1
        s += m[i]
    sg := s / {sig}
else if bar_index > {slow} + {sig} - 2
    sg := sg * (1 - aG) + m * aG
plot(m)
plot(sg)
plot(m - sg)
)"},
    {"bb", "[b, u, l] = ta.bb({src}, {len}, {mult})\nplot(b)\nplot(u)\nplot(l)\n",
     R"(x = {src}
var float s1 = 0.0
var float s2 = 0.0
s1 := s1 + x - (bar_index >= {len} ? x[{len}] : 0.0)
s2 := s2 + x * x - (bar_index >= {len} ? x[{len}] * x[{len}] : 0.0)
b = bar_index >= {len} - 1 ? s1 / {len} : na
dev = {mult} * math.sqrt(math.max(s2 / {len} - b * b, 0.0))
plot(b)
plot(b + dev)
plot(b - dev)
)",
     1e-8, kSquares},
    {"nz", "x = {src}\nv = nz(x[1])\nplot(v)\n",
     R"(x = {src}
v = na(x[1]) ? 0.0 : x[1]
plot(v)
)",
     0, "", true, false},
};

// The lengths' declarations in the input form (every script declares them
// all: what isn't read costs both alike nothing a bar).
constexpr const char* kInputs = R"(len = input.int(14, "Length")
fastLen = input.int(12, "Fast")
slowLen = input.int(26, "Slow")
sigLen = input.int(9, "Signal")
mult = input.float(2.0, "Mult")
)";

std::string script_of(const char* body, const Form& form) {
    const std::string text =
        fmt::format(fmt::runtime(body), fmt::arg("src", form.src), fmt::arg("len", form.input ? "len" : "14"),
                    fmt::arg("fast", form.input ? "fastLen" : "12"), fmt::arg("slow", form.input ? "slowLen" : "26"),
                    fmt::arg("sig", form.input ? "sigLen" : "9"), fmt::arg("mult", form.input ? "mult" : "2.0"));
    return std::string("//@version=5\nindicator(\"row\")\n") + (form.input ? kInputs : "") + text;
}

// Every bar's plots of the two scripts agree as the row says.
bool same_plots(benchmark::State& state, ScriptRun& builtin, ScriptRun& own, const Row& row) {
    std::vector<std::vector<double>> a, b;
    if (!builtin.run(false, &a) || !own.run(false, &b)) return false;
    if (!orv::bench::work_happened(state, a.size() == b.size() && !a.empty(), "the two scripts plot alike"))
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const bool finite = std::any_of(a[k].begin(), a[k].end(), [](double v) { return std::isfinite(v); });
        if (!orv::bench::work_happened(state, finite, fmt::format("plot {} of the built-in has a value", k)))
            return false;
        if (row.tolerance == 0) {
            if (!orv::bench::work_happened(state, orv::bench::same_values(a[k], b[k]),
                                           fmt::format("plot {} is the own code's on every bar, bit for bit", k)))
                return false;
            continue;
        }
        const std::size_t at = orv::bench::first_apart(a[k], b[k], row.tolerance);
        if (!orv::bench::work_happened(
                state, at == a[k].size(),
                fmt::format("plot {} is within {} of the own code's ({}), bar {}: {} and {}", k, row.tolerance, row.why,
                            at, at < a[k].size() ? a[k][at] : 0.0, at < b[k].size() ? b[k][at] : 0.0)))
            return false;
    }
    return true;
}

void run_row(benchmark::State& state, const Row& row, const Form& form) {
    ScriptRun builtin(state, script_of(row.builtin, form), 100'000);
    ScriptRun own(state, script_of(row.own, form), 100'000);
    if (!builtin.compiled() || !own.compiled() || !same_plots(state, builtin, own, row)) return;
    using Clock = std::chrono::steady_clock;
    Clock::duration with_builtin{}, with_own{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!builtin.run()) return;
        const auto t1 = Clock::now();
        if (!own.run()) return;
        with_own += Clock::now() - t1;
        with_builtin += t1 - t0;
    }
    const double bars = double(state.iterations()) * double(builtin.bars().size());
    state.counters["ns/bar"] = std::chrono::duration<double, std::nano>(with_builtin).count() / bars;
    state.counters["own ns/bar"] = std::chrono::duration<double, std::nano>(with_own).count() / bars;
    state.counters["x own code"] = double(with_builtin.count()) / double(std::max<Clock::rep>(1, with_own.count()));
}

[[maybe_unused]] const bool kRowsRegistered = [] {
    for (const Row& row : kRows)
        for (const Form& form : kForms) {
            const bool expr = std::string_view(form.name) == "expr";
            if ((!row.takes_src && expr) || (!row.takes_len && form.input)) continue;
            benchmark::RegisterBenchmark(fmt::format("BM_PineBuiltin/{}/{}", row.name, form.name).c_str(),
                                         [&row, &form](benchmark::State& state) { run_row(state, row, form); })
                ->Unit(benchmark::kMillisecond);
        }
    return true;
}();

}  // namespace
