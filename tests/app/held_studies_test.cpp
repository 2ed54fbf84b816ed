// A saved study the chart cannot run yet, or cannot run at all, keeps its
// place in the layout: a Python script whose first run is still computing
// (the run waits on a gate the test holds), a script that fails to load, and
// an id that names no script and no built-in indicator. The layout is saved
// with each as it was read, and the next start opens with it in its place.
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/layouts/layout.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/main/main.hpp"
#include "app/save_now.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "core/settings.hpp"
#include "core/symbol_text.hpp"
#include "script/python/child.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/support/app_end.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/headless_frame.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace orv::app {
namespace {

constexpr std::int64_t kLayoutId = 5;

SavedStudy builtin(const char* id, std::string key, std::uint64_t pane = 0) {
    SavedStudy s;
    s.pane = pane;
    s.id = id;
    s.inputs = series::default_inputs(series::find_builtin(id)->inputs);
    s.look = default_study_look(*series::find_builtin(id));
    s.key = std::move(key);
    return s;
}

// A study the chart holds without its entry: the user's inputs, look, pane and key.
SavedStudy held(std::string id, std::uint64_t pane) {
    SavedStudy s;
    s.id = std::move(id);
    s.inputs.values["length"] = std::int64_t{7};
    s.look.precision = 3;
    PlotLook plot;
    plot.colors = {0x11223344u};
    s.look.plots.push_back(plot);
    s.pane = pane;
    s.key = "k-held";
    return s;
}

struct HeldStudies : ::testing::Test {
    test::TempDir dir;
    ::orv::test::LogPathScope log_here{dir / "log"};
    ::orv::test::AppEndScope app_end;
    test::HeadlessFrame frames{{1280, 800}};

    void SetUp() override { std::filesystem::create_directories(dir / "scripts"); }

    // The layout a start opens: one chart with these studies.
    void store_layout(std::vector<SavedStudy> studies) {
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws) << ws.error().text();
        ChartState chart;
        chart.symbol = core::default_symbol_info("BINANCE:BTCUSDT");
        chart.tf = core::Timeframe{1, core::TimeUnit::Hour};
        chart.panes = {Pane{0, 3.0f, PaneScale{true, 0.0, 1.0}}};
        chart.studies = std::move(studies);
        LayoutState layout;
        layout.charts = {chart};
        ASSERT_TRUE(core::save_layout(store_write_for_tests(), *ws, kLayoutId, "Mine", layout_state_to_json(layout)));
        ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "layout_id", std::to_string(kLayoutId)));
    }
    std::unique_ptr<App> start() {
        std::optional<core::Workspace> slot;
        CreationContext context{frames.ui(), frames.fonts(), nullptr};
        auto made = create_app(context, slot, dir.path(), true);
        EXPECT_TRUE(made) << (made ? "" : made.error());
        if (!made) return nullptr;
        std::unique_ptr<App> app(static_cast<App*>(made->release()));
        EXPECT_EQ(app->layout.id, kLayoutId) << "the stored layout was not the one opened";
        return app;
    }
    // The studies of the stored layout's chart.
    static std::vector<SavedStudy> stored_studies(App& app) {
        auto text = core::load_layout(app.workspace, kLayoutId);
        EXPECT_TRUE(text && *text);
        if (!text || !*text) return {};
        auto layout = read_layout(**text);
        EXPECT_TRUE(layout) << **text;
        if (!layout || layout->charts.empty()) return {};
        return layout->charts.front().studies;
    }
    // Studies as the layout writes them, so that a difference reads as text.
    static std::string text_of(const std::vector<SavedStudy>& studies) {
        ChartState c;
        c.studies = studies;
        return chart_state_to_json(c);
    }
    static std::vector<std::string> ids_of(const std::vector<SavedStudy>& studies) {
        std::vector<std::string> out;
        for (const SavedStudy& s : studies) out.push_back(s.id);
        return out;
    }
    static std::vector<std::string> chart_ids(const Chart& chart) {
        std::vector<std::string> out;
        for (const StudyEntry& s : chart.studies) out.push_back(s.instance.entry ? s.instance.entry->id : "");
        return out;
    }
};

// A gate the script's run waits on: a FIFO the test writes a line into.
struct Gate {
    std::filesystem::path path;
    int fd = -1;
    explicit Gate(std::filesystem::path p) : path(std::move(p)) { EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); }
    // Opened for reading and writing, the FIFO never blocks the test; the
    // line waits in it for the run, which reads it whenever it gets there.
    void open() {
        fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "go\n", 3), 3);
    }
    ~Gate() {
        if (fd >= 0) ::close(fd);
    }
};

