#include "app/notes/notes.hpp"
#include "app/panels.hpp"
#include "app/ui/scroll_fade.hpp"
#include "app/steps/toasts.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(Toasts, CardsFadeAtTheEndOfTheirLife) {
    struct Case {
        double age;
        float toast, note;
    };
    const Case cases[] = {
        {0.0, 1.0f, 1.0f}, {4.7, 1.0f, 0.6f}, {5.0, 1.0f, 0.0f}, {7.7, 0.5f, 0.0f}, {8.0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(alert_toast_opacity(c.age), c.toast, 1e-4) << c.age;
        EXPECT_NEAR(note_popup_opacity(c.age), c.note, 1e-4) << c.age;
    }
    NotesState notes;
    const auto now = std::chrono::steady_clock::now();
    post_note(notes, 0xE10E, "old", "", std::nullopt, true, {0, now - std::chrono::milliseconds(5000)});
    post_note(notes, 0xE10E, "new", "", std::nullopt, true, {0, now - std::chrono::milliseconds(4700)});
    EXPECT_TRUE(expire_note_popups(notes, now));
    ASSERT_EQ(notes.popups.size(), 1u);
    EXPECT_EQ(notes.popups[0].note.title, "new");
    EXPECT_EQ(notes.list.size(), 2u);  // the notices themselves stay
}

TEST(Toasts, CardsStayClearOfTheIconRailAndTheOpenSidebar) {
    constexpr float kRight = 1440.0f;
    for (const std::optional<float> sidebar :
         {std::optional<float>(), std::optional<float>(220.0f), std::optional<float>(560.0f)}) {
        const float left = toast_left(kRight, sidebar);
        const float covered_from = kRight - kIconRailWidth - sidebar.value_or(0.0f);
        EXPECT_LE(left + kToastWidth, covered_from - 8.0f) << sidebar.value_or(0.0f);
        EXPECT_GE(left + kToastWidth, covered_from - 24.0f) << "the cards keep to the right " << sidebar.value_or(0.0f);
    }
}

TEST(ScrollBars, ShowWhileScrollingThenFadeOut) {
    EXPECT_EQ(scroll_bar_visibility(10.0, -std::numeric_limits<double>::infinity()), 0.0f);
    EXPECT_EQ(scroll_bar_visibility(10.5, 10.0), 1.0f);
    EXPECT_NEAR(scroll_bar_visibility(10.95, 10.0), 0.5f, 1e-5);
    EXPECT_NEAR(scroll_bar_visibility(11.1, 10.0), 0.0f, 1e-6);
    EXPECT_EQ(scroll_bar_visibility(11.2, 10.0), 0.0f);
}

}  // namespace
}  // namespace orv::app
