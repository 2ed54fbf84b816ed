// A Pine script compiled once and run over made-up bars as the host steps a
// study's history, for the Pine benchmarks: every bar's plotted values can
// be kept, to check them against a known answer before any timing.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_bars.hpp"
#include "bench/bench_check.hpp"
#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "tests/pine/general_walk.hpp"

namespace orv::bench {

class ScriptRun {
public:
    ScriptRun(benchmark::State& state, const std::string& source, std::size_t bar_count)
        : ScriptRun(state, source, random_walk(bar_count)) {}
    // `general`: the program as the general walk alone runs it, every form
    // chosen for a shape dropped (the values the interpreter's own forms
    // must give).
    ScriptRun(benchmark::State& state, const std::string& source, std::vector<series::Bar> bars, bool general = false)
        : state_(state), bars_(std::move(bars)) {
        pine::CompileEnv env;
        env.symbol.ticker_id = "TEST:DEMO";
        env.symbol.timezone = "UTC";
        // The general walk runs the calls where the script writes them.
        env.calls_in_place = general;
        auto compiled = pine::compile_script(source, "bench", env);
        if (!compiled) {
            state.SkipWithError(pine::pine_error_fmt(compiled.error()).c_str());
            return;
        }
        if (general) {
            auto& program = const_cast<pine::CompiledScript&>(*compiled->script);
            pine::test_walk::drop_own_forms(program.body, {});
            for (pine::UserFunction& fn : program.functions) pine::test_walk::drop_own_forms(fn.body, {});
        }
        program_ = compiled->script;
    }
    bool compiled() const { return program_ != nullptr; }
    const std::vector<series::Bar>& bars() const { return bars_; }
    // The last bar's plots.
    const series::StepOutputs& out() const { return out_; }
    // Whether any bar plotted a finite value (after run(true)).
    bool plotted() const { return plotted_; }

    // Runs every bar in a new runtime; false (and the benchmark skipped) on a
    // run error. With `trace`, every bar's plotted values, one row a plot.
    bool run(bool watch = false, std::vector<std::vector<double>>* trace = nullptr) {
        auto rt = pine::pine_runtime_new(program_, {});
        rt->time_limit_ms = 600'000;  // a loaded machine must slow the figure, not stop the run
        // As the host steps a study's history: the values aimed at their
        // series, which start out blank, in runs of the bars it shows a
        // state ahead at once; every step writes each plot's value.
        const std::size_t n = bars_.size();
        if (outputs_.values.size() != program_->plots.size()) {
            outputs_.values.assign(program_->plots.size(), std::vector<double>(n, std::nan("")));
            outputs_.plot_flags.resize(program_->plots.size());
            outputs_.plot_colors.resize(program_->plots.size());
            outputs_.fill_flags.resize(program_->fills.size());
            outputs_.fill_colors.resize(program_->fills.size());
            out_.resize(program_->plots.size(), program_->fills.size());
        }
        out_.values.aim(outputs_.values, 0);
        out_.reset();
        const series::BarRun bar_run{bars_.data(), nullptr, 0, 0, n, 1, core::TimeUnit::Minute, false};
        constexpr std::size_t kRunBars = 512;
        for (std::size_t i = 0; i < n && !rt->error;)
            rt->step_run(bar_run, i, std::min(n, i + kRunBars), out_, outputs_);
        if (trace) *trace = outputs_.values;
        if (watch)
            for (const auto& row : outputs_.values)
                for (double v : row) plotted_ = plotted_ || std::isfinite(v);
        if (rt->error) state_.SkipWithError(pine::run_error_text(*rt->error).c_str());
        const bool ok = !rt->error;
        last_ = std::move(rt);
        return ok;
    }
    // The runtime of the last run, as its last bar left it.
    const pine::PineRuntime* last_runtime() const { return last_.get(); }

private:
    benchmark::State& state_;
    std::vector<series::Bar> bars_;
    std::shared_ptr<const pine::CompiledScript> program_;
    series::StudyOutputs outputs_;
    series::StepOutputs out_;
    bool plotted_ = false;
    std::unique_ptr<pine::PineRuntime> last_;
};

// One timed run, out of line, so that a profile can count the timed runs
// alone: valgrind --tool=callgrind --toggle-collect='*timed_run*'.
[[gnu::noinline]] inline bool timed_run(ScriptRun& script) { return script.run(); }

// Bars per second, and the time per bar as a counter.
inline void report_per_bar(benchmark::State& state, std::size_t bar_count) {
    state.SetItemsProcessed(state.iterations() * std::int64_t(bar_count));
    state.counters["time/bar"] = benchmark::Counter(double(state.iterations()) * double(bar_count),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Equal bit for bit, missing on the same bars.
inline bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && a[i] != b[i])) return false;
    return true;
}

// Missing on the same bars, and elsewhere within `tolerance` of b, relative
// to b's size where that is above 1; the first bar where they differ more,
// or none (a.size()).
inline std::size_t first_apart(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) != std::isnan(b[i])) return i;
        if (!std::isnan(a[i]) && std::fabs(a[i] - b[i]) > tolerance * std::max(1.0, std::fabs(b[i]))) return i;
    }
    return a.size();
}

// Every bar's plots, one row a plot.
using Plots = std::vector<std::vector<double>>;

// The script's plots on every bar are `want`: bit for bit, or where
// `tolerance` isn't 0 within it (relative above 1); and some bar plotted a
// value. Otherwise the benchmark fails, saying `what` didn't hold.
inline bool plots_are(benchmark::State& state, ScriptRun& script, const Plots& want, double tolerance,
                      const std::string& what) {
    Plots got;
    if (!script.run(false, &got)) return false;
    bool same = got.size() == want.size(), any = false;
    for (std::size_t k = 0; same && k < got.size(); ++k) {
        same = tolerance == 0 ? same_values(got[k], want[k]) : first_apart(got[k], want[k], tolerance) == got[k].size();
        for (double v : want[k]) any = any || std::isfinite(v);
    }
    return work_happened(state, same && any, what);
}

// A script over `bar_count` bars, timed once its plots on every bar are the
// general walk's, bit for bit.
inline void run_as_general_walk(benchmark::State& state, const std::string& source, std::size_t bar_count,
                                const std::string& what) {
    ScriptRun script(state, source, bar_count);
    ScriptRun general(state, source, script.bars(), true);
    if (!script.compiled() || !general.compiled()) return;
    Plots want;
    if (!general.run(false, &want) || !plots_are(state, script, want, 0, what)) return;
    for (auto _ : state) {
        if (!timed_run(script)) return;
        benchmark::DoNotOptimize(script.out());
    }
    report_per_bar(state, bar_count);
}

// A script over `bar_count` bars, timed once its plots are the known answer
// `answer` gives for those bars, as plots_are checks them.
template <class Answer>
void run_known(benchmark::State& state, const std::string& source, std::size_t bar_count, Answer&& answer,
               const std::string& what, double tolerance = 0) {
    ScriptRun script(state, source, bar_count);
    if (!script.compiled() || !plots_are(state, script, answer(script.bars()), tolerance, what)) return;
    for (auto _ : state) {
        if (!timed_run(script)) return;
        benchmark::DoNotOptimize(script.out());
    }
    report_per_bar(state, bar_count);
}

}  // namespace orv::bench
