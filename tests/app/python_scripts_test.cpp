// Python scripts on a chart: the exchange with the worker (runs asked for,
// results applied as a study, a worker that is gone) and a real run of the
// user's Python against the built-in indicator.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/chart/mod/data_events.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "script/python/child.hpp"
#include "series/ta.hpp"
#include "tests/support/hang.hpp"

namespace orv::app {
namespace {

namespace fs = std::filesystem;
namespace python_ev = script::python::python_event;

constexpr std::int64_t kFarFutureMs = 4'000'000'000'000;

Chart python_chart(std::size_t n) {
    Chart c = new_chart(1, core::Symbol{"TEST:PY", "py", core::AssetClass::Stock, "USD", 0.01, 0, "UTC"}, 1,
                        core::TimeUnit::Hour);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = 100 + std::sin(double(i) * 0.2) * 3 + double(i % 3) * 0.25;
        c.bars.push_back({std::int64_t(1'700'000'000'000LL + std::int64_t(i) * 3'600'000), v, v + 1, v - 1, v, 10});
    }
    return c;
}

struct FakeWorker {
    base::Receiver<PythonRun> runs;
    std::optional<base::Sender<PythonEvent>> events;
};

FakeWorker attach(ChartScript& s) {
    auto [rtx, rrx] = base::make_channel<PythonRun>();
    auto [etx, erx] = base::make_channel<PythonEvent>();
    s.worker = ScriptWorker{std::move(rtx), std::move(erx)};
    return FakeWorker{std::move(rrx), std::move(etx)};
}

Meta meta_with_length() {
    Meta m;
    m.name = "P";
    m.kind = "indicator";
    InputDesc in;
    in.id = "length";
    in.title = "Length";
    in.type = "int";
    in.default_value = base::json::Value(std::int64_t(3));
    m.inputs.push_back(in);
    return m;
}

script::python::Output output_of(std::size_t n, double v) {
    script::python::Output o;
    script::python::PlotOut p;
    p.title = "p";
    p.values.assign(n, v);
    o.plots.push_back(p);
    return o;
}

TEST(PythonScripts, RunsFollowInputsAndResultsBecomeAStudy) {
    ChartScriptsState st;
    ScriptClock now{};
    st.now = [&] { return now; };
    Chart chart = python_chart(20);
    std::vector<ChartScript> scripts(1);
    scripts[0].path = "p.py";
    FakeWorker w = attach(scripts[0]);
    w.events->send(python_ev::Described{meta_with_length()});
    update_chart_scripts(st, chart, scripts);
    auto run = w.runs.try_recv();
    ASSERT_TRUE(run) << "a description asks for a run at once";
    EXPECT_EQ(run->seq, 1u);
    EXPECT_EQ(run->bars->size(), 20u);
    EXPECT_TRUE(scripts[0].busy);
    w.events->send(python_ev::Computed{meta_with_length(), output_of(20, 5.0), 1, 20});
    now += std::chrono::milliseconds(100);
    update_chart_scripts(st, chart, scripts);
    EXPECT_FALSE(scripts[0].busy);
    ASSERT_TRUE(scripts[0].study_id);
    StudyEntry* study = find_study(chart, *scripts[0].study_id);
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->instance.entry->id, "py:p.py");
    EXPECT_EQ(study->instance.outputs.values[0].back(), 5.0);
    EXPECT_EQ(scripts[0].output_count, 1u);
    // An input change sends a run at once, busy or not; an older result leaves busy set.
    series::set_study_input(study->instance.inputs, "length", std::int64_t(7));
    update_chart_scripts(st, chart, scripts);
    run = w.runs.try_recv();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->seq, 2u);
    EXPECT_EQ(run->inputs.find("length")->as_double(), 7);
    set_study_input(find_study(chart, *scripts[0].study_id)->instance.inputs, "length", std::int64_t(8));
    update_chart_scripts(st, chart, scripts);
    ASSERT_TRUE(w.runs.try_recv());
    w.events->send(python_ev::Computed{meta_with_length(), output_of(20, 6.0), 2, 20});
    update_chart_scripts(st, chart, scripts);
    EXPECT_TRUE(scripts[0].busy);
    EXPECT_EQ(find_study(chart, *scripts[0].study_id)->instance.outputs.values[0].back(), 6.0);
    // Logs keep the newest 8,000 bytes from a character start.
    // A cut inside a character moves to the next one.
    w.events->send(python_ev::Log{"\xC3\xA9" + std::string(7999, 'a')});
    update_chart_scripts(st, chart, scripts);
    EXPECT_TRUE(scripts[0].log == std::string(7999, 'a')) << scripts[0].log.size();
}

