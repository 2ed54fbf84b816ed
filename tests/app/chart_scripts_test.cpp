// Scripts on a chart: loading from the scripts folder, the driver's file
// checks on a manual clock, errors kept for the legend, held Python scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "app/chart/mod/studies.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "core/scripts_tree.hpp"
#include "engine/strategy_study.hpp"
#include "script/engine.hpp"
#include "series/builtins/catalog.hpp"
#include "series/ta.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/pipe_deadline.hpp"

namespace orv::app {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scripts folder, chart and clock. The fixture must stay where it was
// built: st.now captures this, so a copy or a moved object would go on reading the first one's
// clock, and the destructor of either would delete the folder they share.
struct ScriptsFixture {
    fs::path dir;
    ChartScriptsState st;
    Chart chart;
    std::vector<ChartScript> scripts;
    // Starts at zero and moves only when a test adds to it, so the file checks depend on no real
    // waiting.
    ScriptClock clock{};

    // Builds a chart of the given number of hourly bars. Tests that need only a few outputs pass a
    // small count, and the default of 500 gives the moving averages several crossings.
    explicit ScriptsFixture(std::size_t bars = 500) {
        // The process id keeps parallel test runs apart, and the counter keeps apart fixtures of
        // one process, since one test holds two at once.
        dir = fs::temp_directory_path() / ("orv_cs_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        // A process id can come round again, so a folder left by an earlier run is cleared before
        // use.
        fs::remove_all(dir);
        fs::create_directories(dir);
        st.folder = dir;
        // With the background off, a test that calls poll can start a script that needs the
        // library right after it.
        st.libraries.background = false;
        st.start_workers = false;
        st.now = [this] { return clock; };
        chart = new_chart(1, core::Symbol{"TEST:ABC", "abc", core::AssetClass::Stock, "USD", 0.01, 0, "UTC"}, 1,
                          core::TimeUnit::Hour);
        double price = 100;
        for (std::size_t i = 0; i < bars; ++i) {
            // The sine takes about 48 bars for one swing (2 * pi / 0.13), so 500 bars hold about
            // ten, and the i % 5 term adds small steps on top. Bar 0 closes at 100, bar 1 at about
            // 100.72.
            const double c = 100 + std::sin(double(i) * 0.13) * 4 + double(i % 5) * 0.2;
            // Each bar opens at the close before it, and high and low lie 0.5 beyond the body. Bar
            // 1 opens at 100 and closes near 100.72, which gives a high near 101.22 and a low of
            // 99.5. The times step by 3'600'000 ms to agree with the chart's one-hour timeframe.
            chart.bars.push_back({std::int64_t(1'700'000'000'000LL + std::int64_t(i) * 3'600'000), price,
                                  std::max(price, c) + 0.5, std::min(price, c) - 0.5, c, 1000});
            price = c;
        }
    }
    ~ScriptsFixture() { fs::remove_all(dir); }
    static int& counter() {
        static int n = 0;
        return n;
    }
    // Replaces the whole file and creates any folders in its path. Binary mode keeps the bytes
    // equal to the text, which the digest test relies on, and the temporary stream closes at the
    // end of the statement, so the file is complete when the call returns.
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary | std::ios::trunc) << text;
    }
    // Null when the script has no study id. Tests look the study up anew after an update rather
    // than keep the pointer, because a load or reload may put another study in its place.
    const StudyEntry* study(const ChartScript& s) { return s.study_id ? find_study(chart, *s.study_id) : nullptr; }
};

// The four sources below describe the same 14-bar average of the close, so their outputs can be
// compared value by value.
const char* kPineSma = "//@version=5\nindicator(\"S\")\nplot(ta.sma(close, 14), \"S\")\n";
const char* kLuauSma = "indicator('S')\nfunction on_bar(bar)\n  plot(ta.sma(bar.close, 14), 'S')\nend\n";
const char* kJsSma = "indicator('S')\nfunction onBar(bar) {\n  plot(ta.sma(bar.close, 14), 'S')\n}\n";
// The type annotations and the cast are not valid JavaScript, so this source runs only if the
// types are dealt with first.
const char* kTsSma =
    "indicator('S')\nfunction onBar(bar: any): void {\n  plot(ta.sma(bar.close, 14) as number, 'S')\n}\n";

