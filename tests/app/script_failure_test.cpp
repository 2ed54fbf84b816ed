// A script that fails is never read as a result. Every host that runs a
// script and reads what it gives treats the error that stopped it as a
// failure, told with the script's own words, and counts, ranks or applies
// nothing of the run:
// - the chart (the legend's error), its strategy tester and the report;
// - the screener's script column (Pine), with the run's "couldn't load" line;
// - the strategy lab: one run, the optimiser's runs (the status line, "Apply
//   best" only for a scored run), walk-forward, the portfolio's symbols and
//   Monte Carlo, which has no trades of a failed run to replay;
// - the alerts' studies, which the window and the background process share,
//   on the first build and on a later step, logged once;
// - the agents' tools (get_chart, strategy_report) and Monte Carlo, below.
// The table crosses the languages with the kinds of error (the process's
// memory, a loop or bar that never ends, the script's own error, a thrown or
// built-in error) on the first bar and on a later one, past the bars of a
// session's check run.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent/tool_result.hpp"
#include "app/app.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_state.hpp"
#include "app/screener/screen_run.hpp"
#include "app/screener/screen_worker.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/strategy/tester.hpp"
#include "base/diag.hpp"
#include "base/script_memory.hpp"
#include "core/workspace.hpp"
#include "engine/lab/batch_run.hpp"
#include "engine/lab/lab_evaluate.hpp"
#include "engine/lab/lab_job.hpp"
#include "engine/lab/walk_forward.hpp"
#include "pine/symbol_context.hpp"
#include "script/alert_studies.hpp"
#include "script/engine.hpp"
#include "script/python/child.hpp"
#include "script/python/runner.hpp"
#include "script/study_maker.hpp"
#include "tests/app/agent_tool_call.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/app/script_chart.hpp"
#include "tests/script/script_support.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using script::alert_plot_values;
using script::alert_script_calls;
using script::alert_study_error;
using script::AlertStudyEnv;
using script::inproc_study_maker;
using script::pine_study_maker;
using script::StudyMaker;

constexpr std::size_t kFailBars = 150;
constexpr int kFailLaterBar = 100;  // past the 60 bars of an in-process session's check run
constexpr std::int64_t kFailHour = 3'600'000;

struct FailLanguage {
    const char* name;
    const char* ext;
    int kind;  // 0 Pine; else as script_engine_maker takes it
    const char* text;
};

// {BAR} is the failing bar, {FAIL} the failing lines.
const FailLanguage kFailLanguages[] = {
    {"pine", "pine", 0,
     "//@version=6\nstrategy(\"Fails\")\nlen = input.int(5, \"Length\")\nvar keep = array.new_float()\n"
     "if bar_index == {BAR}\n{FAIL}\nif bar_index % 10 == 0\n    strategy.entry(\"L\", strategy.long)\n"
     "if bar_index % 10 == len\n    strategy.close(\"L\")\nalert(\"tick \" + str.tostring(bar_index))\n"
     "plot(close)\n"},
    {"luau", "luau", 2,
     "strategy('Fails')\nlocal len = input.int('Length', 5)\nlocal keep = {}\nfunction on_bar(bar)\n"
     "  if bar.index == {BAR} then\n{FAIL}\n  end\n"
     "  if bar.index % 10 == 0 then strategy.entry('L', strategy.long) end\n"
     "  if bar.index % 10 == len then strategy.close('L') end\n  alert('tick ' .. bar.index)\n"
     "  plot(bar.close)\nend\n"},
    {"javascript", "js", 3,
     "strategy('Fails')\nconst len = input.int('Length', 5)\nconst keep = []\nfunction onBar(bar) {\n"
     "  if (bar.index === {BAR}) {\n{FAIL}\n  }\n"
     "  if (bar.index % 10 === 0) strategy.entry('L', strategy.long)\n"
     "  if (bar.index % 10 === len) strategy.close('L')\n  alert('tick ' + bar.index)\n  plot(bar.close)\n}\n"},
    {"typescript", "ts", 4,
     "strategy('Fails')\nconst len: number = input.int('Length', 5)\nconst keep: number[] = []\n"
     "function onBar(bar: any): void {\n  if (bar.index === {BAR}) {\n{FAIL}\n  }\n"
     "  if (bar.index % 10 === 0) strategy.entry('L', strategy.long)\n"
     "  if (bar.index % 10 === len) strategy.close('L')\n  alert('tick ' + bar.index)\n  plot(bar.close)\n}\n"},
};

