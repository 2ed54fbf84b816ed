// Renaming or moving a script in the explorer, driven by its keys (F2 and a
// typed name, Ctrl+X and Ctrl+V): refused while anything names the script by
// its path (another chart of the layout, an alert, the screener's column, the
// lab's setup, another stored layout), with words that name them all; done
// when nothing does.
#include "app/alerts/alerts_state.hpp"
#include "app/chart_slots.hpp"
#include "app/chart/mod/saved.hpp"
#include "app/lab/lab_state.hpp"
#include "app/layout_ops.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/layouts/layout.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/screener/screen_state.hpp"
#include "app/window_actions.hpp"
#include "core/settings.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/lab/lab_setup.hpp"
#include "tests/app/editor_tab_fixture.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace orv::app {
namespace {

using testing_util::text_rect;

struct ExplorerRename : testing_util::EditorTabFixture {
    void SetUp() override {
        EditorTabFixture::SetUp();
        std::filesystem::create_directories(dir / "mine");
        write("osc.pine", "//@version=5\nindicator(\"Osc\")\nplot(close, \"Fast\")\n");
        write("free.pine", "//@version=5\nindicator(\"Free\")\nplot(close)\n");
        // Two charts: the script goes on the second, not on the one the editor runs on.
        set_layout_grid(store_write_for_tests(), *h.app, LayoutGrid::TwoCols);
        with_chart_at(*h.app, 1, [](App& a) { EXPECT_TRUE(add_chart_script(a, "osc.pine")); });
        frames(3);
    }
    // A click on the explorer's row of `name`: it is selected and the explorer takes the keys.
    void select(std::string_view name) {
        frames(40);  // well after any earlier press, so the next is no double click
        const auto row = text_rect(painter, name);
        ASSERT_TRUE(row) << name << " is not listed";
        click(row->center());
        frames(2);
    }
    void rename(std::string_view from, std::string_view typed) {
        select(from);
        key(ImGuiKey_F2);
        ASSERT_TRUE(e.rename) << "F2 started no rename";
        frames(2);
        key(ImGuiKey_A, ImGuiMod_Ctrl);
        type(typed);
        key(ImGuiKey_Enter);
        frames(2);
    }
    bool exists(std::string_view rel) const { return std::filesystem::exists(dir / rel); }
};

TEST_F(ExplorerRename, AScriptAnythingUsesIsNeitherRenamedNorMovedAndTheWordsNameWhatUsesIt) {
    App& app = *h.app;
    // Nothing names free.pine: it is renamed.
    rename("free.pine", "freer");
    EXPECT_TRUE(exists("freer.pine"));
    EXPECT_FALSE(exists("free.pine"));

    // The second chart of the layout runs osc.pine.
    rename("osc.pine", "fast");
    EXPECT_TRUE(exists("osc.pine")) << "renamed under another chart of the layout";
    EXPECT_FALSE(exists("fast.pine"));
    EXPECT_EQ(e.status_text, "osc.pine is in use by another chart of the layout. Take it off them before renaming it.");
    EXPECT_TRUE(text_rect(painter, e.status_text)) << "the explorer does not show the words";

    // An alert, the screener's column, the lab's setup and another layout name it too.
    engine::Alert alert;
    alert.symbol = app.active_slot.chart.symbol.id;
    alert.tf = "1h";
    alert.condition = engine::condition::Plot{0, "Osc", 0, "Osc Fast", engine::AlertOp::Crossing, {}, "k-osc"};
    alert.study_spec = engine::StudySpec{"pine:osc.pine", base::json::Value::object()};
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), app.alerts.runtime, app.workspace, alert));
    app.screener.setup.script = ScreenScriptPine{"osc.pine", 0};
    app.screener.setup_loaded = true;
    app.lab_state.setup_loaded = true;
    app.lab.params["pine:osc.pine"] = {};
    LayoutState other;
    ChartState chart;
    chart.studies.push_back(SavedStudy{"pine:osc.pine", {}, {}, true, 0, "k-other"});
    other.charts = {chart};
    ASSERT_TRUE(core::save_layout(store_write_for_tests(), app.workspace, 77, "Weekly", layout_state_to_json(other)));
    const std::string uses =
        "another chart of the layout, the layout Weekly, an alert, the screener's script column and the strategy "
        "lab's setup";
    rename("osc.pine", "fast");
    EXPECT_TRUE(exists("osc.pine"));
    EXPECT_EQ(e.status_text, "osc.pine is in use by " + uses + ". Take it off them before renaming it.");

    // Cut, then pasted into a folder: the move is refused with the same words.
    select("osc.pine");
    key(ImGuiKey_X, ImGuiMod_Ctrl);
    select("mine");
    key(ImGuiKey_V, ImGuiMod_Ctrl);
    EXPECT_TRUE(exists("osc.pine")) << "moved under everything that uses it";
    EXPECT_FALSE(exists("mine/osc.pine"));
    EXPECT_EQ(e.status_text, "osc.pine is in use by " + uses + ". Take it off them before moving it.");

    // The folder that holds a script in use is refused too.
    write("mine/inner.pine", "//@version=5\nindicator(\"Inner\")\nplot(close)\n");
    app.lab.params["pine:mine/inner.pine"] = {};
    rename("mine", "yours");
    EXPECT_TRUE(exists("mine/inner.pine"));
    EXPECT_EQ(e.status_text, "mine is in use by the strategy lab's setup. Take it off them before renaming it.");
}

// Used by the active chart alone, the refusal keeps the chart's own words.
TEST_F(ExplorerRename, OnlyTheActiveChartUsingItKeepsTheChartsWords) {
    ASSERT_TRUE(add_chart_script(*h.app, "free.pine"));
    frames(3);
    rename("free.pine", "freer");
    EXPECT_TRUE(exists("free.pine"));
    EXPECT_EQ(e.status_text, "Take its scripts off the chart before renaming it.");
}

}  // namespace
}  // namespace orv::app
