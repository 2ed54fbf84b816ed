// A Python script that fails on the chart shows it as the other languages
// do: on its first run it gets a placeholder study, whose legend row carries
// the error, and a later run that fails (the file changed) leaves its study
// in place with the error but none of the earlier version's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "app/chart/mod/studies.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/strategy/tester.hpp"
#include "script/python/child.hpp"
#include "script/python/runner.hpp"
#include "tests/app/script_chart.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::app {
namespace {

std::vector<series::Bar> python_failure_bars(std::size_t n) {
    std::vector<series::Bar> bars(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = 100.0 + double(i % 17);
        bars[i] = {std::int64_t(i) * 3'600'000, c, c + 1, c - 1, c, 10};
    }
    return bars;
}

struct PythonOnAChart {
    orv::test::TempDir kit;  // the Python kit, kept past the chart's runner
    test::ScriptChart f{core::Symbol{}, python_failure_bars(300)};

    PythonOnAChart() {
        f.chart.symbol.id = "BINANCE:BTCUSDT";
        f.st.start_workers = true;
        f.st.python_dir = kit.path();
        f.st.python_times.job_wait = std::chrono::milliseconds(100);
        f.st.python_times.start_retry = std::chrono::milliseconds(100);
        f.st.python_times.describe_limit = orv::test::kHangDeadline;
        f.st.python_times.reply_limit = orv::test::kHangDeadline;
        f.st.python_times.memory_limit = script::python::python_child_memory_limit(64ull << 20);
    }
    // Driver frames until `done` holds.
    template <class Done>
    bool frames_until(Done&& done) {
        return orv::test::wait_until(
            [&] {
                update_chart_scripts(f.st, f.chart, f.scripts);
                return done();
            },
            orv::test::kHangDeadline, std::chrono::milliseconds(20));
    }
    // What the legend reads: the study's error beside its row.
    std::optional<std::string> legend_error(std::uint64_t study_id) {
        update_chart_scripts(f.st, f.chart, f.scripts);
        const auto it = f.chart.script_errors.find(study_id);
        return it == f.chart.script_errors.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

constexpr std::string_view kPythonHead = "from orvantis import *\nindicator('Fails')\ndef compute(bars):\n";

TEST(PythonFailure, AScriptThatFailsOnItsFirstRunHasAPlaceWhereItsErrorShows) {
    if (!script::python::program_answers_version("python3")) GTEST_SKIP() << "no python3";
    const struct {
        const char* name;
        const char* body;
        std::string words;
        bool timed;  // ends on the run's reply limit
    } kinds[] = {
        {"a raise", "    raise RuntimeError('The test run stops here.')\n", "The test run stops here.", false},
        {"a 1 GiB allocation", "    keep = bytearray(1 << 30)\n    plot(bars.close)\n",
         std::string(script::python::kPythonMemoryText), false},
        {"1 GiB of prints", "    for i in range(1 << 30):\n        print('x')\n    plot(bars.close)\n", "took longer",
         true},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        PythonOnAChart c;
        if (kind.timed) c.f.st.python_times.reply_limit = std::chrono::milliseconds(2000);
        c.f.write("fails.py", std::string(kPythonHead) + kind.body);
        // As a saved layout brings it back: the user's look comes with it.
        SavedStudy saved{"py:fails.py", {}, {}, true, 0};
        saved.look.precision = 3;
        const auto pos = start_chart_script(c.f.st, c.f.chart, c.f.scripts, "fails.py", saved);
        ASSERT_TRUE(pos);
        ChartScript& script = c.f.scripts[*pos];
        ASSERT_TRUE(c.frames_until([&] { return script.error.has_value() || script.output_count > 0; }))
            << "the chart never heard from the child";
        ASSERT_TRUE(script.error);
        EXPECT_NE(script.error->find(kind.words), std::string::npos) << *script.error;
        ASSERT_TRUE(script.study_id) << "no place on the chart";
        const StudyEntry* study = find_study(c.f.chart, *script.study_id);
        ASSERT_TRUE(study);
        ASSERT_TRUE(study->instance.entry);
        EXPECT_EQ(study->instance.entry->name, "fails") << "the legend's title";
        EXPECT_EQ(c.legend_error(*script.study_id), script.error) << "the legend's words";
        // Mended, the script's own study takes the placeholder's place, in
        // the pane the script asks for.
        c.f.write("fails.py",
                  "from orvantis import *\nindicator('Fails', overlay=False)\ndef compute(bars):\n"
                  "    plot(bars.close)\n");
        ++c.f.chart.data_version;
        ASSERT_TRUE(c.frames_until([&] { return script.output_count > 0; })) << script.error.value_or("");
        EXPECT_FALSE(script.error);
        ASSERT_TRUE(script.study_id);
        EXPECT_EQ(std::ranges::count_if(
                      c.f.chart.studies,
                      [](const StudyEntry& s) { return s.instance.entry && s.instance.entry->id == "py:fails.py"; }),
                  1)
            << "one study of the script, the placeholder gone";
        const StudyEntry* own = find_study(c.f.chart, *script.study_id);
        ASSERT_TRUE(own);
        EXPECT_NE(own->pane, 0u) << "a pane script drawn in the placeholder's price pane";
        EXPECT_EQ(own->look.precision, std::optional<std::uint8_t>(3)) << "the saved look, not the placeholder's";
    }
}

TEST(PythonFailure, ALaterRunThatFailsLeavesNoValuesOfTheLastVersion) {
    if (!script::python::program_answers_version("python3")) GTEST_SKIP() << "no python3";
    PythonOnAChart c;
    c.f.write("line.py", std::string(kPythonHead) + "    plot(bars.close)\n");
    const auto pos = start_chart_script(c.f.st, c.f.chart, c.f.scripts, "line.py");
    ASSERT_TRUE(pos);
    ChartScript& script = c.f.scripts[*pos];
    ASSERT_TRUE(c.frames_until([&] { return script.output_count > 0 || script.error.has_value(); }));
    ASSERT_FALSE(script.error) << *script.error;
    ASSERT_TRUE(script.study_id);
    const std::uint64_t id = *script.study_id;
    auto drawn = [&] {
        const StudyEntry* s = find_study(c.f.chart, id);
        if (!s) return std::size_t{0};
        std::size_t n = 0;
        for (const auto& values : s->instance.outputs.values)
            n += std::size_t(std::ranges::count_if(values, [](double v) { return !std::isnan(v); }));
        return n;
    };
    ASSERT_GT(drawn(), 0u);

    c.f.write("line.py", std::string(kPythonHead) + "    raise RuntimeError('The new version stops here.')\n");
    ++c.f.chart.data_version;
    ASSERT_TRUE(c.frames_until([&] { return script.error.has_value(); }));
    EXPECT_NE(script.error->find("The new version stops here."), std::string::npos) << *script.error;
    EXPECT_EQ(script.study_id, std::optional<std::uint64_t>(id)) << "the study keeps its place";
    EXPECT_EQ(c.legend_error(id), script.error);
    EXPECT_EQ(drawn(), 0u) << "the last version's line is still drawn as if current";
    EXPECT_FALSE(script.last_output) << "the tester would take the last version's orders";
}

}  // namespace
}  // namespace orv::app