struct FailKind {
    const char* name;
    const char* pine;
    const char* luau;
    const char* js;  // JavaScript and TypeScript
    const char* ts;
    const char* words;  // what every language's words hold ("" for the engines' own)
    bool memory = false;
    // Ends on the engines' bar time: any bar may be the one, on a loaded machine.
    bool timed = false;
};

const FailKind kFailKinds[] = {
    {"the script's own error", "    runtime.error(\"The test run stops here.\")",
     "    error('The test run stops here.')", "    throw new Error('The test run stops here.')",
     "    throw new Error('The test run stops here.')", "The test run stops here."},
    {"a built-in's or a thrown error", "    x = keep.get(5)", "    local t = nil\n    local y = t.field",
     "    const t = null\n    t.field = 1", "    const t: any = null\n    t.field = 1", ""},
    {"a bar that never ends", "    s = 0.0\n    for i = 0 to 100000000\n        s += i", "    while true do end",
     "    while (true) {}", "    while (true) {}", "", false, true},
    {"the memory the process has left",
     "    s = str.repeat(\"x\", 1000000)\n    a = array.new_string()\n    for i = 0 to 60\n"
     "        a.push(s + str.tostring(i))",
     "    for i = 1, 10000000 do keep[i] = i end", "    for (let i = 0; i < 10000000; i++) keep.push(i)",
     "    for (let i = 0; i < 10000000; i++) keep.push(i)", "memory", true},
};

std::string fail_replace(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string fail_script(const FailLanguage& lang, const FailKind& kind, int bar) {
    const char* lines = lang.kind == 0 ? kind.pine : lang.kind == 2 ? kind.luau : lang.kind == 3 ? kind.js : kind.ts;
    return fail_replace(fail_replace(lang.text, "{BAR}", std::to_string(bar)), "{FAIL}", lines);
}

std::vector<series::Bar> fail_bars(std::size_t n) {
    std::vector<series::Bar> bars;
    double price = 100;
    for (std::size_t i = 0; i < n; ++i) {
        const double c = 100 + std::sin(double(i) * 0.13) * 4 + double(i % 5) * 0.2;
        bars.push_back({std::int64_t(1'700'000'000'000LL + std::int64_t(i) * kFailHour), price,
                        std::max(price, c) + 0.5, std::min(price, c) - 0.5, c, 1000});
        price = c;
    }
    return bars;
}

const core::Symbol kFailSymbol{"TEST:FAIL", "fail", core::AssetClass::Stock, "USD", 0.01, 0, "UTC"};

// Holds all but a little of the process's script memory, as many scripts
// running at once would.
struct FailMemoryHog {
    base::ScriptMemoryGrant grant;
    explicit FailMemoryHog(bool on) {
        if (!on) return;
        auto& account = base::script_memory_account();
        const std::uint64_t leave = 16ull << 20;
        const std::uint64_t free = account.capacity() - account.used();
        if (free > leave) {
            EXPECT_TRUE(grant.cover(free - leave, free - leave));
        }
    }
};

// The in-process engines' budgets for one row: a session's memory made
// short, and a bar's time short where the row ends on it, else long enough
// that no loaded machine reaches it, nor the whole run's. A bar's time is
// its thread's CPU time, of which an honest bar here spends well under a
// millisecond however loaded the machine, so a bar that never ends is ended
// at 20 ms (each host runs it again: a dozen runs a row); a row that fills
// the memory has ten times that to reach it first.
script::test::ShortBudgets fail_budgets(const FailLanguage& lang, const FailKind& kind) {
    const bool timed = kind.timed && lang.kind != 0;
    const std::uint64_t bar_ns = !timed ? 60'000'000'000ull : kind.memory ? 200'000'000ull : 20'000'000ull;
    return script::test::ShortBudgets(bar_ns, 60'000'000'000ull, 16u << 20, 60'000'000'000ull);
}

// A chart of the failing bars.
test::ScriptChart fail_chart() { return test::ScriptChart(kFailSymbol, fail_bars(kFailBars)); }

std::size_t fail_log_count(const fs::path& log, const std::string& line) {
    std::ifstream in(log);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
    return n;
}

// The screener's job over one symbol with the script column `name` holding `source`.
ScreenJob failing_column_job(const std::string& source, const std::string& name) {
    auto column = std::make_shared<PineColumn>();
    column->source = source;
    column->name = name;
    ScreenJob job;
    job.bars = fail_bars(kFailBars);
    job.symbol_id = kFailSymbol.id;
    job.timeframe = {1, core::TimeUnit::Hour};
    job.script.kind = ScreenScriptJob::Pine{column, {kFailSymbol.id, "stock", "UTC", "USD", "", 0.01, 0}, 0};
    return job;
}

// The screener's run over one symbol whose script column fails: its row and the status line.
void expect_screener_tells(const std::string& source, const std::string& words) {
    const ScreenJob job = failing_column_job(source, "fails.pine");
    const ScreenResult r = screen_job_result(job);
    EXPECT_EQ(r.error, std::optional<std::string>(words)) << "the screener's row";
    EXPECT_TRUE(r.values.empty()) << "a failed row shows no values";

    ScreenerState s;
    core::Symbol sym;
    sym.id = kFailSymbol.id;
    auto requests = screener_start(s, {sym});
    ASSERT_TRUE(requests && requests->size() == 1u);
    data::ev::History h;
    h.bars = fail_bars(kFailBars);
    h.symbol_id = sym.id;
    h.timeframe = requests->front().timeframe;
    h.request_id = requests->front().request_id;
    auto resolve = [&](const core::Symbol&) { return job.script; };
    auto taken = screener_take_reply(s, std::move(h), resolve, nullptr);
    ASSERT_TRUE(taken);
    screener_spawn(s, std::move(*taken));
    screener_settle(s);
    poll_screener_results(s);
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].error, std::optional<std::string>(words));
    EXPECT_EQ(s.status, "Done. 1 couldn't load (hover them to see why).");
}