TEST(ChartScripts, OneIndicatorInEveryLanguageMatchesTheBuiltIn) {
    ScriptsFixture f;
    // The expected values come from the same streaming average that native code uses, fed one
    // close at a time.
    auto sma = series::sma_new(14);
    std::vector<double> want;
    for (const auto& b : f.chart.bars) want.push_back(series::sma_update(sma, b.close));
    const std::pair<const char*, const char*> files[] = {
        {"sma.pine", kPineSma}, {"sma.luau", kLuauSma}, {"sma.js", kJsSma}, {"sma.ts", kTsSma}};
    for (const auto& [name, src] : files) f.write(name, src);
    // The scripts pile up on one chart, so each later one also has to work beside the studies
    // already there. The position returned is used as the index into f.scripts.
    for (const auto& [name, src] : files) {
        SCOPED_TRACE(name);
        auto pos = start_chart_script(f.st, f.chart, f.scripts, name);
        ASSERT_TRUE(pos);
        const ChartScript& s = f.scripts[*pos];
        // The text after << is evaluated only when the assertion fails, so the empty optional is
        // not read on success. The same pattern recurs throughout the tests.
        ASSERT_FALSE(s.error) << *s.error;
        const StudyEntry* st = f.study(s);
        ASSERT_NE(st, nullptr);
        // A script study's id is the language id, a colon and the path in the scripts folder, for
        // example js:sma.js. Saved studies are found again by this form.
        EXPECT_EQ(st->instance.entry->id, std::string(core::script_language_id(s.language)) + ":" + name);
        ASSERT_EQ(st->instance.outputs.values.size(), 1u);
        const auto& got = st->instance.outputs.values[0];
        ASSERT_EQ(got.size(), want.size());
        // Equality is exact, without a tolerance. NaN is unequal even to itself, so a gap on both
        // sides needs its own clause.
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i])))
                << i << ": " << got[i] << " vs " << want[i];
    }
}

TEST(ChartScripts, PineAndHostStrategiesPlaceTheSameOrders) {
    ScriptsFixture f;
    f.write("x.pine",
            "//@version=5\nstrategy(\"X\", initial_capital=10000)\nf = ta.sma(close, 5)\ns = ta.sma(close, 12)\n"
            "if ta.crossover(f, s)\n    strategy.entry(\"L\", strategy.long)\nif ta.crossunder(f, s)\n"
            "    strategy.close(\"L\")\n");
    f.write("x.luau",
            "strategy('X', {initial_capital = 10000})\nfunction on_bar(bar)\n  local a = ta.sma(bar.close, 5)\n"
            "  local b = ta.sma(bar.close, 12)\n  if ta.crossover(a, b) then strategy.entry('L', strategy.long) end\n"
            "  if ta.crossunder(a, b) then strategy.close('L') end\nend\n");
    // One list for each language, holding the entry and exit bar of each closed trade. Prices and
    // sizes are not compared.
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> trades;
    for (const char* name : {"x.pine", "x.luau"}) {
        SCOPED_TRACE(name);
        auto pos = start_chart_script(f.st, f.chart, f.scripts, name);
        ASSERT_TRUE(pos);
        ASSERT_FALSE(f.scripts[*pos].error) << *f.scripts[*pos].error;
        EXPECT_EQ(f.scripts[*pos].kind_text, "strategy");
        const StudyEntry* st = f.study(f.scripts[*pos]);
        ASSERT_NE(st, nullptr);
        const engine::Broker* broker = engine::study_broker(st->instance.state.get());
        ASSERT_NE(broker, nullptr);
        // The reference is used only within this pass, before the next emplace_back can move the
        // lists.
        auto& t = trades.emplace_back();
        for (const auto& c : broker->closed_trades) t.emplace_back(c.entry_bar_index, c.exit_bar_index);
    }
    // Without a minimum number of trades, two strategies that never traded would compare equal and
    // the test would prove nothing.
    ASSERT_GT(trades[0].size(), 2u);
    EXPECT_EQ(trades[0], trades[1]);
}

