// A script the user took off the chart stays off: the window is driven as a
// user drives it (the legend's remove button, a watchlist row), and the
// script comes back through none of the paths that put a chart's scripts on
// it again, with the editor saying it is not on the chart.
#include "app/chart/mod/dialog_states.hpp"
#include "app/editor/editor_context.hpp"
#include "app/layout_ops.hpp"
#include "app/layouts/layout.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_state.hpp"
#include "app/steps/steps.hpp"
#include "app/chart_slot.hpp"
#include "app/modal_state.hpp"
#include "app/chart_slots.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/window_actions.hpp"
#include "series/study.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace orv::app {
namespace {

using testing_util::AppHarness;

constexpr std::string_view kWidthScript =
    "//@version=5\n"
    "indicator(\"Keltner width\")\n"
    "len = input.int(20, \"Length\")\n"
    "mult = input.float(2.0, \"Mult\")\n"
    "plot(ta.ema(close, len) * mult / 100, \"Width\", color=color.orange)\n";
constexpr std::string_view kWidthPath = "kw.pine";
constexpr std::string_view kWidthEntry = "pine:kw.pine";

// The demo window with the script's file in the scripts folder, on a clock
// of the test's own for the scripts' file and environment checks.
struct RemovedScriptApp {
    AppHarness h;
    App& app = *h.app;
    test::UiDriver ui{h.frames, [this] { h.frames.app_frame(app); }};
    ScriptClock clock = std::chrono::steady_clock::now();

    RemovedScriptApp() {
        app.modal.reset();
        apply_still_scene(store_write_for_tests(), app, "tab:script,widget:watchlist");
        h.frames.set_frame_seconds(0.25);
        std::filesystem::create_directories(app.chart_scripts->folder);
        std::ofstream(app.chart_scripts->folder / kWidthPath) << kWidthScript;
        app.chart_scripts->now = [this] { return clock; };
        EXPECT_TRUE(test::wait_until([&] {
            ui.step();
            return app.active_slot.chart.bars.size() > 100;
        })) << "the chart never got its bars";
    }
    // The study of the script on the active chart, if it is there.
    StudyEntry* study() {
        for (StudyEntry& s : app.active_slot.chart.studies)
            if (s.instance.entry && s.instance.entry->id == kWidthEntry) return &s;
        return nullptr;
    }
    // Frames, with the scripts' clock past their next check, until every
    // compile and start has ended and every study has stepped.
    bool settle() {
        clock += std::chrono::seconds(2);
        return test::wait_until([&] {
            ui.step();
            const ChartSlot& slot = app.active_slot;
            return std::ranges::none_of(slot.scripts, [](const ChartScript& s) { return s.starting || s.compiling; }) &&
                   std::ranges::none_of(slot.chart.studies,
                                        [](const StudyEntry& s) { return s.instance.job != nullptr; });
        });
    }
    bool shows_text(std::string_view text) const {
        return std::ranges::any_of(ui.texts(), [&](const LoggedText& t) { return t.text.find(text) != t.text.npos; });
    }
    // The legend's remove button of the study: shown while the pointer is over its row.
    bool click_legend_remove(std::uint64_t id) {
        const std::string suffix = "#study" + std::to_string(id) + "#remove";
        auto button = [&]() -> std::optional<LoggedItem> {
            for (const LoggedItem& i : ui.items())
                if (i.key.ends_with(suffix)) return i;
            return std::nullopt;
        };
        const auto title =
            std::ranges::find_if(ui.texts(), [](const LoggedText& t) { return t.text.starts_with("Keltner width "); });
        if (title == ui.texts().end()) return false;
        h.frames.pointer_at(title->rect.center());
        ui.step(3);
        const auto b = button();
        if (!b) return false;
        ui.click_at(b->rect.center());
        return true;
    }
};

TEST(RemovedScript, StaysOffTheChartAcrossASymbolChangeAReloadAndTheEditor) {
    RemovedScriptApp w;
    App& app = w.app;
    ASSERT_TRUE(add_chart_script(app, kWidthPath));
    ASSERT_TRUE(w.settle());
    ASSERT_NE(w.study(), nullptr);
    // The user's own inputs and look.
    series::Inputs inputs = w.study()->instance.inputs;
    series::set_study_input(inputs, "length", std::int64_t{5});
    series::set_study_input(inputs, "mult", 4.0);
    ASSERT_TRUE(rebuild_study_inputs(app.active_slot.chart, w.study()->id, inputs));
    ASSERT_TRUE(w.settle());
    open_script_in_editor(editor_context(app), kWidthPath);
    w.ui.step(4);
    ASSERT_TRUE(w.shows_text("On the chart"));

    ASSERT_TRUE(w.click_legend_remove(w.study()->id));
    ASSERT_EQ(w.study(), nullptr) << "the legend's remove button left the study";
    ASSERT_TRUE(w.settle());
    EXPECT_TRUE(w.shows_text("Not on the chart"));

    // A watchlist row puts another symbol on the chart.
    const std::string before = app.active_slot.chart.symbol.id;
    const auto row = std::ranges::find_if(w.ui.texts(), [&](const LoggedText& t) {
        return t.text == "NVDA" && t.rect.min.x > w.h.frames.size().x * 0.6f;
    });
    ASSERT_NE(row, w.ui.texts().end()) << "no NVDA row in the watchlist";
    w.ui.click_at(row->rect.center());
    ASSERT_TRUE(test::wait_until([&] {
        w.ui.step();
        return app.active_slot.chart.symbol.id != before && app.active_slot.chart.bars.size() > 100;
    }));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.study(), nullptr) << "the removed script came back on the new symbol";
    EXPECT_TRUE(w.shows_text("Not on the chart"));

    // The strategy properties' rerun loads every record of the script again.
    rerun_strategy_scripts(app, kWidthPath);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.study(), nullptr) << "a reload of the script put it back";
    // What the layout keeps for the next start holds it no more.
    for (const ChartState& chart : layout_state_of_app(app).charts)
        for (const SavedStudy& s : chart.studies) EXPECT_NE(s.id, kWidthEntry);

    // Put back from the editor, it starts with its defaults as a new script does.
    run_script_from_editor(store_write_for_tests(), app);
    ASSERT_TRUE(w.settle());
    ASSERT_NE(w.study(), nullptr);
    EXPECT_TRUE(w.shows_text("On the chart"));
    app.on_exit();
}

}  // namespace
}  // namespace orv::app