// The lab's hosts: one run, the optimiser, walk-forward and the portfolio.
void expect_lab_tells(const FailLanguage& lang, const std::string& source, const std::string& words) {
    const base::json::Value none = base::json::Value::object();
    const std::string name = std::string("fails.") + lang.ext;
    const StudyMaker maker =
        lang.kind == 0 ? pine_study_maker(source, name, none, {}) : inproc_study_maker(source, name, none, lang.kind);
    auto made = (*maker)(kFailSymbol, none);
    if (!made) {
        // A session whose check run met the error fails to start, with the same words.
        EXPECT_EQ(made.error(), words) << "the lab's start";
        return;
    }
    ASSERT_FALSE(made->entry->inputs.empty());
    const auto bars = fail_bars(kFailBars);
    const series::Inputs inputs = series::default_inputs(made->entry->inputs);
    const core::Timeframe hour{1, core::TimeUnit::Hour};
    const auto once = engine::run_strategy_once(*made->entry, inputs, made->factory, bars, hour, "UTC", std::nullopt);
    EXPECT_EQ(once ? std::string("a broker") : once.error(), words) << "one lab run";

    auto ev = std::make_shared<engine::LabEvaluator>();
    ev->entry = made->entry;
    ev->factory = made->factory;
    ev->base_inputs = inputs;
    ev->timeframe = hour;
    ev->time_zone = "UTC";
    engine::OptimizeSetup setup;
    setup.params = {{engine::IntRange{5, 6, 1}, made->entry->inputs[0].key, "Length"}};
    ev->params = setup.params;
    engine::LabProgress progress;
    auto outcome = engine::optimizer_core(setup, bars, engine::report_evaluator(engine::lab_broker_run(ev)), progress);
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->results.size(), 2u);
    for (const auto& t : outcome->results) {
        EXPECT_TRUE(t.failed) << "a failed run is never a result";
        EXPECT_TRUE(std::isnan(t.score)) << "so it is never ranked or applied as the best";
        EXPECT_EQ(t.error, words);
    }
    const engine::LabDone done{engine::LabMode::Optimize, engine::OptimizeDone{setup, std::move(*outcome)}};
    EXPECT_EQ(engine::lab_status_text(done, 1.0, false), "2 runs in 1.0 s; 2 failed: " + words);

    engine::LabProgress wf_progress;
    auto wf = engine::walk_forward(setup, {110, 40, false}, bars, engine::lab_broker_run(ev), wf_progress);
    ASSERT_TRUE(wf);
    EXPECT_EQ(wf->failures.first, words) << "walk-forward";
    EXPECT_GE(wf->failures.count, 2u);
    for (const auto& w : wf->windows) EXPECT_FALSE(w.values) << "no window takes a failed run's inputs";

    engine::PortfolioContext ctx;
    ctx.maker = [&](const core::Symbol& sym,
                    const base::json::Value& extra) -> std::expected<engine::MadeStrategy, std::string> {
        auto m = (*maker)(sym, extra);
        if (!m) return std::unexpected(m.error());
        return engine::MadeStrategy{m->entry, m->factory};
    };
    ctx.timeframe = hour;
    ctx.base_inputs = inputs;
    ctx.overrides = none;
    std::vector<engine::PortfolioInput> symbols{{kFailSymbol, bars}};
    auto legs = engine::batch_script_run(std::move(symbols), ctx);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].bars ? std::string("bars") : legs[0].bars.error(), words) << "the portfolio's symbol";
    EXPECT_FALSE(legs[0].broker);
}

