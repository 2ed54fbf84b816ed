// Five scripts (Pine, Luau, JavaScript, TypeScript, Python) on one chart of
// 100,000 bars: the full load of each from the scripts folder, and one live
// bar through the in-process ones (the chart's committed step plus the
// forming copy), as the chart computes it.
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "app/scripting/chart_scripts.hpp"
#include "bench/bench_bars.hpp"
#include "script/python/child.hpp"

using namespace orv;
using namespace orv::app;

namespace {

// Writes five small scripts to a temporary folder and runs them on one chart through the chart's
// own script functions. BM_FullLoad times start_chart_script for one script at a time, and for
// Python also the polling until its first output. BM_LiveBarInProcess loads the other four
// together, then appends bars one by one and times compute_study over the resulting studies. Both
// rely on Bench for the folder, the chart and the cleanup.
constexpr std::size_t kBars = 100'000;
namespace fs = std::filesystem;

struct Script {
    const char* file;
    const char* text;
};
// The order matters: BM_LiveBarInProcess loads indexes 0 to 3 as the in-process scripts, so Python
// has to stay last. Every script plots the same two values, an RSI over 14 bars and an average
// over 20, to keep the languages comparable.
const Script kScripts[] = {
    {"rsi.pine", "//@version=5\nindicator(\"R\")\nplot(ta.rsi(close, 14))\nplot(ta.sma(close, 20))\n"},
    {"rsi.luau",
     "indicator('R')\nfunction on_bar(bar)\n  plot(ta.rsi(bar.close, 14))\n  plot(ta.sma(bar.close, 20))\nend\n"},
    {"rsi.js",
     "indicator('R')\nfunction onBar(bar) {\n  plot(ta.rsi(bar.close, 14))\n  plot(ta.sma(bar.close, 20))\n}\n"},
    {"rsi.ts",
     "indicator('R')\nfunction onBar(bar: any): void {\n  plot(ta.rsi(bar.close, 14) as number)\n  "
     "plot(ta.sma(bar.close, 20))\n}\n"},
    {"rsi.py",
     "from orvantis import *\nindicator('R')\ndef compute(bars):\n    plot(ta.rsi(bars.close, 14))\n    "
     "plot(ta.sma(bars.close, 20))\n"},
};

struct Bench {
    // The process id keeps two runs at the same time apart. Within one process every Bench gets
    // the same path, so only one may live at a time.
    fs::path dir = fs::temp_directory_path() / ("orv_bench_cs_" + std::to_string(::getpid()));
    ChartScriptsState st;
    Chart chart;
    std::vector<ChartScript> scripts;

    Bench() {
        fs::create_directories(dir / "scripts");
        // Each stream is a temporary that closes at the end of its statement, so the text is on
        // disk before any load reads it.
        for (const auto& s : kScripts) std::ofstream(dir / "scripts" / s.file) << s.text;
        st.folder = dir / "scripts";
        st.python_dir = dir / "python";
        st.libraries.background = false;
        chart = new_chart(1, core::Symbol{"BENCH:X", "x", core::AssetClass::Stock, "USD", 0.01, 0, "UTC"}, 1,
                          core::TimeUnit::Minute);
        chart.bars = bench::random_walk(kBars);
    }
    ~Bench() {
        // Members are destroyed only after this body ends, so without the clear the scripts would
        // still be alive while their folder is removed.
        scripts.clear();
        fs::remove_all(dir);
    }
    bool load(const Script& s) {
        auto pos = start_chart_script(st, chart, scripts, s.file);
        if (!pos) return false;
        ChartScript& rec = scripts[*pos];
        // The other languages are settled when start_chart_script returns; a Python script still
        // needs update_chart_scripts to be called until output or an error arrives.
        if (rec.language != ScriptLang::Python) return !rec.error;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Ends on output, on an error or after 120 seconds. The 2 ms sleep is part of the measured
        // time, so a Python load is only resolved to about that step.
        while (rec.output_count == 0 && !rec.error && std::chrono::steady_clock::now() < until) {
            update_chart_scripts(st, chart, scripts);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return rec.output_count > 0;
    }
};

void BM_FullLoad(benchmark::State& state) {
    const Script& s = kScripts[state.range(0)];
    if (std::string_view(s.file).ends_with(".py") && !script::python::program_answers_version("python3")) {
        state.SkipWithError("no python3");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Bench b;
        state.ResumeTiming();
        if (!b.load(s)) state.SkipWithError("the script did not load");
        state.PauseTiming();
        b.scripts.clear();
        state.ResumeTiming();
    }
    state.SetLabel(s.file);
}
// The range includes both ends and gives one run per entry of kScripts; a sixth script needs the
// upper bound raised.
BENCHMARK(BM_FullLoad)->DenseRange(0, 4)->Iterations(5)->Unit(benchmark::kMillisecond);

// One new bar: each in-process study steps the bar that became committed and
// the new forming bar on its copy.
void BM_LiveBarInProcess(benchmark::State& state) {
    Bench b;
    for (int i = 0; i < 4; ++i)
        if (!b.load(kScripts[i])) {
            state.SkipWithError("a script did not load");
            return;
        }
    // A script can load without error and still not be a study; the timed loop walks only studies
    // and would then measure less work.
    if (!bench::work_happened(state, b.chart.studies.size() == 4,
                              "the in-process scripts are not studies of the chart"))
        return;
    // Reading starts at index 100,000, just after the loaded history; 2,000 iterations end at
    // 101,999, well inside the 300,000 bars.
    auto all = bench::random_walk(kBars + 200'000);
    std::size_t n = kBars;
    for (auto _ : state) {
        state.PauseTiming();
        if (n >= all.size()) n = kBars;  // never reached at these iteration counts
        // Appended with the clock stopped, so a reallocation of the bars is not charged to the
        // studies.
        b.chart.bars.push_back(all[n++]);
        state.ResumeTiming();
        // The time reported for an iteration covers all four studies together, not one.
        for (auto& s : b.chart.studies)
            series::compute_study(s.instance, b.chart.bars.data(), b.chart.bars.size(), nullptr, 0, 1,
                                  core::TimeUnit::Minute);
    }
    state.counters["studies"] = double(b.chart.studies.size());
}
BENCHMARK(BM_LiveBarInProcess)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
