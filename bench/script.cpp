// An SMA-cross strategy in each script language over 100,000 bars: the
// in-process engines bar by bar through the runner, Python as one run request
// to its child process. Counters give bars per second. Then one live bar and
// one live tick through each in-process engine, with a script that keeps
// globals, a table and a closure between bars.
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>

#include "bench/bench_bars.hpp"
#include "script/python/child.hpp"
#include "script/python/runner.hpp"
#include "script/runner.hpp"
#include "script/study.hpp"

using namespace orv;

namespace {

// The plot count check, the hand loop and the bars/s counters all use this one constant, so
// changing the length here keeps them in step.
constexpr std::size_t kBars = 100'000;

// The walk is built on the first call and kept until the program ends, so callers may hold the
// reference. Each benchmark makes that first call before its timed loop.
const std::vector<series::Bar>& bars() {
    static const auto b = bench::random_walk(kBars);
    return b;
}

// The lengths 10 and 30 and the plot order, fast then slow, are repeated in run_inproc's check
// against the hand's averages. Change them in both places, and in the other languages' sources
// too.
constexpr const char* kLuau = R"(strategy("SMA cross")
local fast_len = input.int("Fast", 10)
local slow_len = input.int("Slow", 30)
function on_bar(bar)
  local fast = ta.sma(bar.close, fast_len)
  local slow = ta.sma(bar.close, slow_len)
  plot(fast, "Fast")
  plot(slow, "Slow")
  if ta.crossover(fast, slow) then strategy.entry("L", strategy.long) end
  if ta.crossunder(fast, slow) then strategy.close("L") end
end
)";

constexpr const char* kJs = R"(strategy("SMA cross")
const fastLen = input.int("Fast", 10)
const slowLen = input.int("Slow", 30)
function onBar(bar) {
  const fast = ta.sma(bar.close, fastLen)
  const slow = ta.sma(bar.close, slowLen)
  plot(fast, "Fast")
  plot(slow, "Slow")
  if (ta.crossover(fast, slow)) strategy.entry("L", strategy.long)
  if (ta.crossunder(fast, slow)) strategy.close("L")
}
)";

constexpr const char* kTs = R"(strategy("SMA cross")
const fastLen: number = input.int("Fast", 10)
const slowLen: number = input.int("Slow", 30)
function onBar(bar: { close: number }): void {
  const fast: number = ta.sma(bar.close, fastLen)
  const slow: number = ta.sma(bar.close, slowLen)
  plot(fast, "Fast")
  plot(slow, "Slow")
  if (ta.crossover(fast, slow)) strategy.entry("L", strategy.long)
  if (ta.crossunder(fast, slow)) strategy.close("L")
}
)";

// Unlike the other three, this one works on whole columns: compute runs over all bars at once and
// passes its crossings as `when` conditions. Its input.int also takes the default before the
// title.
constexpr const char* kPython = R"(from orvantis import *
strategy("SMA cross")
fast_len = input.int(10, "Fast")
slow_len = input.int(30, "Slow")
def compute(bars):
    fast = ta.sma(bars.close, fast_len)
    slow = ta.sma(bars.close, slow_len)
    plot(fast, "Fast")
    plot(slow, "Slow")
    strategy.entry("L", strategy.long, when=ta.crossover(fast, slow))
    strategy.close("L", when=ta.crossunder(fast, slow))
)";

// The mean of the last `n` closes, worked out by hand; missing before the n-th bar.
double hand_sma(std::size_t bar, std::size_t n) {
    // With n = 10, bar 8 has nine closes and is missing, while bar 9 is the first with a value and
    // sums bars 0 to 9. This test also keeps the unsigned bar + 1 - n below from wrapping.
    if (bar + 1 < n) return std::nan("");
    double sum = 0;
    for (std::size_t k = bar + 1 - n; k <= bar; ++k) sum += bars()[k].close;
    return sum / double(n);
}

