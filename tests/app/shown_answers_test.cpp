// A control that was used shows what it did, where the user looks, and what
// it shows moves nothing else out from under the pointer.
#include "app/chart_slot.hpp"
#include "app/dialogs/indicator_picker.hpp"
#include "app/paper/paper_state.hpp"
#include "tests/app/staged_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>

namespace orv::app {
namespace {

using testing_util::StagedWindow;

TEST(ShownAnswers, TheOnChartMarkCountsTheStudy) {
    EXPECT_EQ(picker_on_chart_text(0), "");
    EXPECT_TRUE(picker_on_chart_text(1).ends_with("  1 on the chart"));
    EXPECT_TRUE(picker_on_chart_text(2).ends_with("  2 on the chart"));
}

// Choosing an indicator in the picker (which stays open for more) marks its
// row with how many of it the chart now holds.
TEST(ShownAnswers, TheIndicatorPickerShowsAStudyWasAdded) {
    StagedWindow w("indicators");
    ASSERT_TRUE(w.shows("Bollinger Bands"));
    EXPECT_FALSE(w.painted(picker_on_chart_text(1)));
    const auto count = [&] {
        return std::ranges::count_if(w.h.app->active_slot.chart.studies, [](const StudyEntry& s) {
            return s.instance.entry && s.instance.entry->name == "Bollinger Bands";
        });
    };
    ASSERT_EQ(count(), 0);
    ASSERT_TRUE(w.click_text("Bollinger Bands"));
    ASSERT_EQ(count(), 1);
    EXPECT_TRUE(w.shows(picker_on_chart_text(1)));
    ASSERT_TRUE(w.click_text("Bollinger Bands"));
    ASSERT_EQ(count(), 2);
    EXPECT_TRUE(w.shows(picker_on_chart_text(2)));
    // The mark sits on the row it speaks of.
    const LoggedText* row = w.text("Bollinger Bands");
    const LoggedText* mark = w.text(picker_on_chart_text(2));
    ASSERT_TRUE(row && mark);
    EXPECT_NEAR(row->rect.center().y, mark->rect.center().y, 3.0f);
}

// The new paper account's refusal of a capital appears as it is typed, under
// its field on a line kept for it: Cancel and Create stay where the pointer
// aims at them.
TEST(ShownAnswers, APaperAccountRefusalMovesNeitherButton) {
    StagedWindow w("paper-account");
    ASSERT_TRUE(w.click("paper-initial"));
    ASSERT_TRUE(w.ui.find("Create") && w.ui.find("Cancel"));
    const Rect create = w.ui.find("Create")->rect, cancel = w.ui.find("Cancel")->rect;
    w.ui.press(ImGuiKey_A, ImGuiMod_Ctrl, 2);
    w.ui.type("0", 3);
    ASSERT_TRUE(w.shows("Capital has to be above zero."));
    EXPECT_EQ(w.ui.find("Create")->rect, create);
    EXPECT_EQ(w.ui.find("Cancel")->rect, cancel);
    // A name already taken is said on a line kept above the buttons, and moves nothing either.
    w.ui.press(ImGuiKey_A, ImGuiMod_Ctrl, 2);
    w.ui.type("1000", 3);
    EXPECT_FALSE(w.painted("Capital has to be above zero."));
    ASSERT_TRUE(w.click("paper-name"));
    w.ui.press(ImGuiKey_A, ImGuiMod_Ctrl, 2);
    w.ui.type(w.h.app->paper.active.name, 3);
    EXPECT_TRUE(w.shows("There's already an account with this name."));
    EXPECT_EQ(w.ui.find("Create")->rect, create);
    EXPECT_EQ(w.ui.find("Cancel")->rect, cancel);
}

}  // namespace
}  // namespace orv::app
