// The strategy tester inside the application: a Pine strategy put on the demo
// chart runs, marks its fills on the chart and fills the Report tab, and a
// change of its properties re-runs it.
#include "app/dialog_openers.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/window_actions.hpp"
#include "app/scripting/props_cache.hpp"
#include "app/strategy/report_panel.hpp"
#include "app/strategy/settings_request.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/chart_slots.hpp"
#include "app/modal_state.hpp"
#include "app/theme.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// Saves a script's overrides as the properties dialog leaves them, cache included.
bool store_strategy_props(StrategyPropsCache& cache, core::Workspace& workspace, std::string_view script_id,
                          const base::json::Value& props) {
    if (!core::put_setting(store_write_for_tests(), workspace, "strategy_props:" + std::string(script_id),
                           base::json::to_compact(props)))
        return false;
    cache.by_script.insert_or_assign(std::string(script_id), props);
    return true;
}

constexpr const char* kSwing =
    "//@version=5\n"
    "strategy(\"Swing\", initial_capital=1000)\n"
    "if bar_index % 20 == 1\n"
    "    strategy.entry(\"L\", strategy.long)\n"
    "if bar_index % 20 == 11\n"
    "    strategy.close(\"L\")\n";

// Frames until the demo chart's strategy has a run and its marks (its bars
// arrive from the demo source; the script steps off the frame, so the marks
// may follow the run by a frame).
bool run_until_strategy(AppHarness& h) {
    return orv::test::wait_until([&] {
        h.frames.app_frame(*h.app);
        const auto& runs = h.app->active_slot.strategy_state.runs;
        return !runs.empty() && !runs.front().broker.closed_trades.empty() && h.app->active_slot.chart.strategy_marks;
    });
}

TEST(StrategyTesterApp, APineStrategyOnTheDemoChartFillsTheReportAndRerunsWithNewProperties) {
    AppHarness h;
    std::filesystem::create_directories(h.app->workspace.dir / "scripts");
    std::ofstream(h.app->workspace.dir / "scripts" / "swing.pine") << kSwing;
    ASSERT_TRUE(add_chart_script(*h.app, "swing.pine"));
    ASSERT_TRUE(run_until_strategy(h));

    ChartSlot& slot = h.app->active_slot;
    const engine::StrategyRun& run = slot.strategy_state.runs.front();
    EXPECT_EQ(run.name, "Swing");
    EXPECT_DOUBLE_EQ(run.broker.props.initial_capital, 1000.0);
    ASSERT_TRUE(slot.chart.strategy_marks);
    EXPECT_EQ(slot.chart.strategy_marks->fill_marks.size(), run.broker.fills.size());
    EXPECT_FALSE(slot.chart.strategy_marks->fill_marks.empty());

    // The Report tab shows the run.
    RecordingPainter painter;
    h.frames.frame([&] {
        PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
        if (auto settings = strategy_report_panel({h.app->active_slot, h.app->strategy_props, h.app->workspace}, env,
                                                  {{0, 500}, {1400, 880}}))
            open_strategy_settings(*h.app, std::move(*settings));
    });
    const auto shown = testing_util::texts(painter);
    EXPECT_NE(std::ranges::find(shown, "Swing"), shown.end());
    EXPECT_NE(std::ranges::find(shown, "Total P&L"), shown.end());

    // Choosing a run stores it and makes the next frame rebuild the marks;
    // the export writes the trade list to the workspace's exports folder.
    const ReportAction choose_and_export[] = {{ReportAction::Kind::ChooseRun, ReportTab::Overview, run.id},
                                              {ReportAction::Kind::Export}};
    EXPECT_FALSE(
        apply_report_actions({h.app->active_slot, h.app->strategy_props, h.app->workspace}, choose_and_export));
    EXPECT_EQ(slot.strategy_state.selected_run, run.id);
    EXPECT_EQ(slot.strategy_state.run_key, engine::RunKey{});
    const auto file = h.app->workspace.dir / "exports" / "Swing trades.csv";
    EXPECT_EQ(slot.strategy_state.export_status, "Saved to " + file.string());
    EXPECT_TRUE(std::filesystem::exists(file));
    h.frames.app_frame(*h.app);
    EXPECT_NE(slot.strategy_state.run_key, engine::RunKey{});

    // The settings button asks for the dialog with the declared and the current properties.
    base::json::Value overrides = base::json::Value::object();
    overrides.set("initial_capital", 5000.0);
    ASSERT_TRUE(store_strategy_props(h.app->strategy_props, h.app->workspace, "swing.pine", overrides));
    // The run chosen above is made again off the frame; the button acts on a shown run.
    ASSERT_TRUE(run_until_strategy(h));
    const ReportAction open[] = {{ReportAction::Kind::OpenSettings}};
    auto settings = apply_report_actions({h.app->active_slot, h.app->strategy_props, h.app->workspace}, open);
    ASSERT_TRUE(settings);
    open_strategy_settings(*h.app, std::move(*settings));
    ASSERT_TRUE(h.app->modal);
    const StrategyPropsForm* form = dialog_state<StrategyPropsForm>(*h.app->modal);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->script_id, "swing.pine");
    EXPECT_EQ(form->script_name, "Swing");
    EXPECT_DOUBLE_EQ(form->declared.initial_capital, 1000.0);
    EXPECT_DOUBLE_EQ(form->edited.initial_capital, 5000.0);

    // The re-run recompiles the script with the new properties.
    rerun_strategy_scripts(*h.app, "swing.pine");
    orv::test::wait_until([&] {
        h.frames.app_frame(*h.app);
        const auto& runs = slot.strategy_state.runs;
        return !runs.empty() && runs.front().broker.props.initial_capital == 5000.0;
    });
    ASSERT_FALSE(slot.strategy_state.runs.empty());
    EXPECT_DOUBLE_EQ(slot.strategy_state.runs.front().broker.props.initial_capital, 5000.0);
    EXPECT_DOUBLE_EQ(slot.strategy_state.runs.front().report.initial_capital, 5000.0);

    // A Python strategy is replayed by the tester, which reads the overrides
    // itself: the re-run makes the next frame recompute its chart's runs.
    ChartScript python;
    python.path = "flip.py";
    slot.scripts.push_back(std::move(python));
    ASSERT_NE(slot.strategy_state.run_key, engine::RunKey{});
    rerun_strategy_scripts(*h.app, "flip.py");
    EXPECT_EQ(slot.strategy_state.run_key, engine::RunKey{});
    slot.scripts.pop_back();
}

}  // namespace
}  // namespace orv::app
