// Enter in a dialog takes its main action wherever the keyboard's focus is
// on the form: in a field, and on a check box or an option that Tab reached,
// which keeps its value (Space is what ticks it).
#include "app/alerts/alerts_state.hpp"
#include "app/chart_slot.hpp"
#include "app/modal_state.hpp"
#include "app/scripting/props_cache.hpp"
#include "base/json_value.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// The control holding the keyboard's focus in the last frame.
std::optional<LoggedItem> focused(const test::UiDriver& ui) {
    const ImGuiID nav = ImGui::GetCurrentContext()->NavId;
    for (const LoggedItem& item : ui.items())
        if (item.id == nav) return item;
    return std::nullopt;
}

struct EnterOnACheck {
    const char* scene;  // the still words that open the dialog
    const char* page;   // the dialog's page holding check boxes, clicked first (none: its first)
    // What the dialog's main action left, read once it closed: true when it
    // was done and the check box Enter fell on kept its value.
    std::function<bool(App&, const std::string& check)> done;
};

// The ticks of the study's check boxes: its plots', its fills' and "Labels on price scale".
std::string study_boxes(const App& app) {
    std::string out;
    for (const StudyEntry& st : app.active_slot.chart.studies) {
        for (const PlotLook& p : st.look.plots) out += p.visible ? '1' : '0';
        out += '|';
        for (const FillLook& f : st.look.fills) out += f.visible ? '1' : '0';
        out += st.look.labels_on_scale ? "|1;" : "|0;";
    }
    return out;
}
std::string opened_boxes;  // study_boxes as the dialog opened

const EnterOnACheck kDialogs[] = {
    {"dialog:alert", nullptr,
     [](App& app, const std::string& check) {
         const auto& alerts = app.alerts.runtime.alerts;
         if (alerts.size() != 1) return false;
         const engine::Alert& a = alerts[0].alert;
         if (check == "check:alert-expires") return !a.expires.has_value();
         if (check == "check:alert-notify") return a.notify;
         if (check == "check:alert-sound") return a.sound;
         return false;
     }},
    {"chart-settings", nullptr,
     [](App& app, const std::string&) { return app.active_slot.chart.style == ChartStyle{}; }},
    {"strategy", nullptr,
     [](App& app, const std::string&) {
         // Ok stores the form's differences from the script's own: none.
         const base::json::Value stored = load_strategy_props(app.workspace, "example.pine");
         return stored.is_object() && stored.find("process_orders_on_close") == nullptr;
     }},
    {"add:macd,study:macd", "Style",
     [](App& app, const std::string& check) {
         // The study's boxes read as they did when the dialog opened.
         return check.starts_with("check:") && study_boxes(app) == opened_boxes;
     }},
};

TEST(DialogEnter, EnterOnACheckBoxTabReachedConfirmsTheDialogAndLeavesTheBox) {
    for (const EnterOnACheck& d : kDialogs) {
        SCOPED_TRACE(d.scene);
        AppHarness h(true, true, d.scene);
        App& app = *h.app;
        test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
        ui.step(10);
        ASSERT_TRUE(app.modal);
        opened_boxes = study_boxes(app);
        if (d.page) {
            ASSERT_TRUE(ui.click(d.page));
        }
        std::optional<LoggedItem> check;
        for (int i = 0; i < 60 && !check; ++i) {
            ui.press(ImGuiKey_Tab, 0, 2);
            if (auto f = focused(ui); f && f->key.starts_with("check:")) check = f;
        }
        ASSERT_TRUE(check) << "Tab reached no check box";
        ui.press(ImGuiKey_Enter, 0, 3);
        EXPECT_FALSE(app.modal) << "Enter on " << check->key << " did not confirm the dialog";
        EXPECT_TRUE(d.done(app, check->key))
            << "Enter on " << check->key << " changed it, or did not do the work: " << opened_boxes << " became "
            << study_boxes(app);
    }
}

}  // namespace
}  // namespace orv::app
