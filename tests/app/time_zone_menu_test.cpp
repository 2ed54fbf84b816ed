#include "app/shell/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "tests/app/app_test_util.hpp"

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
        painter.clear();
        h.frames.frame([&] {
            WidgetEnv env{h.frames.ui(), painter, h.app->theme.theme};
            MenuBody m{env, {{100, 100}, {350, 100}}, 100};
            chart_time_zone_menu(*h.app, m);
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
    const auto row = text_rect(painter, "Kolkata");
    ASSERT_TRUE(row);
    testing_util::click_at(h.frames, row->center(), draw);
    EXPECT_EQ(h.app->active_slot.chart.style.timezone, (TzMode{TzMode::Kind::Zone, "Asia/Kolkata"}));
    h.frames.pointer_away();
    draw();
    draw();
    EXPECT_TRUE(text_rect(painter, "Exchange")) << "the search starts empty the next time";
}

}  // namespace
}  // namespace orv::app
