// The chart scripts inside the application: a script file of the workspace's
// scripts folder put on the demo chart through the shell's call, and scripts
// named in the chart's saved state loaded by the driver.
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/lab/lab_setup.hpp"
#include "app/lab/lab_state.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/lab/lab_app.hpp"
#include "app/window/diagnostics.hpp"
#include "app/main/main.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/window_actions.hpp"
#include "base/diag.hpp"
#include "core/settings.hpp"
#include "engine/lab/param_rows.hpp"
#include "engine/strategy_study.hpp"
#include "script/engine.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/app_end.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace orv::app {
namespace {

struct ScriptsAppFixture : ::testing::Test {
    test::TempDir dir;
    ::orv::test::LogPathScope log_here{dir / "log"};
    ::orv::test::AppEndScope app_end;
    ImGuiContext* imgui = ImGui::CreateContext();
    UiContext ui;
    FontAtlas fonts;
    std::optional<core::Workspace> slot;

    void SetUp() override {
        ImGui::GetIO().IniFilename = nullptr;
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws) << ws.error().text();
        slot = std::move(*ws);
        std::filesystem::create_directories(dir / "scripts" / "mine");
        std::ofstream(dir / "scripts" / "mine" / "close.luau")
            << "indicator('Close')\nfunction on_bar(bar)\n  plot(bar.close, 'Close')\nend\n";
        std::ofstream(dir / "scripts" / "broken.pine") << "//@version=5\nindicator(\"B\")\nplot(close +)\n";
    }
    void TearDown() override { ImGui::DestroyContext(imgui); }

    std::unique_ptr<App> create() {
        CreationContext context{ui, fonts, nullptr};
        auto made = create_app(context, slot, dir.path(), true);
        EXPECT_TRUE(made) << (made ? "" : made.error());
        return std::unique_ptr<App>(static_cast<App*>(made->release()));
    }
};

