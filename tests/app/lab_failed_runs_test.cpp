// The lab with a strategy that fails on every run: a walk-forward shows that
// every run failed, with the script's words, instead of tiles and rows of
// zeros, and a portfolio in which no symbol could be tested says why.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_setup.hpp"
#include "app/lab/lab_state.hpp"
#include "app/lab/lab_tab.hpp"
#include "app/lab/results_view.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/steps/steps.hpp"
#include "engine/lab/param_rows.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

using testing_util::chart_scripts_settle;
using testing_util::text_rect;

struct FailingLabPanel {
    static void draw(App& app, PanelEnv& env) {
        (void)lab_tab(store_write_for_tests(), lab_context(app), env, {{0, 380}, {1400, 880}});
    }
};

struct FailingStrategyLab : testing_util::PanelFrame<FailingLabPanel> {
    // The script's error as the chart and the lab's runs tell it.
    static constexpr std::string_view kWords = "Line 5: the feed ran dry";

    // A strategy with one input that stops on its first bar, on the chart.
    void put_failing_strategy_on_chart() {
        App& app = *h.app;
        ASSERT_TRUE(app.chart_scripts);
        std::filesystem::create_directories(app.chart_scripts->folder);
        std::ofstream(app.chart_scripts->folder / "fails.pine")
            << "//@version=6\nstrategy(\"fails\")\nlen = input.int(10, \"Length\")\nif bar_index == 0\n"
               "    runtime.error(\"the feed ran dry\")\nplot(ta.sma(close, len))\n";
        ASSERT_TRUE(add_chart_script(app.chart_scripts, app.active_slot.chart, app.active_slot.scripts, "fails.pine"));
        ASSERT_TRUE(chart_scripts_settle(app));
        auto strategy = lab_strategy_source(lab_context(app));
        ASSERT_TRUE(strategy) << strategy.error();
        auto& rows = engine::lab_param_rows(app.lab, *strategy->entry);
        ASSERT_GE(rows.size(), 1u);
        rows[0].on = true;
        rows[0].range = engine::IntRange{5, 9, 2};
    }
    // Frames, with the hub's events, until the run is over or two minutes passed.
    bool run_ends() {
        App& app = *h.app;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (lab_busy(app.lab_state) && std::chrono::steady_clock::now() < deadline) {
            dispatch_hub_events(app);
            lab_frame_step(store_write_for_tests(), lab_context(app));
            draw();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !lab_busy(app.lab_state);
    }
};

TEST_F(FailingStrategyLab, AWalkForwardWhoseRunsAllFailSaysSoWithTheScriptsWords) {
    App& app = *h.app;
    put_failing_strategy_on_chart();
    if (HasFatalFailure()) return;
    std::vector<Bar> bars(800);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double c = 100.0 + 10.0 * std::sin(double(i) / 9.0);
        bars[i] = {std::int64_t(i) * 3'600'000, c, c + 1, c - 1, c, 10};
    }
    app.active_slot.chart.bars = std::move(bars);
    app.lab.mode = LabMode::WalkForward;
    app.lab.in_sample = 300;
    app.lab.out_sample = 100;
    start_lab_run(store_write_for_tests(), lab_context(app));
    ASSERT_TRUE(run_ends()) << app.lab_state.status;
    ASSERT_TRUE(app.lab_state.walk_forward) << app.lab_state.status;
    const auto& failures = app.lab_state.walk_forward->failures;
    ASSERT_GT(failures.count, 0u);
    EXPECT_NE(failures.first.find(kWords), std::string::npos) << failures.first;
    draw();
    const std::string told = fmt::format(fmt::runtime(kLabAllRunsFailed), failures.count, failures.first);
    EXPECT_TRUE(text_rect(painter, told)) << "the view names the failure";
    // No figures that read as a result: no tiles, no chart, no rows of zeros.
    for (std::string_view caption : {"Out-of-sample P&L", "Efficiency", "Profitable windows", "Trades"})
        EXPECT_FALSE(text_rect(painter, caption)) << caption;
    EXPECT_FALSE(text_rect(painter, kLabEfficiencyNote));
}

TEST_F(FailingStrategyLab, APortfolioInWhichNoSymbolRanGivesTheScriptsWords) {
    App& app = *h.app;
    put_failing_strategy_on_chart();
    if (HasFatalFailure()) return;
    app.lab.mode = LabMode::Portfolio;
    app.lab.universe = PresetUniverse{"Crypto majors"};
    app.lab.port_bars = 300;
    start_lab_run(store_write_for_tests(), lab_context(app));
    ASSERT_TRUE(run_ends()) << app.lab_state.status;
    const std::string& status = app.lab_state.status;
    EXPECT_TRUE(status.starts_with(kLabNoSymbolTested)) << status;
    EXPECT_NE(status.find(kWords), std::string::npos) << "the script's words: " << status;
    draw();
    EXPECT_TRUE(text_rect(painter, status)) << "the status line shows it";
}

// The refusal's words, for no, one and several symbols that couldn't run.
TEST(LabUntested, TheRefusalNamesTheFirstFailureAndCountsTheOthers) {
    struct Case {
        std::vector<std::string> failed;
        std::string text;
    };
    const Case cases[] = {
        {{}, "No symbol could be tested."},
        {{"BTCUSDT: Line 5: the feed ran dry"}, "No symbol could be tested. BTCUSDT: Line 5: the feed ran dry"},
        {{"BTCUSDT: a", "ETHUSDT: b", "SOLUSDT: c"}, "No symbol could be tested. BTCUSDT: a; 2 more couldn't run."},
    };
    for (const Case& c : cases) EXPECT_EQ(lab_untested_text(c.failed), c.text);
}

}  // namespace
}  // namespace orv::app