TEST(ChartScripts, FileChangesArePickedUpOnTheManualClock) {
    ScriptsFixture f(50);
    f.write("a.luau", "indicator('A')\nfunction on_bar(bar)\n  plot(1)\nend\n");
    auto pos = start_chart_script(f.st, f.chart, f.scripts, "a.luau");
    ASSERT_TRUE(pos);
    // Reads the newest bar of the first plot, and finds the study again at each call because a
    // reload may replace its contents.
    auto value = [&] { return f.study(f.scripts[0])->instance.outputs.values[0].back(); };
    EXPECT_EQ(value(), 1);
    const auto id = f.scripts[0].study_id;
    f.write("a.luau", "indicator('A')\nfunction on_bar(bar)\n  plot(2)\nend\n");
    // Both versions have the same length, so the size cannot reveal the change. Pushing the time
    // five seconds ahead makes it differ even where the file system keeps coarse times.
    fs::last_write_time(f.dir / "a.luau", fs::last_write_time(f.dir / "a.luau") + std::chrono::seconds(5));
    struct Step {
        // Added to the clock, not an absolute time: the three steps put it at 500, 1000 and 1001
        // ms after the load.
        std::chrono::milliseconds advance;
        double want;
    };
    // Exactly one second after the load is not yet a check; just past it is.
    const Step steps[] = {
        {std::chrono::milliseconds(500), 1}, {std::chrono::milliseconds(500), 1}, {std::chrono::milliseconds(1), 2}};
    for (const auto& s : steps) {
        f.clock += s.advance;
        update_chart_scripts(f.st, f.chart, f.scripts);
        EXPECT_EQ(value(), s.want);
    }
    EXPECT_EQ(f.scripts[0].study_id, id) << "the study keeps its place";
    // A compile error keeps the running study and shows the error with its line.
    f.write("a.luau", "indicator('A')\nfunction on_bar(bar)\n  plot(\nend\n");
    // Writing the file set its time back to the present, so ten seconds ahead lands beyond the
    // five-second push given to the version before.
    fs::last_write_time(f.dir / "a.luau", fs::last_write_time(f.dir / "a.luau") + std::chrono::seconds(10));
    // More than the one-second interval has to pass, or the update would not look at the file.
    f.clock += std::chrono::seconds(2);
    update_chart_scripts(f.st, f.chart, f.scripts);
    ASSERT_TRUE(f.scripts[0].error);
    EXPECT_TRUE(f.scripts[0].error->starts_with("Line ")) << *f.scripts[0].error;
    EXPECT_EQ(value(), 2);
    // The chart's own copy of the error is read after one more update. The clock has not moved, so
    // this step needs no further file check.
    update_chart_scripts(f.st, f.chart, f.scripts);
    EXPECT_EQ(f.chart.script_errors.at(*id), *f.scripts[0].error);
}