TEST_F(ScriptsAppFixture, AScriptFileGoesOnTheDemoChart) {
    auto app = create();
    ASSERT_TRUE(app->chart_scripts);
    EXPECT_EQ(app->chart_scripts->folder, dir / "scripts");
    struct Case {
        const char* path;
        bool added;
        const char* error_start;
    };
    const Case cases[] = {
        {"mine/close.luau", true, nullptr},
        {"broken.pine", true, "Line 3:"},
        {"missing.js", true, "Couldn't read missing.js:"},
        {"../outside.luau", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t before = app->active_slot.scripts.size();
        EXPECT_EQ(add_chart_script(*app, c.path), c.added);
        if (!c.added) {
            EXPECT_EQ(app->active_slot.scripts.size(), before);
            continue;
        }
        ASSERT_TRUE(testing_util::chart_scripts_settle(*app));
        const ChartScript& s = app->active_slot.scripts.back();
        ASSERT_TRUE(s.study_id);
        ASSERT_NE(find_study(app->active_slot.chart, *s.study_id), nullptr);
        if (c.error_start) {
            ASSERT_TRUE(s.error);
            EXPECT_TRUE(s.error->starts_with(c.error_start)) << *s.error;
        } else {
            EXPECT_FALSE(s.error) << *s.error;
        }
    }
    // The legend finds the errors by study id after the driver's frame.
    update_chart_scripts(*app->chart_scripts, app->active_slot.chart, app->active_slot.scripts);
    EXPECT_EQ(app->active_slot.chart.script_errors.size(), 2u);
    app->on_exit();
}

// A failed load of another symbol's bars shows in the legend as the script's
// error, and a later successful load clears it.
TEST_F(ScriptsAppFixture, AFailedOtherSymbolLoadIsTheScriptsError) {
    std::ofstream(dir / "scripts" / "other.pine")
        << "//@version=5\nindicator(\"O\")\nplot(request.security(\"X:GONE\", \"D\", close))\n";
    auto app = create();
    ChartSlot& slot = app->active_slot;
    slot.chart.bars.clear();
    for (std::int64_t i = 0; i < 50; ++i)
        slot.chart.bars.push_back({1'700'000'000'000LL + i * 86'400'000LL, 1, 2, 0, 1, 1});
    ASSERT_TRUE(add_chart_script(*app, "other.pine"));
    const auto frame = [&] {
        for (int i = 0; i < 2; ++i) {
            ChartScriptsFrame out = update_chart_scripts(*app->chart_scripts, slot.chart, slot.scripts);
            if (!out.fetches.empty()) return out.fetches;
        }
        return std::vector<SecurityFetch>{};
    };
    // The request shows once the compile and the steps off the frame have ended.
    std::vector<SecurityFetch> fetches;
    ASSERT_TRUE(test::wait_until([&] { return !(fetches = frame()).empty(); }));
    ASSERT_EQ(fetches.size(), 1u);
    ASSERT_EQ(fetches[0].key.symbol, "X:GONE");
    const std::uint64_t study = *slot.scripts[0].study_id;
    data::ev::History failed;
    failed.error = "Symbol not found";
    failed.symbol_id = "X:GONE";
    failed.request_id = fetches[0].request_id;
    EXPECT_TRUE(on_script_history(app->chart_scripts, failed));
    frame();
    ASSERT_TRUE(slot.chart.script_errors.contains(study));
    EXPECT_EQ(slot.chart.script_errors.at(study), "Couldn't load X:GONE: Symbol not found.");

    data::ev::History loaded;
    loaded.symbol_id = "X:GONE";
    loaded.request_id = fetches[0].request_id;
    loaded.bars.push_back({slot.chart.bars.back().time, 1, 1, 1, 1, 1});
    EXPECT_TRUE(on_script_history(app->chart_scripts, loaded));
    frame();
    EXPECT_FALSE(slot.chart.script_errors.contains(study));
    app->on_exit();
}

// Another symbol's bars arriving after the chart's own run the script that
// asked for them again: its plot shows them with no change to the chart.
TEST_F(ScriptsAppFixture, AnotherSymbolsBarsArrivingRunTheScriptAgain) {
    std::ofstream(dir / "scripts" / "other_close.pine")
        << "//@version=5\nindicator(\"O\")\nplot(request.security(\"X:OTHER\", \"D\", close))\n";
    auto app = create();
    ChartSlot& slot = app->active_slot;
    constexpr std::int64_t kStart = 1'700'006'400'000, kDay = 86'400'000;
    slot.chart.tf = core::Timeframe{1, core::TimeUnit::Day};
    slot.chart.bars.clear();
    for (std::int64_t i = 0; i < 40; ++i) slot.chart.bars.push_back({kStart + i * kDay, 100, 101, 99, 100, 1});
    ASSERT_TRUE(add_chart_script(*app, "other_close.pine"));
    std::vector<SecurityFetch> fetches;
    ASSERT_TRUE(test::wait_until([&] {
        fetches = update_chart_scripts(*app->chart_scripts, slot.chart, slot.scripts).fetches;
        return !fetches.empty();
    })) << (slot.scripts.empty() ? std::string("no script") : slot.scripts.back().error.value_or("no error"));
    ASSERT_EQ(fetches[0].key.symbol, "X:OTHER");
    ASSERT_TRUE(testing_util::chart_scripts_settle(*app));
    const std::uint64_t study_id = *slot.scripts[0].study_id;

    data::ev::History loaded;
    loaded.symbol_id = "X:OTHER";
    loaded.request_id = fetches[0].request_id;
    for (std::int64_t i = 0; i < 40; ++i) loaded.bars.push_back({kStart + i * kDay, 7, 8, 6, 7, 1});
    ASSERT_TRUE(on_script_history(app->chart_scripts, loaded));
    // Only the scripts' frames go on: the chart's bars stay as they are.
    const std::uint64_t data_version = slot.chart.data_version;
    ASSERT_TRUE(test::wait_until([&] {
        update_chart_scripts(*app->chart_scripts, slot.chart, slot.scripts);
        const StudyEntry* study = find_study(slot.chart, study_id);
        if (!study || study->instance.job || study->instance.outputs.values.empty()) return false;
        const auto& plot = study->instance.outputs.values[0];
        return !plot.empty() && std::ranges::all_of(plot, [](double v) { return v == 7.0; });
    })) << "the plot never showed the other symbol's closes";
    EXPECT_EQ(slot.chart.data_version, data_version);
    app->on_exit();
}

// A lab run of a strategy that trades on another symbol's bars through
// request.security waits for those bars (the chart asks for them), refuses
// by name while they can't be loaded, and once they are in trades as the
// tester does.
TEST_F(ScriptsAppFixture, ALabRunWaitsForAnotherSymbolsBarsAndTradesAsTheTester) {
    std::ofstream(dir / "scripts" / "pair.pine") << "//@version=5\nstrategy(\"Pair\")\nlen = input.int(3, \"Length\")\n"
                                                    "o = request.security(\"X:OTHER\", \"D\", close)\n"
                                                    "if o > ta.sma(o, len)\n    strategy.entry(\"L\", strategy.long)\n"
                                                    "if o < ta.sma(o, len)\n    strategy.close(\"L\")\n";
    auto app = create();
    ChartSlot& slot = app->active_slot;
    constexpr std::int64_t kStart = 1'700'006'400'000, kDay = 86'400'000;
    slot.chart.tf = core::Timeframe{1, core::TimeUnit::Day};
    slot.chart.bars.clear();
    for (std::int64_t i = 0; i < 80; ++i) slot.chart.bars.push_back({kStart + i * kDay, 100, 101, 99, 100, 1});
    ASSERT_TRUE(add_chart_script(*app, "pair.pine"));
    std::vector<SecurityFetch> fetches;
    ASSERT_TRUE(test::wait_until([&] {
        fetches = update_chart_scripts(*app->chart_scripts, slot.chart, slot.scripts).fetches;
        return !fetches.empty();
    })) << (slot.scripts.empty() ? std::string("no script") : slot.scripts.back().error.value_or("no error"));
    ASSERT_EQ(fetches[0].key.symbol, "X:OTHER");
    ASSERT_TRUE(testing_util::chart_scripts_settle(*app));
    auto strategy = lab_strategy_source(lab_context(*app));
    ASSERT_TRUE(strategy) << strategy.error();
    app->lab.mode = LabMode::Optimize;
    app->lab.method = SearchMethod::Grid;
    app->lab.min_trades = 0;
    for (auto& row : engine::lab_param_rows(app->lab, *strategy->entry)) {
        row.on = row.title == "Length";
        row.range = engine::IntRange{3, 3, 1};
    }

    // Not loaded yet: the run waits and says for what.
    start_lab_run(store_write_for_tests(), lab_context(*app));
    EXPECT_EQ(app->lab_state.status, "Loading X:OTHER for request.security\u2026");
    EXPECT_TRUE(lab_busy(app->lab_state));
    EXPECT_FALSE(app->lab_state.job);

    // The load fails: the waiting run is refused by the symbol's name.
    data::ev::History failed;
    failed.error = "Symbol not found";
    failed.symbol_id = "X:OTHER";
    failed.request_id = fetches[0].request_id;
    ASSERT_TRUE(on_script_history(app->chart_scripts, failed));
    lab_frame_step(store_write_for_tests(), lab_context(*app));
    EXPECT_EQ(app->lab_state.status, "Couldn't load X:OTHER: Symbol not found.");
    EXPECT_FALSE(lab_busy(app->lab_state));

    // Loaded: the lab's trial and the tester make the same trades.
    data::ev::History loaded;
    loaded.symbol_id = "X:OTHER";
    loaded.request_id = fetches[0].request_id;
    for (std::int64_t i = 0; i < 80; ++i) {
        const double c = 50.0 + 8.0 * std::sin(double(i) / 4.0);
        loaded.bars.push_back({kStart + i * kDay, c, c + 1, c - 1, c, 1});
    }
    ASSERT_TRUE(on_script_history(app->chart_scripts, loaded));
    // The tester's run takes the pair's bars with no change to the chart.
    std::optional<engine::Broker> tested;
    ASSERT_TRUE(test::wait_until([&] {
        update_chart_scripts(*app->chart_scripts, slot.chart, slot.scripts);
        const StudyEntry* study = find_study(slot.chart, strategy->study_id);
        if (!study || study->instance.job) return false;
        tested = engine::broker_snapshot(study->instance, slot.chart.bars, slot.chart.bars.size(), false);
        return tested && !tested->closed_trades.empty();
    })) << "the tester never traded on the other symbol's bars";
    start_lab_run(store_write_for_tests(), lab_context(*app));
    ASSERT_TRUE(test::wait_until([&] {
        lab_frame_step(store_write_for_tests(), lab_context(*app));
        return !lab_busy(app->lab_state);
    })) << app->lab_state.status;
    ASSERT_TRUE(app->lab_state.optimizer) << app->lab_state.status;
    const auto& results = app->lab_state.optimizer->outcome.results;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].metrics.total_trades, tested->closed_trades.size());
    EXPECT_DOUBLE_EQ(results[0].metrics.net_profit, tested->net_profit);
    app->on_exit();
}

