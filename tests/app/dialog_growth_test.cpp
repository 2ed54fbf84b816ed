// A dialog that grows while it is open (a row that a choice brings, a row of
// chips after the first symbol) keeps its top edge: what the pointer was
// aimed at stays where it was, frame after frame.
#include "app/alerts/alert_dialog.hpp"
#include "app/dialog_openers.hpp"
#include "app/dialog_forms_state.hpp"
#include "app/modal_state.hpp"
#include "app/chart_slot.hpp"
#include "app/steps/steps.hpp"
#include "app/chart/mod/studies.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// The dialog's frame as last drawn: its top and its height.
std::optional<Rect> dialog_frame() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name) == "##modal" && w->WasActive)
            return Rect{{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
    return std::nullopt;
}

struct GrowingDialog {
    AppHarness h;
    App& app = *h.app;
    test::UiDriver ui{h.frames, [this] { h.frames.app_frame(app); }};

    explicit GrowingDialog(Vec2 size) {
        app.modal.reset();
        h.frames.resize(size);
        EXPECT_TRUE(test::wait_until([&] {
            ui.step();
            return app.active_slot.chart.bars.size() > 100;
        })) << "the chart never got its bars";
        ui.step(4);
    }
    // Frames for a second and a half of the window's clock, each dialog frame kept.
    std::vector<Rect> watch(int frames = 90) {
        std::vector<Rect> out;
        for (int i = 0; i < frames; ++i) {
            ui.step();
            if (const auto f = dialog_frame()) out.push_back(*f);
        }
        return out;
    }
};

std::string size_text(Vec2 s) { return std::to_string(int(s.x)) + "x" + std::to_string(int(s.y)); }

void expect_one_top(const std::vector<Rect>& frames, float top, std::string_view when) {
    ASSERT_FALSE(frames.empty()) << "no dialog " << when;
    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_NEAR(frames[i].min.y, top, 0.5f) << "the dialog moved " << when << ", " << i << " frames on";
}

// What the dialog has no room for comes out of its form or its list: its
// buttons stay whole in the frame and above the window's foot.
void expect_whole_in_reach(const test::UiDriver& ui, std::string_view label, Vec2 window) {
    const auto item = ui.find(label);
    ASSERT_TRUE(item) << "no " << label;
    EXPECT_TRUE(test::UiDriver::reachable_point(*item)) << label << " is out of reach";
    EXPECT_LE(item->rect.max.y, item->window_clip.max.y + 0.5f) << label << " is cut by the frame";
    EXPECT_LE(item->rect.max.y, window.y - 24.0f) << label << " runs to the window's foot";
}

constexpr Vec2 kSizes[] = {{1280.0f, 720.0f}, {1440.0f, 900.0f}, {2560.0f, 1440.0f}};

// Watching a study's plot brings the "Compared with" row: the dialog grows
// downwards and its top, with the Watch drop-down, stays.
TEST(DialogGrowth, TheAlertDialogKeepsItsTopWhenAPlotBringsItsComparisonRow) {
    for (const Vec2 size : kSizes) {
        SCOPED_TRACE(size_text(size));
        GrowingDialog w(size);
        Chart& chart = w.app.active_slot.chart;
        const std::uint64_t uid = add_study_with_defaults(chart, *series::find_builtin("rsi"), {});
        ASSERT_TRUE(test::wait_until([&] {
            w.ui.step();
            const StudyEntry* s = find_study(chart, uid);
            return s && !s->instance.outputs.values.empty() && !s->instance.outputs.values[0].empty();
        }));
        open_alert_dialog(w.app, std::nullopt);
        const std::vector<Rect> opened = w.watch(30);
        ASSERT_FALSE(opened.empty());
        const Rect before = opened.back();
        const auto watch = w.ui.find("alert-watch");
        ASSERT_TRUE(watch);
        ASSERT_TRUE(w.ui.click("alert-watch"));
        // Named as the legend names the study.
        ASSERT_TRUE(w.ui.click(study_title(*find_study(chart, uid), true) + ": RSI"));
        const std::vector<Rect> after = w.watch();
        expect_one_top(after, before.min.y, "after a plot was chosen");
        EXPECT_TRUE(std::ranges::any_of(w.ui.texts(), [](const LoggedText& t) { return t.text == "Compared with"; }))
            << "no comparison row came";
        const auto watch_after = w.ui.find("alert-watch");
        ASSERT_TRUE(watch_after);
        EXPECT_NEAR(watch_after->rect.min.y, watch->rect.min.y, 0.5f) << "Watch moved under the pointer";
        expect_whole_in_reach(w.ui, "Create", size);
    }
}

// The first symbol of a new index brings the row of chips in place of "No
// symbols yet": the dialog keeps its top, and the search field its place.
TEST(DialogGrowth, NewIndexKeepsItsTopWhenItsFirstSymbolComes) {
    for (const Vec2 size : kSizes) {
        SCOPED_TRACE(size_text(size));
        GrowingDialog w(size);
        apply_still_scene(store_write_for_tests(), w.app, "index-edit");
        const std::vector<Rect> opened = w.watch(30);
        ASSERT_FALSE(opened.empty());
        ASSERT_TRUE(w.ui.click("index-search"));
        w.ui.type("AAPL", 2);
        ASSERT_TRUE(test::wait_until([&] {
            w.ui.step();
            return w.ui.find("row0").has_value();
        })) << "the search found nothing";
        const std::vector<Rect> typed = w.watch(30);
        expect_one_top(typed, opened.back().min.y, "while the search answered");
        expect_whole_in_reach(w.ui, "Create", size);
        const auto field = w.ui.find("index-search");
        ASSERT_TRUE(field);
        w.ui.press(ImGuiKey_Enter);
        const std::vector<Rect> added = w.watch();
        expect_one_top(added, opened.back().min.y, "after the first symbol");
        ASSERT_TRUE(w.ui.find("index-chip-x#0") || w.ui.find("index-chip-x")) << "no chip for the symbol";
        const auto field_after = w.ui.find("index-search");
        ASSERT_TRUE(field_after);
        EXPECT_NEAR(field_after->rect.min.y, field->rect.min.y, 0.5f) << "the search field moved under the pointer";
        expect_whole_in_reach(w.ui, "Create", size);
    }
}

}  // namespace
}  // namespace orv::app
