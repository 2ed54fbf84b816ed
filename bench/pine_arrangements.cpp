// The same two averages arranged as scripts write them, each over 100,000
// bars beside the same calls named by variables: in a choice's branches,
// on the right of a version 6 and and or, inside another call's arguments
// within a choice, beside a user function's call and beside a var
// declaration's. Before timing, every bar's plots are the general walk's;
// where a call runs on some bars only (a branch, a short-cut), those of the
// same calls written by hand in an if that runs them on the same bars (the
// benchmarks' general walk is version 5's, whose and and or run both sides).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "bench/bench_check.hpp"
#include "bench/pine_script.hpp"

namespace {

using orv::bench::Plots;
using orv::bench::ScriptRun;

// The arranged script, timed once its plots on every bar are the general
// walk's or, where `written` isn't empty, those of the script that writes
// the same calls by hand so that they run on the same bars.
void run_arranged(benchmark::State& state, const std::string& source, const std::string& written) {
    constexpr std::size_t kBars = 100'000;
    ScriptRun script(state, source, kBars);
    ScriptRun want_run(state, written.empty() ? source : written, script.bars(), written.empty());
    if (!script.compiled() || !want_run.compiled()) return;
    Plots want;
    if (!want_run.run(false, &want)) return;
    const char* what = written.empty() ? "every bar plots as the general walk does"
                                       : "every bar plots as the calls written in an if do";
    if (!orv::bench::plots_are(state, script, want, 0, what)) return;
    for (auto _ : state) {
        if (!orv::bench::timed_run(script)) return;
        benchmark::DoNotOptimize(script.out());
    }
    orv::bench::report_per_bar(state, kBars);
}

constexpr const char* kHead5 = "//@version=5\nindicator(\"arranged\")\n";
constexpr const char* kHead6 = "//@version=6\nindicator(\"arranged\")\n";
constexpr const char* kNamed = "fast = ta.sma(close, 10)\nslow = ta.sma(close, 30)\n";
// A user function that is not one expression, which runs as a call.
constexpr const char* kHalf = "g(x) =>\n    y = x + 1\n    y * 0.5\n";

// The parts of a script one after the other. Appended rather than added:
// g++ 12 takes the inlined copies of a sum of a string and a text for
// writes out of bounds (-Warray-bounds).
template <class... Parts>
std::string joined(const Parts&... parts) {
    std::string s;
    (s.append(parts), ...);
    return s;
}
template <class... Parts>
std::string v5(const Parts&... body) {
    return joined(kHead5, body...);
}
template <class... Parts>
std::string v6(const Parts&... body) {
    return joined(kHead6, body...);
}

void BM_PineSmaInChoice(benchmark::State& state) {
    run_arranged(state, v5("plot(close > open ? ta.sma(close, 10) : ta.sma(close, 30))\n"),
                 v5("float v = na\nif close > open\n    v := ta.sma(close, 10)\nelse\n    v := ta.sma(close, 30)\n"
                    "plot(v)\n"));
}
void BM_PineSmaInChoiceNamed(benchmark::State& state) {
    run_arranged(state, v5(kNamed, "plot(close > open ? fast : slow)\n"), "");
}

void BM_PineSmaAfterAnd(benchmark::State& state) {
    run_arranged(state, v6("plot(close > open and ta.sma(close, 10) > ta.sma(close, 30) ? 1 : 0)\n"),
                 v6("bool up = false\nif close > open\n    up := ta.sma(close, 10) > ta.sma(close, 30)\n"
                    "plot(up ? 1 : 0)\n"));
}
void BM_PineSmaAfterAndNamed(benchmark::State& state) {
    run_arranged(state, v6(kNamed, "plot(close > open and fast > slow ? 1 : 0)\n"), "");
}

void BM_PineSmaAfterOr(benchmark::State& state) {
    run_arranged(state, v6("plot(close > open or ta.sma(close, 10) > ta.sma(close, 30) ? 1 : 0)\n"),
                 v6("bool up = true\nif not (close > open)\n    up := ta.sma(close, 10) > ta.sma(close, 30)\n"
                    "plot(up ? 1 : 0)\n"));
}
void BM_PineSmaAfterOrNamed(benchmark::State& state) {
    run_arranged(state, v6(kNamed, "plot(close > open or fast > slow ? 1 : 0)\n"), "");
}

// The crossing's averages nested in it, as the choice's condition, and the
// branches two more calls.
void BM_PineSmaCrossChoosing(benchmark::State& state) {
    run_arranged(state,
                 v5("plot(ta.crossover(ta.sma(close, 10), ta.sma(close, 30)) ? ta.sma(close, 5) : "
                    "ta.sma(close, 50))\n"),
                 v5("float v = na\nif ta.crossover(ta.sma(close, 10), ta.sma(close, 30))\n    v := ta.sma(close, 5)\n"
                    "else\n    v := ta.sma(close, 50)\nplot(v)\n"));
}
void BM_PineSmaCrossChoosingNamed(benchmark::State& state) {
    run_arranged(state,
                 v5(kNamed,
                    "up = ta.crossover(fast, slow)\nshort = ta.sma(close, 5)\nlong = ta.sma(close, 50)\n"
                    "plot(up ? short : long)\n"),
                 "");
}

// A var declaration's call runs on the first bar alone, beside one that
// runs on every bar: first the plots are the rule's own, each bar's window
// of 30 closes summed afresh (newest first, from -0.0) less the first
// bar's close, and then the general walk's.
Plots less_the_first_close(const std::vector<orv::series::Bar>& bars) {
    constexpr std::size_t kLength = 30;
    std::vector<double> row(bars.size(), std::nan(""));
    for (std::size_t i = kLength - 1; i < bars.size(); ++i) {
        double sum = -0.0;
        for (std::size_t k = 0; k < kLength; ++k) sum += bars[i - k].close;
        row[i] = sum / double(kLength) - bars[0].close;
    }
    return {row};
}
void run_beside_var(benchmark::State& state, const std::string& source) {
    ScriptRun rule(state, source, 100'000);
    if (!rule.compiled() || !orv::bench::plots_are(state, rule, less_the_first_close(rule.bars()), 0,
                                                   "every bar plots the average less the first bar's close"))
        return;
    run_arranged(state, source, "");
}
void BM_PineSmaBesideVar(benchmark::State& state) {
    run_beside_var(state, v5("var float first = ta.sma(close, 1)\nplot(ta.sma(close, 30) - first)\n"));
}
void BM_PineSmaBesideVarNamed(benchmark::State& state) {
    run_beside_var(state, v5("slow = ta.sma(close, 30)\nvar float first = ta.sma(close, 1)\nplot(slow - first)\n"));
}

void BM_PineSmaBesideCall(benchmark::State& state) {
    run_arranged(state, v5(kHalf, "plot(ta.sma(close, 10) + g(close) - ta.sma(close, 30))\n"), "");
}
void BM_PineSmaBesideCallNamed(benchmark::State& state) {
    run_arranged(state, v5(kHalf, kNamed, "plot(fast + g(close) - slow)\n"), "");
}

}  // namespace

BENCHMARK(BM_PineSmaInChoice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaInChoiceNamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaAfterAnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaAfterAndNamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaAfterOr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaAfterOrNamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaCrossChoosing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaCrossChoosingNamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaBesideVar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaBesideVarNamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaBesideCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PineSmaBesideCallNamed)->Unit(benchmark::kMillisecond);