TEST_F(ScriptsAppFixture, ScriptsOfTheSavedChartLoadAtStart) {
    auto app = create();
    SavedStudy saved;
    saved.id = "luau:mine/close.luau";
    add_saved_study(app->active_slot.chart, saved);
    update_chart_scripts(*app->chart_scripts, app->active_slot.chart, app->active_slot.scripts);
    ASSERT_EQ(app->active_slot.scripts.size(), 1u);
    const ChartScript& s = app->active_slot.scripts[0];
    ASSERT_TRUE(s.study_id);
    EXPECT_EQ(find_study(app->active_slot.chart, *s.study_id)->instance.entry->id, "luau:mine/close.luau");
    app->on_exit();
}

TEST_F(ScriptsAppFixture, AnImportedPythonScriptWaitsForRun) {
    const std::string body = "from orvantis import *\nindicator('P')\n";
    std::ofstream(dir / "scripts" / "p.py") << body;
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), *slot, "python_held", "[\"" + sha256_hex(body) + "\"]"));
    auto app = create();
    app->chart_scripts->start_workers = false;
    ASSERT_TRUE(add_chart_script(*app, "p.py"));
    EXPECT_EQ(app->active_slot.scripts.back().error, std::string(kHeldScriptError));
    trust_chart_python_script(store_write_for_tests(), *app, "p.py");
    ASSERT_EQ(app->active_slot.scripts.size(), 1u);
    EXPECT_FALSE(app->active_slot.scripts[0].error);
    auto stored = core::get_setting(app->workspace, "python_held");
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(**stored, "[]");
    app->on_exit();
}