TEST(ChartScripts, AScriptThatNeverCompiledGetsAPlaceholder) {
    struct Case {
        const char* file;
        // Null means that no file is written, which tests the failure to read.
        const char* text;
        // Only the start of the message is compared, since the rest may come from the compiler or
        // from the operating system.
        const char* error;
        // The placeholder is named by the script's path without its extension, folder included:
        // bad/mine.pine becomes bad/mine.
        const char* name;
    };
    const Case cases[] = {
        {"bad/mine.pine", "//@version=5\nindicator(\"x\")\nplot(close +)\n", "Line 3:", "bad/mine"},
        {"lib.pine", "//@version=5\nlibrary(\"L\")\nexport f(x) => x\n",
         "This is a library: import it from another script.", "lib"},
        {"e.js", "function onBar(bar) {}\n", "Line 1: Start the script with indicator(\"Name\") or strategy(\"Name\").",
         "e"},
        {"gone.luau", nullptr, "Couldn't read gone.luau: ", "gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ScriptsFixture f(10);
        if (c.text) f.write(c.file, c.text);
        auto pos = start_chart_script(f.st, f.chart, f.scripts, c.file);
        // A script that fails still gets a position and a study id, which gives its error a place
        // to be shown. Only a refused path yields no position.
        ASSERT_TRUE(pos);
        const ChartScript& s = f.scripts[*pos];
        ASSERT_TRUE(s.error);
        EXPECT_TRUE(s.error->starts_with(c.error)) << *s.error;
        const StudyEntry* st = f.study(s);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->instance.entry->name, c.name);
        EXPECT_TRUE(st->instance.entry->plots.empty());
        update_chart_scripts(f.st, f.chart, f.scripts);
        EXPECT_EQ(f.chart.script_errors.at(*s.study_id), *s.error);
    }
}

