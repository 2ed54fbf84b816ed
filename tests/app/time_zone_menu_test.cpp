/*
 * Drives the time zone choices of a chart by typing and clicking, then reads the labels that were
 * painted. The first test goes through chart_time_zone_menu and checks the zone stored on the
 * app's active chart; the others call time_zone_picker directly with a place id and a TzMode held
 * by the fixture. Checks on painted labels come after two draws, so typed text has had its frames
 * to reach the list.
 */
#include "app/widgets/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "app/chart/ui/time_zone_picker.hpp"
#include "tests/app/widgets_fixture.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/theme.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;

TEST(TimeZoneMenu, TypingGoesToTheSearchAndAChoiceEmptiesIt) {
    AppHarness h;
    RecordingPainter painter;
    bool closed = false;
    auto draw = [&] {
        // Without this, the labels of earlier frames would still be found, and "Exchange" would
        // seem to be listed after the search had hidden it.
        painter.clear();
        h.frames.frame([&] {
            WidgetEnv env{h.frames.ui(), painter, h.app->theme.theme};
            MenuBody m{env, {{100, 100}, {350, 100}}, 100};
            chart_time_zone_menu(h.app->active_slot.chart, m);
            closed = m.close;
        });
    };
    draw();
    draw();
    ASSERT_TRUE(text_rect(painter, "Exchange"));
    // No click into the field first: it takes the keys as the menu opens.
    h.frames.type("kolkata");
    draw();
    draw();
    EXPECT_FALSE(text_rect(painter, "Exchange"));
    // The typed text is all lower case and the label is not, so the match has to ignore case.
    const auto row = text_rect(painter, "Kolkata");
    ASSERT_TRUE(row);
    testing_util::click_at(h.frames, row->center(), draw);
    // The row shows only the city, while the chart stores the full zone name.
    EXPECT_EQ(h.app->active_slot.chart.style.timezone, (TzMode{TzMode::Kind::Zone, "Asia/Kolkata"}));
    h.frames.pointer_away();
    draw();
    draw();
    EXPECT_TRUE(text_rect(painter, "Exchange")) << "the search starts empty the next time";
}

// Draws the picker alone in a column 250 points wide, from x 20 to 270. The fixture holds the
// choice but no search text, so text that lasts from one draw to the next is kept on the picker's
// side, under the place id handed to draw.
struct TimeZonePickerFrames : testing_widgets::WidgetFrames {
    TzMode choice;
    void draw(WidgetId place) {
        frame([&](WidgetUi&) {
            WidgetEnv env{ui, painter, testing_widgets::dark_palette()};
            MenuBody m{env, {{20, 20}, {270, 20}}, 20};
            time_zone_picker(m, place, choice, nullptr);
        });
    }
    bool shows(std::string_view label) const { return text_shape(label) != nullptr; }
};

TEST_F(TimeZonePickerFrames, EachPlaceKeepsItsOwnSearchText) {
    // The ids must differ: with one id for both, the second place would show the first one's text
    // and "Exchange" would be missing there.
    constexpr WidgetId kToolbar = 0x51, kSettings = 0x52;
    draw(kToolbar);
    draw(kToolbar);
    frames.type("kolk");
    draw(kToolbar);
    draw(kToolbar);
    EXPECT_TRUE(shows("Kolkata"));
    EXPECT_FALSE(shows("Exchange"));
    // The other place starts with an empty search and every row.
    draw(kSettings);
    draw(kSettings);
    EXPECT_TRUE(shows("Exchange"));
    EXPECT_TRUE(shows("Tokyo"));
    // Back at the first place, its text is still there.
    draw(kToolbar);
    draw(kToolbar);
    EXPECT_TRUE(shows("Kolkata"));
    EXPECT_FALSE(shows("Exchange"));
}

// A search that matches no zone says so, instead of an empty pop-up.
TEST_F(TimeZonePickerFrames, ASearchThatMatchesNothingSaysNoMatches) {
    constexpr WidgetId kToolbar = 0x53;
    draw(kToolbar);
    draw(kToolbar);
    // Checked before typing as well, so that the message below can only come from the search.
    EXPECT_FALSE(shows("No matches"));
    frames.type("zzzq");
    draw(kToolbar);
    draw(kToolbar);
    EXPECT_FALSE(shows("Exchange"));
    EXPECT_TRUE(shows("No matches"));
}

}  // namespace
}  // namespace orv::app