// A Luau study made again for new input values runs its top level and its
// history on a thread of its own: a top level that never ends holds no frame
// of the window, and ends as the study's error.
TEST(ScriptsAppFrames, AStudyMadeAgainForNewInputsHoldsNoFrame) {
    const script::EngineBudgets saved = script::engine_budgets();
    script::set_engine_budgets({saved.bar_ns, 2'000'000'000, saved.memory});
    testing_util::AppHarness h;
    std::filesystem::create_directories(h.app->workspace.dir / "scripts");
    std::ofstream(h.app->workspace.dir / "scripts" / "slow.luau")
        << "indicator('Slow')\nlocal slow = input.bool('Slow', false)\nif slow then while true do end end\n"
           "function on_bar(bar)\n  plot(bar.close, 'C')\nend\n";
    ASSERT_TRUE(add_chart_script(*h.app, "slow.luau"));
    ChartSlot& slot = h.app->active_slot;
    const auto study = [&]() -> StudyEntry* {
        const ChartScript& s = slot.scripts.back();
        StudyEntry* e = s.study_id ? find_study(slot.chart, *s.study_id) : nullptr;
        return e && e->instance.entry && e->instance.entry->id == "luau:slow.luau" ? e : nullptr;
    };
    // Started, placed and computed over the demo chart's bars.
    ASSERT_TRUE(test::wait_until([&] {
        h.frames.app_frame(*h.app);
        StudyEntry* e = study();
        // A study made anew holds no plots until its first result comes in.
        return e && !e->instance.job && !e->instance.outputs.values.empty() && !e->instance.outputs.values[0].empty() &&
               std::isfinite(e->instance.outputs.values[0].back());
    }));
    series::Inputs inputs = study()->instance.inputs;
    series::set_study_input(inputs, "slow", true);
    ASSERT_TRUE(rebuild_study_inputs(slot.chart, study()->id, inputs));
    ASSERT_TRUE(study()->instance.job) << "the top level ran on this thread";
    int frames_while_running = 0;
    ASSERT_TRUE(test::wait_until([&] {
        h.frames.app_frame(*h.app);
        if (study()->instance.job) ++frames_while_running;
        return slot.scripts.back().error.has_value();
    }));
    EXPECT_NE(slot.scripts.back().error->find("took too long"), std::string::npos) << *slot.scripts.back().error;
    // Two seconds of a top level that never ends: a window held by it would
    // have run one frame at most in that time.
    EXPECT_GE(frames_while_running, 3);
    script::set_engine_budgets(saved);
    h.app->on_exit();
}

// Loop passes a bar of the slow Pine script: its steps over the demo chart's
// history take a good part of a second, far within its limits.
constexpr int kSlowPinePasses = 3000;

// A slow Pine script on the demo chart compiles and steps over the history
// on threads of its own, when it is placed and when it is made again for new
// input values: frames go on meanwhile, and its results come in when the steps end.
TEST(ScriptsAppFrames, ASlowPineScriptHoldsNoFrame) {
    testing_util::AppHarness h;
    std::filesystem::create_directories(h.app->workspace.dir / "scripts");
    // Many loop passes a bar, within the limits, over the whole history.
    std::ofstream(h.app->workspace.dir / "scripts" / "slow.pine")
        << "//@version=6\nindicator(\"Slow\")\nk = input.int(1, \"K\")\nodd = 0\nfor i = 1 to " << kSlowPinePasses
        << "\n    odd += i % 2\nplot(odd > 0 ? close * k : na, \"C\")\n";
    ChartSlot& slot = h.app->active_slot;
    ASSERT_TRUE(test::wait_until([&] {
        h.frames.app_frame(*h.app);
        return slot.chart.bars.size() > 200;
    })) << "the demo chart's bars never came";
    ASSERT_TRUE(add_chart_script(*h.app, "slow.pine"));
    EXPECT_TRUE(slot.scripts.back().compiling) << "the compile ran on this thread";
    const auto study = [&]() -> StudyEntry* {
        const ChartScript& s = slot.scripts.back();
        return s.program && s.study_id ? find_study(slot.chart, *s.study_id) : nullptr;
    };
    int frames_while_running = 0;
    // Frames until the compile and the steps have ended and their results are in.
    const auto frames_until_done = [&] {
        frames_while_running = 0;
        return test::wait_until([&] {
            h.frames.app_frame(*h.app);
            const StudyEntry* e = study();
            if (slot.scripts.back().compiling || !e || e->instance.job) {
                ++frames_while_running;
                return false;
            }
            return true;
        });
    };
    // A committed bar's output: close times the input, once the steps came in.
    const auto output_at = [&](std::size_t i) {
        const auto& values = study()->instance.outputs.values;
        return values.size() == 1 && values[0].size() > i ? values[0][i] : std::nan("");
    };
    ASSERT_TRUE(frames_until_done());
    EXPECT_FALSE(slot.scripts.back().error) << *slot.scripts.back().error;
    EXPECT_EQ(output_at(100), slot.chart.bars[100].close);
    // Many loop passes over every bar: a window held by them would have run a frame or two.
    EXPECT_GE(frames_while_running, 3);

    series::Inputs inputs = study()->instance.inputs;
    series::set_study_input(inputs, "k", std::int64_t{2});
    ASSERT_TRUE(rebuild_study_inputs(slot.chart, study()->id, inputs));
    ASSERT_TRUE(study()->instance.job) << "the history was stepped on this thread";
    ASSERT_TRUE(frames_until_done());
    EXPECT_FALSE(slot.scripts.back().error) << *slot.scripts.back().error;
    EXPECT_EQ(output_at(100), slot.chart.bars[100].close * 2);
    EXPECT_GE(frames_while_running, 3);
    h.app->on_exit();
}

}  // namespace
}  // namespace orv::app
