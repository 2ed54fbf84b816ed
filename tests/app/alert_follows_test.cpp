// What a stored alert shows of the study, line and plot it watches, driven
// through the window as a user drives it: a study's inputs changed in its
// settings reach the stored alert at once (a kill straight after keeps them),
// the Watch list names two studies of one script apart, a line alert on a
// segment that has ended says why it cannot fire, and a plot alert whose plot
// cannot be told from another of its title waits for the user.
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/dialog_openers.hpp"
#include "app/frame.hpp"
#include "app/modal_state.hpp"
#include "app/steps/steps.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/window_actions.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_plot.hpp"
#include "engine/alerts/alert_series.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "script/alert_studies.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace orv::app {
namespace {

using testing_util::AppHarness;

struct AlertsFollow : ::testing::Test {
    AppHarness h;
    App& app = *h.app;
    test::UiDriver ui{h.frames, [this] { h.frames.app_frame(app); }};

    AlertsFollow() {
        app.frame_body = &app_frame_update;
        app.modal.reset();
        EXPECT_TRUE(test::wait_until([&] {
            ui.step();
            return app.active_slot.chart.bars.size() > 100;
        })) << "the chart never got its bars";
    }
    const LoggedText* text_starting(std::string_view start) const {
        const auto t = std::ranges::find_if(ui.texts(), [&](const LoggedText& x) { return x.text.starts_with(start); });
        return t == ui.texts().end() ? nullptr : &*t;
    }
    // A button of a study's legend row: shown while the pointer is over the row.
    bool click_legend_button(std::string_view title, std::uint64_t id, std::string_view button) {
        const LoggedText* row = text_starting(title);
        if (!row) return false;
        h.frames.pointer_at(row->rect.center());
        ui.step(3);
        const std::string suffix = "#study" + std::to_string(id) + "#" + std::string(button);
        const auto b = std::ranges::find_if(ui.items(), [&](const LoggedItem& i) { return i.key.ends_with(suffix); });
        if (b == ui.items().end()) return false;
        ui.click_at(b->rect.center());
        return true;
    }
    // The number field on the row of the dialog's label `label`: one click
    // puts the caret in it, then the typed value and Enter.
    bool type_into_row(std::string_view label, std::string_view typed) {
        // The label as the dialog shows it (the dialog also lays its tabs out unseen to measure them).
        const auto t = std::ranges::find_if(ui.texts(), [&](const LoggedText& x) {
            return x.text == label && x.window.find("measure") == std::string::npos;
        });
        if (t == ui.texts().end()) return false;
        const float y = t->rect.center().y, right = t->rect.max.x;
        const auto field = std::ranges::find_if(ui.items(), [&](const LoggedItem& i) {
            return i.rect.min.x > right && i.rect.min.y <= y && i.rect.max.y >= y && i.key == "int";
        });
        if (field == ui.items().end()) return false;
        const Vec2 at = field->rect.center();
        ui.step(30);  // well after any click, so the press is no double click
        ui.click_at(at);
        ui.press(ImGuiKey_A, ImGuiMod_Ctrl);
        ui.type(typed);
        ui.press(ImGuiKey_Enter, 0, 2);
        return true;
    }
    // What the alerts table holds now, read as the next start reads it.
    engine::Alert stored_alert() {
        auto ws = core::load_workspace(h.dir.path());
        EXPECT_TRUE(ws);
        if (!ws) return {};
        const engine::AlertRuntime rt = engine::load_alert_runtime(store_write_for_tests(), *ws, {});
        EXPECT_EQ(rt.alerts.size(), 1u);
        return rt.alerts.empty() ? engine::Alert{} : rt.alerts.back().alert;
    }
};

std::string inputs_text(const engine::Alert& a) {
    return a.study_spec ? base::json::to_compact(a.study_spec->inputs) : std::string();
}

TEST_F(AlertsFollow, AStudysNewInputsReachItsStoredAlertWhenTheyAreMade) {
    Chart& chart = app.active_slot.chart;
    const std::uint64_t uid = add_study_with_defaults(chart, *series::find_builtin("rsi"), {});
    open_study_alert_dialog(app, uid);
    auto* f = app.modal ? dialog_state<AlertDialogFrame>(*app.modal) : nullptr;
    ASSERT_TRUE(f && f->form);
    ASSERT_TRUE(save_alert_dialog(store_write_for_tests(), app, *f->form));
    app.modal.reset();
    ASSERT_NE(inputs_text(stored_alert()).find("\"length\":{\"Int\":14}"), std::string::npos);

    // The legend's gear opens the settings; the user types a new length and presses Ok.
    ui.step(4);
    ASSERT_TRUE(click_legend_button("RSI 14", uid, "gear")) << "no settings button on the RSI's row";
    ASSERT_TRUE(app.modal) << "the settings did not open";
    ui.step(3);
    ASSERT_TRUE(type_into_row("RSI Length", "21")) << "no RSI Length field in the settings";
    // Enter takes the form's default action; else the Ok button does.
    if (app.modal) {
        ASSERT_TRUE(ui.click("Ok")) << "no Ok button";
    }
    ui.step(2);
    ASSERT_FALSE(app.modal);
    ASSERT_EQ(std::get<std::int64_t>(find_study(chart, uid)->instance.inputs.values.at("length")), 21);
    // No save and no close: the window could be killed here.
    EXPECT_NE(inputs_text(stored_alert()).find("\"length\":{\"Int\":21}"), std::string::npos)
        << inputs_text(stored_alert());
}

// Two studies of one script with other inputs are told apart in the Watch
// list as the legend tells them apart: by their inputs after the name.
TEST_F(AlertsFollow, TheWatchListNamesTwoStudiesOfOneScriptAsTheLegendDoes) {
    std::filesystem::create_directories(app.chart_scripts->folder);
    std::ofstream(app.chart_scripts->folder / "osc.pine")
        << "//@version=5\nindicator(\"Osc\")\nfast = input.int(5, \"Fast\")\nplot(ta.ema(close, fast), \"Fast\")\n";
    ASSERT_TRUE(add_chart_script(app, "osc.pine"));
    ASSERT_TRUE(add_chart_script(app, "osc.pine"));
    ASSERT_TRUE(testing_util::chart_scripts_settle(app));
    Chart& chart = app.active_slot.chart;
    std::vector<std::uint64_t> ids;
    for (const StudyEntry& s : chart.studies)
        if (s.instance.entry && s.instance.entry->id == "pine:osc.pine") ids.push_back(s.id);
    ASSERT_EQ(ids.size(), 2u);
    series::Inputs slow = find_study(chart, ids[1])->instance.inputs;
    slow.values["fast"] = std::int64_t{9};
    ASSERT_TRUE(rebuild_study_inputs(chart, ids[1], slow));
    ASSERT_TRUE(testing_util::chart_scripts_settle(app));
    ui.step(3);
    std::vector<std::string> legend;
    for (const LoggedText& t : ui.texts())
        if (t.text.starts_with("Osc ")) legend.push_back(t.text);
    ASSERT_EQ(legend, (std::vector<std::string>{"Osc 5", "Osc 9"})) << "the legend names them so";

    open_alert_dialog(app);
    ui.step(3);
    const auto watch =
        std::ranges::find_if(ui.items(), [](const LoggedItem& i) { return i.key.ends_with("alert-watch"); });
    ASSERT_NE(watch, ui.items().end()) << "no Watch list";
    ui.click_at(watch->rect.center());
    ui.step(2);
    // The list's entries, as its rows report them.
    std::vector<std::string> offered;
    for (const LoggedItem& i : ui.items())
        if (i.label.starts_with("Osc")) offered.push_back(i.label);
    EXPECT_EQ(offered, (std::vector<std::string>{"Osc 5: Fast", "Osc 5: any alert() call", "Osc 9: Fast",
                                                 "Osc 9: any alert() call"}));
}

// Two untitled plots share the title the study's name gives them. Made on
// the first, the alert watches it while the script stays as it was; once
// the script's plots change order, it cannot tell which was its plot: its
// row says so and it watches nothing until the user opens it and saves it.
TEST_F(AlertsFollow, AnAlertOnOneOfTwoPlotsOfATitleWaitsForTheUserWhenTheScriptChanges) {
    apply_still_scene(store_write_for_tests(), app, "widget:alerts");
    ScriptClock clock = std::chrono::steady_clock::now();
    app.chart_scripts->now = [&clock] { return clock; };
    const auto folder = app.chart_scripts->folder;
    std::filesystem::create_directories(folder);
    auto write = [&](std::string_view plots) {
        std::ofstream(folder / "u.pine", std::ios::trunc) << "//@version=5\nindicator(\"U\")\n" << plots;
    };
    write("plot(close)\nplot(close * 2)\n");
    ASSERT_TRUE(add_chart_script(app, "u.pine"));
    ASSERT_TRUE(testing_util::chart_scripts_settle(app));
    Chart& chart = app.active_slot.chart;
    const auto study = std::ranges::find_if(
        chart.studies, [](const StudyEntry& s) { return s.instance.entry && s.instance.entry->id == "pine:u.pine"; });
    ASSERT_NE(study, chart.studies.end());
    const std::uint64_t uid = study->id;
    // Greater than a level the close is above and twice the close is too:
    // had the alert gone over to the other plot, it would fire all the same.
    open_study_alert_dialog(app, uid);
    auto* f = app.modal ? dialog_state<AlertDialogFrame>(*app.modal) : nullptr;
    ASSERT_TRUE(f && f->form);
    AlertDialog& d = *f->form;
    ASSERT_EQ(std::get<engine::condition::Plot>(d.sources[d.selected].condition).plot, 0u);
    ASSERT_TRUE(save_alert_dialog(store_write_for_tests(), app, d));
    app.modal.reset();
    const std::int64_t id = app.alerts.runtime.alerts.back().alert.id;
    auto problem = [&] { return script::alert_study_error(app.alerts.runtime, id); };
    ui.step(3);
    EXPECT_EQ(problem(), "") << "the alert on an unchanged script watches its plot";

    // The script's plots change order; the chart loads it again.
    write("plot(close * 2)\nplot(close)\n");
    clock += std::chrono::seconds(2);
    ASSERT_TRUE(testing_util::chart_scripts_settle(app));
    ui.step(3);
    EXPECT_EQ(problem(), engine::kAlertPlotMayHaveChanged);
    EXPECT_FALSE(chart_alert_values(app.alerts.runtime.alerts.back().alert, chart, 0).has_value())
        << "the alert took another plot";
    EXPECT_TRUE(text_starting(engine::kAlertPlotMayHaveChanged.substr(0, 20))) << "its row does not say so";

    // The user opens it from its row (a double click), checks the plot and saves it.
    const LoggedText* row = text_starting(engine::kAlertPlotMayHaveChanged.substr(0, 20));
    ASSERT_TRUE(row);
    const Vec2 at = row->rect.center();
    ui.step(30);
    h.frames.pointer_at(at);
    ui.step();
    for (int i = 0; i < 2; ++i) {
        h.frames.button(0, true);
        ui.step();
        h.frames.button(0, false);
        ui.step();
    }
    ui.step(2);
    f = app.modal ? dialog_state<AlertDialogFrame>(*app.modal) : nullptr;
    ASSERT_TRUE(f && f->form) << "the row's double click opened no alert";
    ASSERT_TRUE(f->form->primary_button);
    const auto b = *f->form->primary_button;
    ui.click_at({(b[0] + b[2]) * 0.5f, (b[1] + b[3]) * 0.5f});
    ui.step(3);
    ASSERT_FALSE(app.modal) << "the alert was not saved";
    EXPECT_EQ(problem(), "") << "saved again, the alert watches the plot the user chose";
}

// A line alert on a trend line whose segment ended before now can never
// fire: the price is compared with the line only where the line is. Its row
// says so, and says it no longer once the line is extended.
TEST_F(AlertsFollow, ALineAlertOnASegmentThatEndedSaysItCannotFire) {
    apply_still_scene(store_write_for_tests(), app, "widget:alerts");
    Chart& chart = app.active_slot.chart;
    const auto& bars = chart.bars;
    ASSERT_GT(bars.size(), 60u);
    Drawing line;
    line.id = new_drawing_id(chart);
    line.tool = DrawTool::TrendLine;
    line.pts = {Anchor{bars[bars.size() - 60].time, bars[bars.size() - 60].close},
                Anchor{bars[bars.size() - 20].time, bars[bars.size() - 20].close}};
    push_drawings_undo(chart);
    chart.drawings.push_back(line);
    ++chart.drawings_revision;
    open_alert_dialog(app, std::nullopt, *drawing_line(line, engine::AlertOp::Crossing));
    ui.step(3);
    auto* f = app.modal ? dialog_state<AlertDialogFrame>(*app.modal) : nullptr;
    ASSERT_TRUE(f && f->form && f->form->primary_button);
    ASSERT_TRUE(std::holds_alternative<engine::condition::Line>(f->form->sources[f->form->selected].condition));
    const auto b = *f->form->primary_button;
    ui.click_at({(b[0] + b[2]) * 0.5f, (b[1] + b[3]) * 0.5f});
    ui.step(3);
    ASSERT_FALSE(app.modal) << "the alert was not saved";
    ASSERT_EQ(app.alerts.runtime.alerts.size(), 1u);
    const std::int64_t id = app.alerts.runtime.alerts.back().alert.id;
    EXPECT_EQ(script::alert_study_error(app.alerts.runtime, id), engine::kAlertLineEnded);
    EXPECT_TRUE(text_starting(engine::kAlertLineEnded.substr(0, 20))) << "its row does not say why it cannot fire";

    // Extended to the right, the line goes on past now: the alert can fire again.
    chart.drawings.back().tool = DrawTool::Ray;
    ++chart.drawings_revision;
    ui.step(3);
    EXPECT_EQ(script::alert_study_error(app.alerts.runtime, id), "");
}

}  // namespace
}  // namespace orv::app
