#include "app/shell/drop_down.hpp"
#include "app/shell/menu_popup.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;

TEST(DropDown, WidthFollowsTheRoomLeft) {
    struct Case {
        float available, width;
    } cases[] = {{50.0f, 96.0f}, {100.0f, 96.0f}, {120.0f, 116.0f}, {154.0f, 150.0f}, {400.0f, 150.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(drop_down_width(c.available), c.width) << c.available;
}

constexpr std::string_view kMetrics[] = {"1M return", "3M return", "6M return", "1Y return"};

TEST(DropDown, AClickOnTheBoxOpensTheList) {
    AppHarness h;
    RecordingPainter painter;
    std::uint8_t metric = 1;
    const Rect box{{100, 100}, {250, 128}};
    WidgetId id{};
    auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            id = widget_id("metric");  // ids are made inside a frame
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            drop_down_choice(env, box, id, kMetrics, metric);
        });
    };
    draw();
    EXPECT_TRUE(text_rect(painter, "3M return"));  // the closed box shows the current choice
    EXPECT_FALSE(menu_open(h.frames.ui(), id));
    testing_util::click_at(h.frames, box.center(), draw);
    EXPECT_TRUE(menu_open(h.frames.ui(), id));
}

TEST(DropDown, AChosenRowIsWrittenBackAndClosesTheList) {
    AppHarness h;
    RecordingPainter painter;
    std::uint8_t metric = 0;
    bool chosen = false, close = false;
    auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            WidgetEnv env{h.frames.ui(), painter, h.app->theme.theme};
            MenuBody m{env, {{10, 10}, {160, 10}}, 10};
            chosen = drop_down_list(m, widget_id("metric"), kMetrics, metric) || chosen;
            close = m.close;
        });
    };
    draw();
    const auto row = text_rect(painter, "6M return");
    ASSERT_TRUE(row);
    EXPECT_FALSE(chosen);
    testing_util::click_at(h.frames, row->center(), draw);
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(close);
    EXPECT_EQ(metric, 2);
}

}  // namespace
}  // namespace orv::app
