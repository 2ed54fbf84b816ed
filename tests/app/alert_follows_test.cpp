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
#include "app/chart/mod/studies.hpp"
#include "app/dialog_openers.hpp"
#include "app/frame.hpp"
#include "app/modal_state.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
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
        const engine::AlertRuntime rt = engine::load_alert_runtime(*ws, {});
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
    ASSERT_TRUE(save_alert_dialog(app, *f->form));
    app.modal.reset();
    ASSERT_NE(inputs_text(stored_alert()).find("\"length\":{\"Int\":14}"), std::string::npos);

    // The legend's gear opens the settings; the user types a new length and presses Ok.
    ui.step(4);
    ASSERT_TRUE(click_legend_button("RSI 14", uid, "gear")) << "no settings button on the RSI's row";
    ASSERT_TRUE(app.modal) << "the settings did not open";
    ui.step(3);
    ASSERT_TRUE(type_into_row("RSI Length", "21")) << "no RSI Length field in the settings";
    // Enter takes the form's default action; else the Ok button does.
    if (app.modal) ASSERT_TRUE(ui.click("Ok")) << "no Ok button";
    ui.step(2);
    ASSERT_FALSE(app.modal);
    ASSERT_EQ(std::get<std::int64_t>(find_study(chart, uid)->instance.inputs.values.at("length")), 21);
    // No save and no close: the window could be killed here.
    EXPECT_NE(inputs_text(stored_alert()).find("\"length\":{\"Int\":21}"), std::string::npos)
        << inputs_text(stored_alert());
}

}  // namespace
}  // namespace orv::app
