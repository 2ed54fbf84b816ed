// An SMA-cross strategy in each script language over 100,000 bars: the
// in-process engines bar by bar through the runner, Python as one run request
// to its child process. Counters give bars per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "bench/bench_bars.hpp"
#include "script/python/child.hpp"
#include "script/python/runner.hpp"
#include "script/runner.hpp"

using namespace orv;

namespace {

constexpr std::size_t kBars = 100'000;

const std::vector<series::Bar>& bars() {
    static const auto b = bench::random_walk(kBars);
    return b;
}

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

void run_inproc(benchmark::State& state, int kind, const char* source) {
    for (auto _ : state) {
        script::ScriptRun run = script::run_script(kind, source, "bench.script", bars());
        if (run.error) {
            state.SkipWithError(run.error->text().c_str());
            return;
        }
        benchmark::DoNotOptimize(run.plots.data());
    }
    state.counters["bars/s"] = benchmark::Counter(double(kBars) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LuauSmaCross(benchmark::State& s) { run_inproc(s, 2, kLuau); }
void BM_JavaScriptSmaCross(benchmark::State& s) { run_inproc(s, 3, kJs); }
void BM_TypeScriptSmaCross(benchmark::State& s) { run_inproc(s, 4, kTs); }

void BM_PythonSmaCross(benchmark::State& state) {
    namespace fs = std::filesystem;
    using namespace script::python;
    if (!program_answers_version("python3")) {
        state.SkipWithError("python3 is not installed");
        return;
    }
    const fs::path dir = fs::temp_directory_path() / ("orv-bench-python-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "sma.py") << kPython;
    auto [jtx, jrx] = base::make_channel<PythonJob>();
    auto [etx, erx] = base::make_channel<PythonEvent>();
    RunnerTimes times;
    times.job_wait = std::chrono::milliseconds(5);
    std::thread runner([&, jrx = std::move(jrx), etx = std::move(etx)]() mutable {
        run_python(dir / "sma.py", dir / "python", jrx, etx, nullptr, times);
    });
    auto shared = std::make_shared<const std::vector<series::Bar>>(bars());
    std::uint64_t seq = 0;
    bool failed = false;
    for (auto _ : state) {
        jtx.send(PythonJob{base::json::Value::object(), shared, ++seq});
        while (true) {
            std::optional<PythonEvent> e;
            if (erx.recv_for(std::chrono::seconds(120), e) != base::RecvStatus::Value) {
                failed = true;
                break;
            }
            if (auto* c = std::get_if<python_event::Computed>(&*e); c && c->seq == seq) break;
            if (auto* f = std::get_if<python_event::Failed>(&*e)) {
                state.SkipWithError(f->text.c_str());
                failed = true;
                break;
            }
        }
        if (failed) break;
    }
    { auto drop = std::move(jtx); }
    runner.join();
    fs::remove_all(dir);
    state.counters["bars/s"] = benchmark::Counter(double(kBars) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_LuauSmaCross)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JavaScriptSmaCross)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypeScriptSmaCross)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PythonSmaCross)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