// Missing on the same bars as the hand's, and elsewhere within a part in 10^9 of it (a running sum
// drifts from the sum of the window by a few units in its last places).
bool near_hand(double got, double want) {
    // NaN compares false with everything, so the tolerance test alone would reject two values that
    // are both missing.
    if (std::isnan(got) || std::isnan(want)) return std::isnan(got) && std::isnan(want);
    // The tolerance is relative above 1 and absolute below it: a mean of 200 allows 2e-7, a mean
    // of 0.5 allows 1e-9.
    return std::abs(got - want) <= 1e-9 * std::max(1.0, std::abs(want));
}

void run_inproc(benchmark::State& state, int kind, const char* source) {
    {
        // This checked run is not timed, and the enclosing block frees its plots before the timed
        // loop starts.
        script::ScriptRun run = script::run_script(kind, source, "bench.script", bars());
        // A closed trade is asked for, so a script that enters and never exits does not pass. The
        // order of the tests matters: broker is checked for null before it is followed.
        if (!bench::work_happened(
                state, !run.error && run.plots.size() == kBars && run.broker && !run.broker->closed_trades.empty(),
                run.error ? run.error->text() : "the strategy plotted or traded nothing"))
            return;
        // Both plotted averages are the hand's on every bar.
        bool same = true;
        // The loop stops at the first bar that differs, and the size test guards the two indexes.
        // Summing 40 closes per bar is affordable here because it happens outside the timing.
        for (std::size_t i = 0; same && i < kBars; ++i)
            same = run.plots[i].size() >= 2 && near_hand(run.plots[i][0], hand_sma(i, 10)) &&
                   near_hand(run.plots[i][1], hand_sma(i, 30));
        if (!bench::work_happened(state, same, "the plotted averages are not the hand loop's on every bar")) return;
    }
    for (auto _ : state) {
        // Every iteration hands over the source text again and destroys its result at the end of
        // the body, so the time covers the whole call and the release of its plots, not the bars
        // alone.
        script::ScriptRun run = script::run_script(kind, source, "bench.script", bars());
        if (run.error) {
            state.SkipWithError(run.error->text().c_str());
            return;
        }
        benchmark::DoNotOptimize(run.plots.data());
    }
    // kIsRate divides the total by the elapsed time: 5 iterations make 500,000 bars, which over
    // 0.25 s would show as 2,000,000 bars/s.
    state.counters["bars/s"] =
        benchmark::Counter(double(kBars) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The number selects the engine and must match the language of the source beside it: 2 for Luau, 3
// for JavaScript, 4 for TypeScript. The live benchmarks below use the same numbers.
void BM_LuauSmaCross(benchmark::State& s) { run_inproc(s, 2, kLuau); }
void BM_JavaScriptSmaCross(benchmark::State& s) { run_inproc(s, 3, kJs); }
void BM_TypeScriptSmaCross(benchmark::State& s) { run_inproc(s, 4, kTs); }

void BM_PythonSmaCross(benchmark::State& state) {
    namespace fs = std::filesystem;
    using namespace script::python;
    // Tested before the directory and the thread exist, so this return has nothing to clean up.
    if (!program_answers_version("python3")) {
        state.SkipWithError("python3 is not installed");
        return;
    }
    // The process id keeps two benchmark runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("orv-bench-python-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the runner thread can read it.
    std::ofstream(dir / "sma.py") << kPython;
    auto [jtx, jrx] = base::make_channel<PythonJob>();
    auto [etx, erx] = base::make_channel<PythonEvent>();
    RunnerTimes times;
    times.job_wait = std::chrono::milliseconds(5);
    // The thread owns its ends of both channels but refers to dir and times on this stack, so it
    // must be joined before this function returns.
    std::thread runner([&, jrx = std::move(jrx), etx = std::move(etx)]() mutable {
        run_python(dir / "sma.py", dir / "python", jrx, etx, nullptr, times);
    });
    // The bars are copied once, before the timing; each job then shares the same read-only vector.
    auto shared = std::make_shared<const std::vector<series::Bar>>(bars());
    std::uint64_t seq = 0;
    bool failed = false;
    for (auto _ : state) {
        jtx.send(PythonJob{base::json::Value::object(), shared, ++seq});
        while (true) {
            std::optional<PythonEvent> e;
            // The 120 s limit applies to each event, not to the whole job: any event that arrives,
            // even one passed over below, starts it again.
            if (erx.recv_for(std::chrono::seconds(120), e) != base::RecvStatus::Value) {
                failed = true;
                break;
            }
            // Only the answer carrying this job's number ends the wait. A Computed event with
            // another number matches neither test, and the loop reads on.
            if (auto* c = std::get_if<python_event::Computed>(&*e); c && c->seq == seq) break;
            if (auto* f = std::get_if<python_event::Failed>(&*e)) {
                state.SkipWithError(f->text.c_str());
                failed = true;
                break;
            }
        }
        // The breaks above leave only the inner loop. This one leaves the timed loop without
        // returning, because the thread still has to be joined and the directory removed.
        if (failed) break;
    }
    { auto drop = std::move(jtx); }
    // The job sender is given up first, so the runner can learn that no more jobs will come. The
    // directory goes last, since the thread works in it until it ends.
    runner.join();
    fs::remove_all(dir);
    state.counters["bars/s"] =
        benchmark::Counter(double(kBars) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Each call changes all three kinds of state: count grows by one, closes drops its oldest entry
// past 50, and the closure moves its average, from 100 to 101 for a close of 105. Running a
// forming bar on the committed state would therefore count it more than once.
constexpr const char* kLiveLuau = R"(indicator("Live")
local closes = {}
local count = 0
local function smoother(k)
  local last = nil
  return function(x) last = last and last + k * (x - last) or x; return last end
end
local smooth = smoother(0.2)
function on_bar(bar)
  count = count + 1
  closes[#closes + 1] = bar.close
  if #closes > 50 then table.remove(closes, 1) end
  local sum = 0
  for i = 1, #closes do sum = sum + closes[i] end
  plot(sum / #closes)
  plot(smooth(bar.close))
  plot(ta.rsi(bar.close, 14))
  plot(count)
end
)";

// The same four plots as the Luau script. The closure tests for undefined rather than truth, so an
// average of 0 is not taken for a missing one.
constexpr const char* kLiveJs = R"(indicator("Live")
const closes = []
let count = 0
const smooth = ((k) => { let last; return (x) => (last = last === undefined ? x : last + k * (x - last)) })(0.2)
function onBar(bar) {
  count++
  closes.push(bar.close)
  if (closes.length > 50) closes.shift()
  let sum = 0
  for (const c of closes) sum += c
  plot(sum / closes.length)
  plot(smooth(bar.close))
  plot(ta.rsi(bar.close, 14))
  plot(count)
}
)";

constexpr const char* kLiveTs = R"(indicator("Live")
const closes: number[] = []
let count: number = 0
const smooth = ((k: number) => { let last: number | undefined; return (x: number): number => (last = last === undefined ? x : last + k * (x - last)) })(0.2)
function onBar(bar: any): void {
  count++
  closes.push(bar.close)
  if (closes.length > 50) closes.shift()
  let sum: number = 0
  for (const c of closes) sum += c
  plot(sum / closes.length)
  plot(smooth(bar.close))
  plot(ta.rsi(bar.close, 14))
  plot(count)
}
)";

// `committed` has stepped exactly the bars before `next`, and `next` is the index of the forming
// bar. session is declared before the study made from it, so it is destroyed after it.
struct LiveChart {
    script::ScriptSession session;
    std::unique_ptr<series::Study> committed;
    series::StepOutputs out;
    std::size_t next = 0;
    const std::vector<series::Bar>& all = bars();

    void step(series::Study& s, const series::Bar& bar, std::size_t i, bool forming) {
        // One buffer serves both the committed study and its copies, so after new_bar or
        // forming_tick it holds the forming bar's outputs.
        out.reset();
        s.step(series::BarCtx{i, all.size(), bar, 1, core::TimeUnit::Minute, false, forming, false}, out);
    }
    // The chart's work when a bar closes and the next one opens: the closed
    // bar on the committed study, the new one on a copy.
    void new_bar() {
        // With next at 5,000 this commits bar 5,000, moves next to 5,001 and draws that bar as
        // forming. Incrementing earlier would skip a bar; incrementing after the tick would draw
        // the closed bar again.
        step(*committed, all[next], next, false);
        ++next;
        forming_tick();
    }
    void forming_tick() {
        // The copy dies at the end of the tick, so the script's globals, table and closure in
        // `committed` stay as the last closed bar left them. Cloning and freeing are part of the
        // measured time.
        auto copy = committed->clone_box();
        series::Bar b = all[next];
        step(*copy, b, next, true);
    }
};

// Commits 5,000 bars untimed, so the 50-close window is full, then runs one forming tick so that
// callers can check `out`. On failure the benchmark is already marked as skipped, and callers need
// only return.
std::optional<LiveChart> live_chart(int kind, const char* source, benchmark::State& state) {
    auto s = script::inproc_session_start(script::script_engine_maker(kind), source, "live.script",
                                          {"B:X", "X", "x", "USD", "stock", "UTC", 0.01, 0});
    if (!s) {
        state.SkipWithError(s.error().text().c_str());
        return std::nullopt;
    }
    LiveChart c{*s, script::session_factory_call(*s, {}), {}, 0};
    // The outputs are sized from the plots the script declared, before the first step writes to
    // them.
    c.out.resize(s->declaration->plots.size(), 0);
    while (c.next < 5'000) c.step(*c.committed, c.all[c.next], c.next, false), ++c.next;
    c.forming_tick();
    return c;
}

// A bar closes and a new one opens.
void live_bar(benchmark::State& state, int kind, const char* source) {
    auto c = live_chart(kind, source, state);
    if (!c) return;
    if (!bench::work_happened(state, !c->out.values.empty() && std::isfinite(c->out.values[0]),
                              "the forming bar plotted nothing"))
        return;
    for (auto _ : state) c->new_bar();
    // The committed study is asked for an error once, after the loop, which keeps the check out of
    // the measured time.
    if (auto* box = dynamic_cast<script::InprocStudyBox*>(c->committed->as_any()); box && box->study.error)
        state.SkipWithError(box->study.error->text().c_str());
}

// One more tick of the same forming bar.
void live_tick(benchmark::State& state, int kind, const char* source) {
    auto c = live_chart(kind, source, state);
    if (!c) return;
    if (!bench::work_happened(state, !c->out.values.empty() && std::isfinite(c->out.values[0]),
                              "the forming bar plotted nothing"))
        return;
    // Nothing advances here: next stays at 5,000 and each iteration clones the same state, so the
    // iteration count has no upper bound from the bars.
    for (auto _ : state) c->forming_tick();
}

void BM_LuauLiveBar(benchmark::State& s) { live_bar(s, 2, kLiveLuau); }
void BM_JavaScriptLiveBar(benchmark::State& s) { live_bar(s, 3, kLiveJs); }
void BM_TypeScriptLiveBar(benchmark::State& s) { live_bar(s, 4, kLiveTs); }
void BM_LuauLiveTick(benchmark::State& s) { live_tick(s, 2, kLiveLuau); }
void BM_JavaScriptLiveTick(benchmark::State& s) { live_tick(s, 3, kLiveJs); }
void BM_TypeScriptLiveTick(benchmark::State& s) { live_tick(s, 4, kLiveTs); }

}  // namespace

// Each iteration uses up one bar and new_bar does not check the end. Starting at 5,000, 2,000
// iterations reach bar 7,000; more than 94,999 would run past the 100,000 bars.
BENCHMARK(BM_LuauLiveBar)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_JavaScriptLiveBar)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_TypeScriptLiveBar)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_LuauLiveTick)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_JavaScriptLiveTick)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_TypeScriptLiveTick)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_LuauSmaCross)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JavaScriptSmaCross)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TypeScriptSmaCross)->Unit(benchmark::kMillisecond)->Iterations(5);
// Wall time is used because the work is done in another thread and a child process, whose CPU time
// the benchmark's own thread does not show. The bars/s rate then follows wall time too.
BENCHMARK(BM_PythonSmaCross)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
