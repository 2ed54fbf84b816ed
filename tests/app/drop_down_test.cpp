/*
 * Drives the drop-down and the popup menu frame by frame with simulated mouse input, then checks
 * recorded text positions, open state and the chosen index. Two tests go through the closed box;
 * others hand a MenuBody at fixed coordinates to the list, or open a popup directly. The choice
 * lives in a std::uint8_t owned by the test, an index into the names. Input is seen only when a
 * frame is drawn, so a target is drawn and located before it is clicked.
 */
#include "app/widgets/drop_down.hpp"
#include "app/widgets/menu_popup.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/theme.hpp"
#include "tests/app/widgets_fixture.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;

// Four units are held back from the room left and the result is kept within 96 to 150: 120 gives
// 116, 100 gives exactly 96, 50 still gives 96, and 400 stops at 150.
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

TEST(DropDown, PressingTheScrollHandleOfALongListKeepsItOpen) {
    AppHarness h;
    RecordingPainter painter;
    std::vector<std::string> owned;
    for (int i = 0; i < 30; ++i) owned.push_back(fmt::format("Metric {}", i));
    // The views point into owned, so they are made only after the last push_back; a later one
    // could reallocate the vector and leave them dangling.
    const std::vector<std::string_view> names(owned.begin(), owned.end());
    std::uint8_t metric = 0;
    const Rect box{{100, 100}, {250, 128}};
    WidgetId id{};
    auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            id = widget_id("metric");
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            drop_down_choice(env, box, id, names, metric);
        });
    };
    draw();
    testing_util::click_at(h.frames, box.center(), draw);
    ASSERT_TRUE(menu_open(h.frames.ui(), id));
    draw();
    // The list sits 4 below the box inside 6 of padding; its handle runs down its right edge.
    const Vec2 handle{box.max.x + 6.0f - 5.0f, box.max.y + 4.0f + 6.0f + 5.0f};
    // The box ends at (250, 128), so the press lands at (251, 143), near the top of the list.
    // Choosing the first row would also leave metric at 0, so it is the menu staying open that
    // shows no row took the press.
    testing_util::click_at(h.frames, handle, draw);
    EXPECT_TRUE(menu_open(h.frames.ui(), id));
    EXPECT_EQ(metric, 0);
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
            // The call stands left of the || so the list is drawn on each frame; the other way
            // round it would be skipped once chosen is true. The flag is latched so that a later
            // frame returning false cannot erase the choice.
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

struct DropDownListFrames : testing_widgets::WidgetFrames {
    std::vector<std::string> owned;
    std::vector<std::string_view> names;
    std::uint8_t value = 0;
    bool chosen = false;
    float list_height = 0.0f;

    void fill(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) owned.push_back(fmt::format("Metric {}", i));
        names.assign(owned.begin(), owned.end());
    }
    void draw() {
        frame([&](WidgetUi&) {
            WidgetEnv env{ui, painter, testing_widgets::dark_palette()};
            MenuBody m{env, {{10, 10}, {160, 10}}, 10};
            chosen = drop_down_list(m, widget_id("metrics"), names, value) || chosen;
            list_height = m.y - 10.0f;
        });
    }
    // Move, press and release each get a frame of their own, so the list sees the pointer over a
    // row before the button goes down.
    void click(Vec2 p) {
        move_to(p);
        draw();
        button(true);
        draw();
        button(false);
        draw();
    }
};

TEST_F(DropDownListFrames, AShortListTakesItsOwnHeight) {
    fill(4);
    draw();
    draw();
    EXPECT_FLOAT_EQ(list_height, 4 * kMenuRowHeight + 3 * 1.0f);
}

TEST_F(DropDownListFrames, ALongListStopsAt320AndScrollsToItsLaterRows) {
    fill(20);
    draw();
    draw();
    EXPECT_FLOAT_EQ(list_height, 320.0f);
    const auto hidden = testing_util::text_rect(painter, "Metric 15");
    ASSERT_TRUE(hidden);
    // The list covers y 10 to 330; the painter still records rows past that edge, which is how the
    // hidden row's position is known.
    ASSERT_GT(hidden->min.y, 10.0f + 320.0f);
    // A row below the view cannot be chosen through whatever lies there.
    click({80.0f, hidden->center().y});
    EXPECT_FALSE(chosen);
    // The wheel over the list brings it up.
    move_to({80.0f, 200.0f});
    draw();
    // A negative wheel value scrolls down in ImGui. The event is only queued here and is taken up
    // by the next frame, after the pointer has already had one over the list.
    ImGui::GetIO().AddMouseWheelEvent(0.0f, -6.0f);
    draw();
    draw();
    const auto shown = testing_util::text_rect(painter, "Metric 15");
    ASSERT_TRUE(shown);
    ASSERT_LT(shown->max.y, 10.0f + 320.0f);
    click({80.0f, shown->center().y});
    EXPECT_TRUE(chosen);
    EXPECT_EQ(value, 15);
}

TEST_F(DropDownListFrames, AMenuWithoutRoomBelowItsButtonOpensAbove) {
    struct Case {
        float button_top;
        bool above;
    } cases[] = {{40.0f, false}, {560.0f, true}};
    for (const Case& c : cases) {
        const Rect button{{100.0f, c.button_top}, {200.0f, c.button_top + 28.0f}};
        // Each button top gives a different id, so the second case does not reuse the first one's
        // menu.
        const WidgetId id = 0x5151u + WidgetId(c.button_top);
        open_menu(ui, id, button);
        float body_top = 0.0f;
        for (int i = 0; i < 2; ++i)  // the first frame measures the menu
            frame([&](WidgetUi&) {
                menu_popup(ui, frames.fonts(), testing_widgets::dark_palette(), id, 150.0f, false, [&](MenuBody& m) {
                    body_top = m.area.min.y;
                    for (int r = 0; r < 5; ++r) m.row(kMenuRowHeight);
                });
            });
        if (c.above) {
            EXPECT_LT(body_top + 5 * kMenuRowHeight, button.min.y) << c.button_top;
        } else {
            EXPECT_GT(body_top, button.max.y) << c.button_top;
        }
    }
}

}  // namespace
}  // namespace orv::app