TEST_F(HeldStudies, APythonStudyWhoseFirstRunIsComputingIsSavedAsItWasRead) {
    if (!script::python::program_answers_version("python3")) GTEST_SKIP() << "no python3";
    Gate gate(dir / "gate");
    std::ofstream(dir / "scripts" / "gated.py")
        << "from orvantis import *\nindicator('Gated', overlay=False)\nn = input.int(9, 'Length')\n"
           "def compute(bars):\n    with open("
        << '\'' << gate.path.string() << '\'' << ") as g:\n        g.readline()\n    plot(bars.close, 'G')\n";
    const std::vector<SavedStudy> saved{builtin("rsi", "k-rsi", 2), held("py:gated.py", 1), builtin("sma", "k-sma")};
    store_layout(saved);
    auto app = start();
    ASSERT_TRUE(app);
    ChartScriptsState& st = *app->chart_scripts;
    st.python_dir = dir / "python";
    st.python_times.job_wait = std::chrono::milliseconds(100);
    st.python_times.describe_limit = orv::test::kHangDeadline;
    st.python_times.reply_limit = orv::test::kHangDeadline;
    ChartSlot& slot = app->active_slot;
    EXPECT_EQ(chart_ids(slot.chart), ids_of(saved)) << "the chart holds the Python study's place from the start";

    // The window's frames: the chart's bars come in, the script describes
    // itself and its first run is asked for, which waits on the gate.
    ASSERT_TRUE(test::wait_until(
        [&] {
            frames.app_frame(*app);
            return !slot.scripts.empty() && slot.scripts[0].description && slot.scripts[0].busy;
        },
        orv::test::kHangDeadline, std::chrono::milliseconds(20)))
        << "the script's run never started";
    ASSERT_EQ(slot.scripts[0].output_count, 0u);
    save_workspace_now(store_write_for_tests(), *app);
    EXPECT_EQ(text_of(stored_studies(*app)), text_of(saved))
        << "the layout saved while the run computes lost the study";

    gate.open();
    ASSERT_TRUE(test::wait_until(
        [&] {
            frames.app_frame(*app);
            return slot.scripts[0].output_count > 0 || slot.scripts[0].error;
        },
        orv::test::kHangDeadline, std::chrono::milliseconds(20)));
    ASSERT_FALSE(slot.scripts[0].error) << *slot.scripts[0].error;
    ASSERT_EQ(chart_ids(slot.chart), ids_of(saved)) << "the computed study took another place";
    const StudyEntry& made = slot.chart.studies[1];
    EXPECT_EQ(made.key, "k-held");
    EXPECT_EQ(made.pane, 1u);
    EXPECT_EQ(made.look.precision, std::optional<std::uint8_t>(3));
    EXPECT_EQ(std::get<std::int64_t>(made.instance.inputs.values.at("length")), 7);
    save_workspace_now(store_write_for_tests(), *app);
    const std::vector<SavedStudy> after = stored_studies(*app);
    ASSERT_EQ(ids_of(after), ids_of(saved));
    EXPECT_EQ(after[1].key, "k-held");
    EXPECT_EQ(std::get<std::int64_t>(after[1].inputs.values.at("length")), 7);
    stop_chart_scripts(slot.chart, slot.scripts);
    app.reset();

    // The next start opens with it in its place.
    auto again = start();
    ASSERT_TRUE(again);
    EXPECT_EQ(chart_ids(again->active_slot.chart), ids_of(saved));
}

TEST_F(HeldStudies, AStudyThatCannotRunKeepsItsPlaceWithWordsAndIsSavedAsItWasRead) {
    std::ofstream(dir / "scripts" / "x.luau") << "indicator('X')\nfunction on_bar(bar)\n  plot(bar.close, 'X')\nend\n";
    const struct {
        const char* id;
        std::uint64_t pane;
        const char* words;  // in what the legend shows beside it
    } cases[] = {
        {"pine:x.luau", 1, "pine:x.luau"},
        {"PINE:x.pine", 0, "PINE:x.pine"},
        {"no-such-study", 1, "no-such-study"},
        {"pine:missing.pine", 1, "Couldn't read missing.pine"},
        {"luau:../x.luau", 0, "isn't in the scripts folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<SavedStudy> saved{builtin("rsi", "k-rsi", 2), held(c.id, c.pane), builtin("sma", "k-sma")};
        store_layout(saved);
        auto app = start();
        ASSERT_TRUE(app);
        ChartSlot& slot = app->active_slot;
        update_chart_scripts(*app->chart_scripts, slot.chart, slot.scripts);
        ASSERT_EQ(chart_ids(slot.chart), ids_of(saved)) << "the study lost its place";
        const StudyEntry& kept = slot.chart.studies[1];
        EXPECT_EQ(kept.pane, c.pane);
        const auto words = slot.chart.script_errors.find(kept.id);
        ASSERT_NE(words, slot.chart.script_errors.end()) << "no words beside it";
        EXPECT_NE(words->second.find(c.words), std::string::npos) << words->second;
        // Saved again (as the window saves), nothing stored is rewritten from it.
        ++slot.chart.revision;
        save_workspace_now(store_write_for_tests(), *app);
        EXPECT_EQ(text_of(stored_studies(*app)), text_of(saved));
        stop_chart_scripts(slot.chart, slot.scripts);
    }
}

}  // namespace
}  // namespace orv::app