TEST(PythonScripts, AResultComputedBeforeAReplayStartIsNeitherShownNorKept) {
    struct Case {
        const char* name;
        bool layout;  // a layout replay, else one chart's replay
    } cases[] = {{"layout replay", true}, {"chart replay", false}};
    for (const Case& c : cases) {
        ChartScriptsState st;
        ScriptClock now{};
        st.now = [&] { return now; };
        Chart chart = python_chart(0);
        set_chart_bars(chart, python_chart(20).bars, false);
        std::vector<ChartScript> scripts(1);
        scripts[0].path = "p.py";
        FakeWorker w = attach(scripts[0]);
        w.events->send(python_ev::Described{meta_with_length()});
        update_chart_scripts(st, chart, scripts);
        ASSERT_TRUE(w.runs.try_recv()) << c.name;
        w.events->send(python_ev::Computed{meta_with_length(), output_of(20, 5.0), 1, 20});
        update_chart_scripts(st, chart, scripts);
        ASSERT_TRUE(scripts[0].study_id) << c.name;
        // An input change sends a second run on the whole history; the replay starts before it is answered.
        set_study_input(find_study(chart, *scripts[0].study_id)->instance.inputs, "length", std::int64_t(9));
        update_chart_scripts(st, chart, scripts);
        ASSERT_TRUE(w.runs.try_recv()) << c.name;
        if (c.layout) ASSERT_TRUE(closed_bars_for_replay(chart, chart.bars[9].time + 3'600'000, kFarFutureMs));
        else start_chart_replay_at(chart, 9);
        ASSERT_EQ(chart.bars.size(), 10u) << c.name;
        const auto& values = [&]() -> const std::vector<double>& {
            return find_study(chart, *scripts[0].study_id)->instance.outputs.values[0];
        };
        ASSERT_EQ(values().size(), 10u) << c.name;
        EXPECT_TRUE(std::isnan(values().back())) << c.name << ": the values from before the start are gone";
        w.events->send(python_ev::Computed{meta_with_length(), output_of(20, 7.0), 2, 20});
        now += std::chrono::milliseconds(100);
        update_chart_scripts(st, chart, scripts);
        EXPECT_FALSE(scripts[0].busy) << c.name;
        EXPECT_TRUE(std::isnan(values().back())) << c.name << ": the late result is not painted";
        EXPECT_EQ(scripts[0].output_count, 1u) << c.name;
        EXPECT_FALSE(scripts[0].last_output) << c.name << ": nor is the older result left to the tester";
        // The next run sees the replayed bars and its result is taken.
        now += std::chrono::milliseconds(500);
        update_chart_scripts(st, chart, scripts);
        auto run = w.runs.try_recv();
        ASSERT_TRUE(run) << c.name;
        EXPECT_EQ(run->bars->size(), 10u) << c.name;
        w.events->send(python_ev::Computed{meta_with_length(), output_of(10, 8.0), run->seq, 10});
        update_chart_scripts(st, chart, scripts);
        EXPECT_EQ(values().back(), 8.0) << c.name;
        EXPECT_EQ(scripts[0].output_count, 2u) << c.name;
        EXPECT_TRUE(scripts[0].runs_in_flight.empty()) << c.name;
    }
}

TEST(PythonScripts, AWorkerThatIsGoneShowsAnErrorInsteadOfStayingBusy) {
    ChartScriptsState st;
    Chart chart = python_chart(5);
    std::vector<ChartScript> scripts(1);
    scripts[0].path = "p.py";
    FakeWorker w = attach(scripts[0]);
    scripts[0].busy = true;
    w.events.reset();  // the worker's thread ended
    update_chart_scripts(st, chart, scripts);
    EXPECT_FALSE(scripts[0].busy);
    EXPECT_EQ(scripts[0].error, std::string(kWorkerGone));
    update_chart_scripts(st, chart, scripts);
    // No study yet: a placeholder holds the script's place, and the legend shows its error there.
    ASSERT_TRUE(scripts[0].study_id);
    EXPECT_EQ(chart.script_errors.size(), 1u);
    EXPECT_EQ(chart.script_errors[*scripts[0].study_id], std::string(kWorkerGone));
}

TEST(PythonScripts, TheSameIndicatorInPythonMatchesTheBuiltIn) {
    if (!script::python::program_answers_version("python3")) GTEST_SKIP() << "no python3";
    const fs::path dir = fs::temp_directory_path() / ("orv_py_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scripts");
    std::ofstream(dir / "scripts" / "sma.py") << "from orvantis import *\nindicator('S')\n"
                                                 "def compute(bars):\n    plot(ta.sma(bars.close, 14), 'S')\n";
    ChartScriptsState st;
    st.folder = dir / "scripts";
    st.python_dir = dir / "python";
    Chart chart = python_chart(500);
    std::vector<ChartScript> scripts;
    ASSERT_TRUE(start_chart_script(st, chart, scripts, "sma.py"));
    const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
    while (scripts[0].output_count == 0 && !scripts[0].error && std::chrono::steady_clock::now() < until) {
        update_chart_scripts(st, chart, scripts);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(scripts[0].error) << *scripts[0].error;
    ASSERT_EQ(scripts[0].output_count, 1u);
    auto sma = series::sma_new(14);
    const auto& got = find_study(chart, *scripts[0].study_id)->instance.outputs.values[0];
    for (std::size_t i = 0; i < chart.bars.size(); ++i) {
        const double want = series::sma_update(sma, chart.bars[i].close);
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(got[i])) << i;
        else EXPECT_NEAR(got[i], want, 1e-9 * std::abs(want)) << i;
    }
    scripts.clear();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv::app