// A script alert whose study fails: on its build, or (`grow`) on a step after it.
void expect_alert_tells(const FailLanguage& lang, const std::string& source, const std::string& words, bool grow,
                        bool timed) {
    const std::string file = std::string("fails.") + lang.ext;
    test::TempDir dir;
    const test::LogPathScope log_here(dir / "log");
    core::Workspace ws = *core::load_workspace(dir.path());
    engine::AlertRuntime rt;
    rt.scripts_dir = dir / "scripts";
    fs::create_directories(rt.scripts_dir);
    std::ofstream(rt.scripts_dir / file) << source;
    engine::Alert a;
    a.symbol = kFailSymbol.id;
    a.tf = "1h";
    a.freq = engine::AlertFreq::EveryTime;
    a.condition = engine::condition::Script{1, "Fails", std::nullopt};
    a.study_spec = engine::StudySpec{std::string(lang.ext) + ":" + file, base::json::Value()};
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, ws, a));
    const engine::Alert& stored = rt.alerts[0].alert;
    engine::AlertSeries& s = rt.series[engine::alert_series_key(stored)];
    s.key = engine::alert_series_key(stored);
    s.symbol = kFailSymbol;
    s.timeframe = core::Timeframe{1, core::TimeUnit::Hour};
    const auto bars = fail_bars(kFailBars);
    s.bars.assign(bars.begin(), bars.begin() + (grow ? kFailLaterBar - 10 : std::ptrdiff_t(kFailBars)));
    s.revision = 1;
    s.generation = 1;
    const AlertStudyEnv env{.libraries = {}, .background = false, .wake = {}};
    const std::string logged = "alert " + std::to_string(stored.id) + ": " + words;
    const std::size_t logged_before = fail_log_count(dir / "log", logged);
    auto pass = [&](std::int64_t now) {
        auto values = [&](const engine::AlertEntry& e) { return alert_plot_values(rt, e.alert, env); };
        auto calls = [&](const engine::Alert& x) { return alert_script_calls(rt, x, env); };
        return engine::alert_pass(
            store_write_for_tests(), rt, ws, now, values, [](const engine::Alert&) { return 1.0; }, calls);
    };
    if (grow) {
        EXPECT_TRUE(pass(1'000).empty());
        if (!timed) {
            EXPECT_TRUE(alert_study_error(rt, stored.id).empty()) << "it runs until the failing bar comes";
        }
        s.bars.assign(bars.begin(), bars.end());
        ++s.revision;
    }
    EXPECT_TRUE(pass(2'000).empty()) << "a failed study fires nothing";
    EXPECT_TRUE(pass(3'000).empty());
    EXPECT_FALSE(alert_script_calls(rt, stored, env)) << "nor hands out its calls";
    EXPECT_EQ(alert_study_error(rt, stored.id), words) << "the alert's status line";
    EXPECT_EQ(fail_log_count(dir / "log", logged) - logged_before, 1u) << "logged once";
    EXPECT_EQ(stored.fired, 0u);
}

TEST(ScriptFailure, EveryHostTellsTheScriptsWordsAndCountsNoResult) {
    for (const FailLanguage& lang : kFailLanguages)
        for (const FailKind& kind : kFailKinds)
            for (const int bar : {0, kFailLaterBar}) {
                SCOPED_TRACE(std::string(lang.name) + ", " + kind.name + ", bar " + std::to_string(bar));
                const std::string source = fail_script(lang, kind, bar);
                const std::string file = std::string("fails.") + lang.ext;
                const FailMemoryHog hog(kind.memory && lang.kind == 0);
                const auto budgets = fail_budgets(lang, kind);

                // The chart: its words are the ones every host must tell.
                std::string words;
                {
                    // Its failed study goes before the next host runs, which then
                    // meets the same memory left.
                    auto f = fail_chart();
                    f.write(file, source);
                    const auto pos = start_chart_script(f.st, f.chart, f.scripts, file);
                    ASSERT_TRUE(pos);
                    ASSERT_TRUE(f.scripts[*pos].error) << "the chart shows the failure";
                    words = *f.scripts[*pos].error;
                    EXPECT_NE(words.find(kind.words), std::string::npos) << words;
                    if (lang.kind == 0 && kind.memory) {
                        EXPECT_TRUE(words.ends_with(pine::kSharedMemoryText)) << words;
                    }

                    // The tester and its report: no run of a failed strategy.
                    StrategyTesterState tester;
                    run_script_strategy(f.chart, tester, f.scripts, TesterContext{});
                    EXPECT_TRUE(tester.runs.empty()) << "the tester counts no failed run";
                    // A session its check run stopped never said it was a strategy.
                    const bool known = f.scripts[*pos].kind_text == "strategy";
                    EXPECT_TRUE(known || (lang.kind != 0 && bar == 0)) << f.scripts[*pos].kind_text;
                    EXPECT_EQ(failed_strategy_text(f.scripts),
                              known ? std::optional<std::string>(file + ": " + words) : std::nullopt);
                }

                expect_lab_tells(lang, source, words);
                if (lang.kind == 0) expect_screener_tells(source, words);
                // The first bar fails as the study is made; a later one as it steps.
                expect_alert_tells(lang, source, words, bar != 0, kind.timed);
            }
}

// The agents read a failed script's words where they read its values, and
// its strategy's report is that failure, never the bars before it.
TEST(ScriptFailure, TheAgentsToolsTellTheWordsAndNoValues) {
    const auto budgets = fail_budgets(kFailLanguages[0], kFailKinds[0]);
    testing_util::AppHarness harness;
    App& app = *harness.app;
    fs::create_directories(harness.dir / "scripts");
    set_chart_bars(app.active_slot.chart, fail_bars(kFailBars), true);
    const FailKind& kind = kFailKinds[0];
    for (const FailLanguage& lang : {kFailLanguages[0], kFailLanguages[1]})
        for (const int bar : {0, kFailLaterBar}) {
            const std::string file = "agent" + std::to_string(bar) + "." + lang.ext;
            SCOPED_TRACE(file);
            std::ofstream(harness.dir / "scripts" / file) << fail_script(lang, kind, bar);
            const auto added = testing_util::call_agent_tool(app, "add_script_to_chart", {{"file", file}});
            ASSERT_TRUE(testing_util::chart_scripts_settle(app));
            const auto& scripts = app.active_slot.scripts;
            const auto script = std::ranges::find_if(scripts, [&](const ChartScript& s) { return s.path == file; });
            ASSERT_NE(script, scripts.end());
            ASSERT_TRUE(script->error);
            const std::string words = *script->error;
            EXPECT_NE(words.find(kind.words), std::string::npos) << words;
            // The answer cannot wait for a run off the frame; when it tells a failure, it is this one.
            const std::string answer = testing_util::tool_answer_text(added);
            if (answer != file + " is on the chart.") {
                EXPECT_NE(answer.find(words), std::string::npos) << answer;
            }
            if (!script->compile_error) {
                EXPECT_EQ(answer.find("doesn't compile"), std::string::npos) << "a run that stopped compiled";
            }

            const auto chart = nlohmann::json::parse(
                testing_util::tool_answer_text(testing_util::call_agent_tool(app, "get_chart", {})));
            bool listed = false;
            for (const auto& study : chart["studies"])
                if (study["script_file"] == file) {
                    listed = true;
                    EXPECT_EQ(study["error"], words);
                    EXPECT_TRUE(study["latest_values"].is_null()) << study.dump();
                }
            if (!listed) {
                EXPECT_TRUE(script->compile_error) << "only a script that never started is off the list";
            }

            ChartSlot& slot = app.active_slot;
            run_script_strategy(slot.chart, slot.strategy_state, slot.scripts, TesterContext{});
            const auto report = testing_util::call_agent_tool(app, "strategy_report", {{"file", file}});
            if (script->kind_text == "strategy") EXPECT_EQ(report, agent::tool_error_result(file + ": " + words));
            else EXPECT_EQ(report.value("isError", false), true) << report.dump();

            // Monte Carlo replays the trades of the lab's strategy (the first on the
            // chart, all of which failed): a failed strategy has none, and says why.
            if (script->kind_text == "strategy") {
                read_lab_setup(store_write_for_tests(),
                               lab_context(app));  // as the tab does once, before the mode is chosen
                app.lab.mode = engine::LabMode::MonteCarlo;
                start_lab_run(store_write_for_tests(), lab_context(app));
                EXPECT_EQ(app.lab.mode, engine::LabMode::MonteCarlo);
                const auto strategy = lab_strategy_source(lab_context(app));
                ASSERT_TRUE(strategy);
                const auto lab_script =
                    std::ranges::find_if(scripts, [&](const ChartScript& s) { return s.path == strategy->path; });
                ASSERT_NE(lab_script, scripts.end());
                ASSERT_TRUE(lab_script->error);
                EXPECT_EQ(app.lab_state.status, strategy->path + ": " + *lab_script->error) << "Monte Carlo";
                EXPECT_FALSE(app.lab_state.job.has_value());
            }
        }
}

// Python runs on the chart alone, in a child process: each way its run can
// fail reaches the chart with the words, and the tester counts no run. The
// hosts that rerun scripts themselves refuse a Python script in words that
// say so (the lab, the screener's column, the alerts' own studies that the
// background process runs).
TEST(ScriptFailure, PythonOnTheChartTellsItsWordsAndTheOtherHostsRefuseIt) {
    if (!script::python::program_answers_version("python3")) GTEST_SKIP() << "no python3";
    // The runners are given python3's own interpreter, asked once: where
    // python3 is a version manager's shell script, each start through it
    // costs several shells, twice a runner.
    const char* named = std::getenv("ORVANTIS_PYTHON");
    const ::orv::test::EnvScope python_env("ORVANTIS_PYTHON",
                                           named ? std::string(named) : script::python::python_executable("python3"));
    const std::string head =
        "from orvantis import *\nstrategy('Fails')\nlength = input.int(5, 'Length')\n"
        "def compute(bars):\n    n = len(bars.close)\n"
        "    strategy.entry('L', strategy.long, when=[i % 10 == 0 for i in range(n)])\n"
        "    strategy.close('L', when=[i % 10 == length for i in range(n)])\n"
        "    if n > {BAR}:\n{FAIL}\n    plot(bars.close)\n";
    const struct {
        const char* name;
        const char* lines;
        std::string words;
        bool timed;  // ends on the run's reply limit
    } kinds[] = {
        {"the script's own error", "        raise RuntimeError('The test run stops here.')", "The test run stops here.",
         false},
        {"a built-in's error", "        t = None\n        t.field = 1", "NoneType", false},
        {"a run that never ends", "        while True:\n            pass", "took longer", true},
        {"the child's memory", "        keep = []\n        while True:\n            keep.append(bytearray(1_000_000))",
         std::string(script::python::kPythonMemoryText), false},
    };
    for (const auto& kind : kinds)
        for (const int bar : {0, kFailLaterBar}) {
            SCOPED_TRACE(std::string(kind.name) + ", past bar " + std::to_string(bar));
            const test::TempDir kit;  // the Python kit, kept past the chart's runner
            auto f = fail_chart();
            f.st.start_workers = true;
            f.st.python_dir = kit.path();
            f.st.python_times.job_wait = std::chrono::milliseconds(100);
            f.st.python_times.start_retry = std::chrono::milliseconds(100);
            f.st.python_times.describe_limit = test::kHangDeadline;
            f.st.python_times.reply_limit = kind.timed ? std::chrono::milliseconds(2000) : test::kHangDeadline;
            f.st.python_times.memory_limit = script::python::python_child_memory_limit(64ull << 20);
            f.write("fails.py", fail_replace(fail_replace(head, "{BAR}", std::to_string(bar)), "{FAIL}", kind.lines));
            const auto pos = start_chart_script(f.st, f.chart, f.scripts, "fails.py");
            ASSERT_TRUE(pos);
            ChartScript& script = f.scripts[*pos];
            const bool ended = test::wait_until(
                [&] {
                    update_chart_scripts(f.st, f.chart, f.scripts);
                    return script.error.has_value() || script.output_count > 0;
                },
                test::kHangDeadline, std::chrono::milliseconds(20));
            ASSERT_TRUE(ended) << "the chart never heard from the child";
            ASSERT_TRUE(script.error) << "the chart shows the failure";
            const std::string words = *script.error;
            EXPECT_NE(words.find(kind.words), std::string::npos) << words;
            EXPECT_EQ(script.output_count, 0u) << "no values of a failed run";
            StrategyTesterState tester;
            run_script_strategy(f.chart, tester, f.scripts, TesterContext{});
            EXPECT_TRUE(tester.runs.empty()) << "the tester counts no failed run";
            if (script.kind_text == "strategy") {
                EXPECT_EQ(failed_strategy_text(f.scripts), "fails.py: " + words);
            }
        }

    const std::string source = fail_replace(fail_replace(head, "{BAR}", "0"), "{FAIL}", "        pass");
    // The lab: the strategy is Python.
    {
        testing_util::AppHarness harness;
        App& app = *harness.app;
        ChartScript python;
        python.language = ScriptLang::Python;
        python.path = "fails.py";
        python.kind_text = "strategy";
        app.active_slot.scripts.push_back(std::move(python));
        const auto strategy = lab_strategy_source(lab_context(app));
        EXPECT_EQ(strategy ? std::string("a strategy") : strategy.error(), kLabPythonRefused);
        read_lab_setup(store_write_for_tests(), lab_context(app));
        for (const auto mode : {engine::LabMode::Optimize, engine::LabMode::WalkForward, engine::LabMode::Portfolio}) {
            app.lab.mode = mode;
            start_lab_run(store_write_for_tests(), lab_context(app));
            EXPECT_EQ(app.lab_state.status, kLabPythonRefused) << int(mode);
            EXPECT_FALSE(app.lab_state.job.has_value());
        }
    }
    // The screener's column: the file is not Pine.
    {
        const ScreenResult r = screen_job_result(failing_column_job(source, "fails.py"));
        EXPECT_EQ(r.error, std::optional<std::string>(fmt::format(kColumnNotPine, "fails.py")));
        EXPECT_TRUE(r.values.empty());
    }
    // The alerts: a Python study needs the window's chart to run it.
    const FailLanguage python{"python", "py", 0, ""};
    expect_alert_tells(python, source, std::string(script::kPythonAlertsNeedApp), false, false);
}

// Other-symbol requests refused past their cap are a warning the script
// runs on under: the tester, the lab and the report keep its results.
TEST(ScriptFailure, ARefusedRequestsWarningIsNoFailure) {
    const std::string warning = "request.security: requests past the cap were refused";
    struct Row {
        const char* what;
        std::optional<std::string> error, request_error;
        bool stopped;
    } rows[] = {
        {"no error", std::nullopt, std::nullopt, false},
        {"only the requests' warning", warning, warning, false},
        {"its own error", "Line 3: boom", std::nullopt, true},
        {"its own error beside the warning", "Line 3: boom", warning, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<ChartScript> scripts(1);
        ChartScript& s = scripts[0];
        s.path = "s.pine";
        s.kind_text = "strategy";
        s.error = r.error;
        s.request_error = r.request_error;
        EXPECT_EQ(script_stopped_error(s) != nullptr, r.stopped);
        EXPECT_EQ(failed_strategy_text(scripts).has_value(), r.stopped);
    }
}

}  // namespace
}  // namespace orv::app