TEST(ChartScripts, AScriptThatIsAFolderAPipeOrTooLargeIsAnErrorWithoutWaiting) {
    struct Case {
        const char* file;
        char kind;  // 'd' folder, 'p' named pipe, 'b' a file over the bound
        const char* error;
    };
    const Case cases[] = {
        {"dir.pine", 'd', "Couldn't read dir.pine: it is a folder"},
        {"pipe.js", 'p', "Couldn't read pipe.js: it is not a regular file"},
        {"big.luau", 'b', "Couldn't read big.luau: it is larger than 8388608 bytes"},
        // Python scripts are read for their digest before their worker starts.
        {"dir.py", 'd', "Couldn't read dir.py: it is a folder"},
        {"pipe.py", 'p', "Couldn't read pipe.py: it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ScriptsFixture f(10);
        if (c.kind == 'd') fs::create_directories(f.dir / c.file);
        if (c.kind == 'p') {
            // Opening a named pipe for reading normally blocks until something opens it for
            // writing. Nothing does here, so a plain open would hang the load.
            ASSERT_EQ(::mkfifo((f.dir / c.file).c_str(), 0600), 0);
        }
        // One byte past the bound, 8388609 spaces, is the smallest size that must be refused.
        if (c.kind == 'b') f.write(c.file, std::string(core::kScriptFileMaxBytes + 1, ' '));
        // Declared outside the lambda because the load runs inside the helper, which reports only
        // whether the call came back.
        std::optional<std::size_t> pos;
        ASSERT_TRUE(test::returns_without_writer(f.dir / c.file,
                                                 [&] { pos = start_chart_script(f.st, f.chart, f.scripts, c.file); }));
        ASSERT_TRUE(pos);
        const ChartScript& s = f.scripts[*pos];
        EXPECT_EQ(s.error, std::optional<std::string>(c.error));
        EXPECT_FALSE(s.worker);
    }
}

// In the program a Luau or JavaScript script starts on its own thread: the
// load leaves a placeholder and a later frame puts the study in its place,
// or shows the start's error. A top level that never ends holds no frame,
// and the study steps over the bars off the frame too.
TEST(ChartScripts, LuauAndJavaScriptStartOffTheFrame) {
    // The budgets apply to the engine as a whole and not to this fixture, so the old values are
    // kept and put back at the end for the tests that follow.
    const script::EngineBudgets saved = script::engine_budgets();
    script::set_engine_budgets({saved.bar_ns, 1'000'000'000, saved.memory});
    struct Case {
        const char* path;
        const char* src;
        const char* error;  // a part of the error; none when the script runs
    };
    const Case cases[] = {
        {"a.luau", "indicator('A')\nfunction on_bar(bar)\n  plot(1)\nend\n", nullptr},
        {"b.js", "indicator('B')\nfunction onBar(bar) {\n  plot(2)\n}\n", nullptr},
        {"c.luau", "while true do end\nfunction on_bar(bar) end\n", "took too long"},
        {"d.js", "for (;;) {}\nfunction onBar(bar) {}\n", "took too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptsFixture f(50);
        f.st.start_off_thread = true;
        f.write(c.path, c.src);
        auto pos = start_chart_script(f.st, f.chart, f.scripts, c.path);
        ASSERT_TRUE(pos);
        ASSERT_TRUE(f.scripts[*pos].study_id) << "the placeholder holds the script's place";
        // Real time, not the fixture's clock, because the work runs on real threads. The limit
        // turns a start that never ends into a failure instead of a hung test.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The start, then the study's steps over the bars, each on a thread of its own.
        auto running = [&] {
            const StudyEntry* e = f.study(f.scripts[*pos]);
            return f.scripts[*pos].starting || (e && e->instance.job);
        };
        while (running() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Results of the threads are taken in by an update, so waiting without calling it
            // would never see the work end.
            update_chart_scripts(f.st, f.chart, f.scripts);
        }
        const ChartScript& s = f.scripts[*pos];
        ASSERT_FALSE(running()) << "the start or the steps never ended";
        if (c.error) {
            ASSERT_TRUE(s.error);
            EXPECT_NE(s.error->find(c.error), std::string::npos) << *s.error;
        } else {
            EXPECT_FALSE(s.error) << *s.error;
            // The first source plots 1 and the second 2, so the value also shows that the right
            // script ran.
            EXPECT_EQ(f.study(s)->instance.outputs.values[0].back(), c.path[0] == 'a' ? 1 : 2);
        }
    }
    script::set_engine_budgets(saved);
}

// Both series of outputs hold the same values, gaps in the same places.
void expect_same_outputs(const series::StudyOutputs& got, const series::StudyOutputs& want) {
    ASSERT_EQ(got.values.size(), want.values.size());
    for (std::size_t p = 0; p < want.values.size(); ++p) {
        ASSERT_EQ(got.values[p].size(), want.values[p].size()) << "plot " << p;
        for (std::size_t i = 0; i < want.values[p].size(); ++i)
            ASSERT_TRUE(got.values[p][i] == want.values[p][i] ||
                        (std::isnan(got.values[p][i]) && std::isnan(want.values[p][i])))
                << "plot " << p << ", bar " << i << ": " << got.values[p][i] << " vs " << want.values[p][i];
    }
}

// In the program a Pine script compiles on a thread of its own and its study
// steps over the bars there too; the outputs are those of a script made and
// stepped at once, over the history and over a bar that comes afterwards.
TEST(ChartScripts, PineCompilesAndStepsOffTheFrameWithTheSameOutputs) {
    struct Case {
        const char* path;
        const char* src;
        const char* error;  // the start of the error; none when the script runs
    };
    const Case cases[] = {
        {"sma.pine", kPineSma, nullptr},
        {"x.pine",
         "//@version=5\nstrategy(\"X\", initial_capital=10000)\nf = ta.sma(close, 5)\ns = ta.sma(close, 12)\n"
         "if ta.crossover(f, s)\n    strategy.entry(\"L\", strategy.long)\nif ta.crossunder(f, s)\n"
         "    strategy.close(\"L\")\nplot(strategy.equity, \"E\")\nplot(strategy.closedtrades, \"T\")\n",
         nullptr},
        {"bad.pine", "//@version=5\nindicator(\"x\")\nplot(close +)\n", "Line 3:"},
        {"lib.pine", "//@version=5\nlibrary(\"L\")\nexport f(x) => x\n",
         "This is a library: import it from another script."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Two fixtures with equal bars and files: now does all its work inside the calls and
        // serves as the reference for off.
        ScriptsFixture now(300);
        ScriptsFixture off(300);
        off.st.start_off_thread = true;
        now.write(c.path, c.src);
        off.write(c.path, c.src);
        const auto at_once = start_chart_script(now.st, now.chart, now.scripts, c.path);
        const auto pos = start_chart_script(off.st, off.chart, off.scripts, c.path);
        ASSERT_TRUE(at_once && pos);
        // This reference is held across many updates and read by both lambdas, which works only
        // while the list of scripts neither grows nor is rebuilt.
        ChartScript& s = off.scripts[*pos];
        EXPECT_TRUE(s.compiling) << "the compile ran on this thread";
        ASSERT_TRUE(s.study_id) << "the placeholder holds the script's place";
        auto running = [&] {
            const StudyEntry* e = off.study(s);
            return s.compiling || (e && e->instance.job);
        };
        // The update comes before the test of running, so work that has finished is taken in
        // before the state is judged.
        auto settle = [&] {
            return test::wait_until([&] {
                update_chart_scripts(off.st, off.chart, off.scripts);
                return !running();
            });
        };
        ASSERT_TRUE(settle()) << "the compile or the steps never ended";
        const ChartScript& want = now.scripts[*at_once];
        EXPECT_EQ(s.kind_text, want.kind_text);
        // Kind and properties are compared before the error branch, so failed scripts must agree
        // on them too.
        EXPECT_EQ(s.props, want.props);
        if (c.error) {
            ASSERT_TRUE(s.error);
            EXPECT_TRUE(s.error->starts_with(c.error)) << *s.error;
            EXPECT_EQ(s.error, want.error);
            // A script that failed has no program, so there are no outputs or further bars to
            // compare.
            continue;
        }
        ASSERT_FALSE(s.error) << *s.error;
        EXPECT_TRUE(s.program);
        expect_same_outputs(off.study(s)->instance.outputs, now.study(want)->instance.outputs);
        // A bar more, as the live feed brings one.
        for (ScriptsFixture* f : {&now, &off}) {
            series::Bar b = f->chart.bars.back();
            // One hour later, matching the chart's timeframe, so the bar is a new one and not a
            // change to the last.
            b.time += 3'600'000;
            b.close += 1;
            f->chart.bars.push_back(b);
            StudyEntry* e = find_study(f->chart, *f->scripts.back().study_id);
            // The study is computed directly, without an update in between. For now the outputs
            // are complete on return, while for off the call leaves a job that settle has to wait
            // for.
            series::compute_study(e->instance, f->chart.bars.data(), f->chart.bars.size(), nullptr, 0,
                                  f->chart.tf.count, f->chart.tf.unit);
        }
        EXPECT_TRUE(off.study(s)->instance.job) << "the new bar was stepped on this thread";
        ASSERT_TRUE(settle());
        expect_same_outputs(off.study(s)->instance.outputs, now.study(want)->instance.outputs);
    }
}

// A script compiled again after its file changed keeps showing its old lines
// until its new study's steps off the frame come in.
TEST(ChartScripts, AReloadedPineScriptShowsItsOldOutputsUntilItsStepsComeIn) {
    ScriptsFixture f(300);
    f.st.start_off_thread = true;
    f.write("a.pine", "//@version=5\nindicator(\"A\")\nplot(close, \"C\")\n");
    ASSERT_TRUE(start_chart_script(f.st, f.chart, f.scripts, "a.pine"));
    ChartScript& s = f.scripts[0];
    // The order matters: the study is dereferenced only once a program exists. A failed compile
    // has no program, so it never counts as settled and the wait ends in a failure.
    auto settled = [&] { return !s.compiling && s.program && !f.study(s)->instance.job; };
    ASSERT_TRUE(test::wait_until([&] {
        update_chart_scripts(f.st, f.chart, f.scripts);
        return settled();
    }));
    // A copy, because the study's own outputs are replaced when the new steps come in.
    const series::StudyOutputs old = f.study(s)->instance.outputs;
    ASSERT_EQ(old.values.at(0).back(), f.chart.bars.back().close);
    f.write("a.pine", "//@version=5\nindicator(\"A\")\nplot(close * 2, \"C\")\n");
    fs::last_write_time(f.dir / "a.pine", fs::last_write_time(f.dir / "a.pine") + std::chrono::seconds(5));
    // Takes the clock past the one-second interval once. It then stands still while the loops
    // below poll.
    f.clock += std::chrono::seconds(2);
    // Kept to recognise the frame in which the new program takes over from the old one.
    const auto program = s.program;
    // The frame that puts the new study in place has only started its steps.
    ASSERT_TRUE(test::wait_until([&] {
        update_chart_scripts(f.st, f.chart, f.scripts);
        return s.program != program;
    }));
    ASSERT_TRUE(f.study(s)->instance.job);
    expect_same_outputs(f.study(s)->instance.outputs, old);
    ASSERT_TRUE(test::wait_until([&] {
        update_chart_scripts(f.st, f.chart, f.scripts);
        return settled();
    }));
    // The new source doubles the close, so old lines left in place could not pass for new ones.
    EXPECT_EQ(f.study(s)->instance.outputs.values.at(0).back(), f.chart.bars.back().close * 2);
}

TEST(ChartScripts, PathsOutsideTheFolderOrWithoutLanguageAreRefused) {
    ScriptsFixture f(5);
    // A path that climbs out, an absolute one, an unknown extension and an empty path. Joining a
    // folder with an absolute path yields the absolute path alone, so such a path needs a check of
    // its own. Unlike an unreadable script, none of these gets a placeholder.
    for (const char* p : {"../x.luau", "/etc/x.luau", "notes.txt", ""})
        EXPECT_FALSE(start_chart_script(f.st, f.chart, f.scripts, p)) << p;
}

TEST(ChartScripts, SavedScriptsLoadAtStart) {
    ScriptsFixture f(20);
    f.write("m.js", kJsSma);
    SavedStudy saved;
    // The same language and path form that a started script gives its study, which is how the
    // update knows what to load.
    saved.id = "js:m.js";
    saved.visible = false;
    add_saved_study(f.chart, saved);
    update_chart_scripts(f.st, f.chart, f.scripts);
    ASSERT_EQ(f.scripts.size(), 1u);
    const StudyEntry* st = f.study(f.scripts[0]);
    ASSERT_NE(st, nullptr);
    // Loading from the saved state keeps the user's choice to hide the study.
    EXPECT_FALSE(st->visible);
    // Nothing may stay pending, or a later update could try to load the script again.
    EXPECT_TRUE(f.chart.pending_scripts.empty());
}

TEST(ChartScripts, HeldPythonScriptsAndTheTrustCheck) {
    const std::string body = "from orvantis import *\nindicator('P')\n";
    // Taken over the exact bytes written to p.py. A single changed byte gives another digest, and
    // a list entry would no longer match.
    const std::string digest = sha256_hex(body);
    struct Case {
        const char* what;
        // The stored list as text, or nothing when it was never set. A failed read also gives
        // nothing, so read_failed is needed to tell the two apart.
        std::optional<std::string> setting;
        bool read_failed;
        bool held;
    };
    // A readable list holds only the digests it names, and an unset one holds none. When the list
    // cannot be read, the script is held whatever its digest, because there is no telling which
    // ones were meant.
    const Case cases[] = {
        {"unset", std::nullopt, false, false},
        {"empty list", "[]", false, false},
        {"listed", "[\"" + digest + "\"]", false, true},
        {"other digest", "[\"" + std::string(64, 'a') + "\"]", false, false},
        {"not JSON", "[\"" + digest, false, true},
        {"not texts", "[1]", false, true},
        {"store failed", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptsFixture f(5);
        f.write("p.py", body);
        f.st.held = parse_python_held(c.setting, c.read_failed);
        std::vector<std::string> notices;
        f.st.notice = [&](std::string_view, std::string_view text) { notices.emplace_back(text); };
        auto pos = start_chart_script(f.st, f.chart, f.scripts, "p.py");
        ASSERT_TRUE(pos);
        // Rows that are not held only have to differ from the held message. The user is told once
        // for a held script and not at all otherwise.
        EXPECT_EQ(f.scripts[0].error == std::optional<std::string>(std::string(kHeldScriptError)), c.held);
        EXPECT_EQ(notices.size(), c.held ? 1u : 0u);
        if (!c.held) continue;
        std::optional<std::string> written;
        // The callback receives the text to store. If it is not called, written stays empty, and
        // that is how the test sees that nothing was saved.
        trust_python_script(f.st, f.chart, f.scripts, "p.py", [&](const std::string& t) { written = t; });
        // Trusting restarts the script in its place and adds no second entry.
        ASSERT_EQ(f.scripts.size(), 1u);
        EXPECT_FALSE(f.scripts[0].error);
        // An unreadable list is never overwritten: trusting one script must not release the others.
        EXPECT_EQ(written, f.st.held.unreadable ? std::nullopt : std::optional<std::string>("[]"));
        // Started again, the trusted script runs.
        f.scripts.clear();
        start_chart_script(f.st, f.chart, f.scripts, "p.py");
        EXPECT_FALSE(f.scripts[0].error);
    }
}

// A script imports a library by the title it declares, wherever its file sits.
TEST(ChartScripts, ImportsFindLibrariesByTheirDeclaredTitle) {
    ScriptsFixture f;
    // Neither the folder lib nor the file name x appears in the import below, so only the declared
    // title Tools can lead to this file.
    f.write("lib/x.pine", "//@version=5\nlibrary(\"Tools\")\nexport twice(float x) => x * 2\n");
    f.write("use.pine", "//@version=5\nindicator(\"U\")\nimport user/Tools/1 as t\nplot(t.twice(close))\n");
    // The libraries have to be scanned before the script starts, or the compile would have no
    // title to match.
    f.st.libraries.poll(f.dir);
    const auto pos = start_chart_script(f.st, f.chart, f.scripts, "use.pine");
    ASSERT_TRUE(pos);
    EXPECT_FALSE(f.scripts[*pos].error) << *f.scripts[*pos].error;
}

TEST(ChartScripts, ScriptsWalkFollowsNoLinks) {
    ScriptsFixture f(1);
    f.write("a.pine", "x");
    // A plain subfolder is walked and listed, while the dot file and the __pycache__ folder
    // written next must be left out.
    f.write("sub/b.py", "x");
    f.write("sub/.hidden.js", "x");
    f.write("__pycache__/c.py", "x");
    // The suffix is added to the string, not joined as a path, so this is a sibling of the scripts
    // folder. The fixture does not delete it, hence the removal at the end.
    const fs::path outside = f.dir.string() + "_outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.luau") << "x";
    // A link to a folder appears in neither list, and nothing beneath it is visited.
    fs::create_directory_symlink(outside, f.dir / "linked");
    fs::create_symlink(outside / "secret.luau", f.dir / "plain.luau");
    // A link with a script's name is listed, but no script runs through it.
    core::ScriptsTree w = core::list_scripts_tree(f.dir);
    // Whole lists are compared, so the order counts as well: sorted, with paths relative to the
    // scripts folder.
    EXPECT_EQ(w.files, (std::vector<std::string>{"a.pine", "plain.luau", "sub/b.py"}));
    EXPECT_EQ(w.folders, (std::vector<std::string>{"sub"}));
    EXPECT_FALSE(core::script_path_inside(f.dir, "plain.luau"));
    EXPECT_FALSE(core::script_path_inside(f.dir, "linked/secret.luau"));
    // The start has to refuse the link by itself, since a path can reach it without ever having
    // been listed.
    EXPECT_FALSE(start_chart_script(f.st, f.chart, f.scripts, "linked/secret.luau"));
    fs::remove_all(outside);
}

}  // namespace
}  // namespace orv::app
