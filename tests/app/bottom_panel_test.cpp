/*
 * Draws the bottom panel, its tab strip and its header rows in frames of an AppHarness and checks
 * both the painted shapes and the state they change. The usual path is to draw a frame into a
 * RecordingPainter, look up a text or icon there, click its centre and read the app's state. A
 * frame has to be drawn before a lookup, because positions come from the recording and not from a
 * layout function. The last three tests call state functions directly and draw nothing.
 */
#include "app/panels.hpp"
#include "app/shell/bottom_panel.hpp"
#include "app/indices/indices_header.hpp"
#include "app/seasonality/seasonality_view_switch.hpp"
#include "app/favorites.hpp"
#include "app/ui/icons.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "core/settings.hpp"
#include "series/inputs_doc.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/arrangement_text.hpp"
#include "app/bottom_state.hpp"
#include "app/modal_state.hpp"
#include "app/theme.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;

// The strip fills y 600 to 632 at a width of 1200, so 616 is its middle line. The tests use that
// height for buttons they reach by position instead of by text. GoogleTest builds a new fixture
// for each test, so no open tab carries over.
struct BottomStrip : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    void draw() {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            bottom_tab_strip(h.app->arrangement, h.app->bottom, env, {{0, 600}, {1200, 632}});
        });
    }
    void click_at(Vec2 p) {
        testing_util::click_at(h.frames, p, [&] { draw(); });
    }
    // Draws first so that the text is looked up where it stands now, after earlier clicks. A
    // failed ASSERT_TRUE leaves this helper but not the test that called it.
    void click(std::string_view text) {
        draw();
        auto r = text_rect(painter, text);
        ASSERT_TRUE(r) << text;
        click_at(r->center());
    }
};

TEST_F(BottomStrip, ATabOpensAndItsPillClosesItAgain) {
    click("Strategy Lab");
    EXPECT_EQ(h.app->arrangement.tab, BottomTab::Lab);
    EXPECT_EQ(h.app->bottom.shown_tab, BottomTab::Editor);  // the host follows it when it draws
    // Does the host's part, since this fixture draws the strip alone. The reopening below takes
    // its tab from shown_tab, so with Editor still there it would not come back to Lab.
    h.app->bottom.shown_tab = BottomTab::Lab;
    click("Strategy Lab");
    // A closed panel is an arrangement without a tab; there is no separate flag for it.
    EXPECT_FALSE(h.app->arrangement.tab);
    // "Open panel" is the rightmost button: it reopens the last tab.
    click_at({1200 - 13, 616});
    EXPECT_EQ(h.app->arrangement.tab, BottomTab::Lab);
}

TEST_F(BottomStrip, MaximisingAClosedPanelOpensItsLastTab) {
    h.app->bottom.shown_tab = BottomTab::Paper;
    // The buttons are 26 wide with a gap of 2, so this is the middle of the second one from the
    // right: 1200 - 26 - 2 - 13 = 1159.
    click_at({1200 - 26 - 2 - 13, 616});
    EXPECT_TRUE(h.app->arrangement.panel_max);
    EXPECT_EQ(h.app->arrangement.tab, BottomTab::Paper);
}

// The row is shown whole or left out whole. With indices it has three buttons and needs 126 px, so
// 125 shows nothing. Without them one button remains and 100 px is enough.
TEST(IndicesHeader, TheRowNeedsRoomForItsActions) {
    struct Case {
        float width;
        bool has_indices, shown;
        std::size_t buttons;
    } cases[] = {
        {125.0f, true, false, 0},
        {126.0f, true, true, 3},
        {100.0f, false, true, 1},
        {93.0f, false, false, 0},
    };
    for (const Case& c : cases) {
        AppHarness h;
        RecordingPainter painter;
        IndicesHeaderOut out;
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            out = indices_tab_header(env, c.has_indices, false, {{0, 0}, {c.width, kIndicesHeaderHeight}});
        });
        // The returned flag and the painted title have to agree, because a caller can see just the
        // flag.
        EXPECT_EQ(out.shown, c.shown) << c.width;
        EXPECT_EQ(text_rect(painter, kIndicesTitle).has_value(), c.shown) << c.width;
        // The title and one glyph per action.
        EXPECT_EQ(painter.of_kind(RecordingPainter::Kind::Text).size(), c.shown ? c.buttons + 1 : 0u) << c.width;
    }
}

TEST(IndicesHeader, NewIndexOpensTheIndexDialog) {
    AppHarness h;
    // Both fields are set, so the panel starts out on Indices instead of having to follow a change
    // of tab first.
    h.app->arrangement.tab = BottomTab::Indices;
    h.app->bottom.shown_tab = BottomTab::Indices;
    RecordingPainter painter;
    const Rect area{{0, 400}, {1000, 800}};
    auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            // The panel receives its content as a callback. It captures env by reference, which
            // holds because both live inside the same frame's lambda.
            const std::function<void(BottomTab, Rect)> tab = [&](BottomTab t, Rect r) {
                bottom_tab_view(store_write_for_tests(), *h.app, env, t, r);
            };
            bottom_panel_ui({h.app->arrangement, h.app->bottom, tab}, env, area, 1.0f, false);
        });
    };
    draw();
    ASSERT_TRUE(text_rect(painter, kIndicesTitle));
    // The new-index button is the rightmost of the index list's header row.
    const auto button = text_rect(painter, icon::text(icon::kPlusCircle));
    ASSERT_TRUE(button);
    testing_util::click_at(h.frames, button->center(), draw);
    ASSERT_TRUE(h.app->modal);
    EXPECT_EQ(h.app->modal->kind, DialogKind::Index);
}

TEST(SeasonalityViewSwitch, ATrackWithTwoGlyphsWhoseClickSwitchesAtOnce) {
    AppHarness h;
    RecordingPainter painter;
    // The test owns the chosen view and the switch writes it through the reference, so a click can
    // be checked without any app state.
    std::uint8_t view = 0;
    const Rect area{{100, 100}, {600, 132}};
    auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            seasonality_view_switch(env, view, area);
        });
    };
    draw();
    const auto table = text_rect(painter, icon::text(icon::kTable));
    ASSERT_TRUE(table);
    ASSERT_TRUE(text_rect(painter, icon::text(icon::kChartLine)));
    // The shared control's track: 32 high over the area, rounded 9.
    const auto fills = painter.of_kind(RecordingPainter::Kind::RectFilled);
    // Index 0 depends on painting order: the track has to be the first filled rectangle, beneath
    // whatever is painted on it.
    ASSERT_FALSE(fills.empty());
    EXPECT_FLOAT_EQ(fills[0]->rect.min.y, area.min.y);
    EXPECT_FLOAT_EQ(fills[0]->rect.height(), 32.0f);
    EXPECT_FLOAT_EQ(fills[0]->rounding, 9.0f);
    testing_util::click_at(h.frames, table->center(), draw);
    EXPECT_EQ(view, 1);
    for (const auto* t : painter.of_kind(RecordingPainter::Kind::Text))
        if (t->text == icon::text(icon::kTable)) {
            EXPECT_EQ(t->colour, h.app->theme.theme[kStrongText]);
        }
}

TEST(IndicesViewSwitch, TheMapViewAddsTheMetricDropDown) {
    AppHarness h;
    RecordingPainter painter;
    // Metric 4 is the one whose text is "P/E", which both lookups below rely on.
    std::uint8_t view = 0, metric = 4;
    const Rect row{{100, 100}, {500, 132}};
    bool changed = false;
    auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            // The call stands left of the || so that it runs in every frame. With changed first, a
            // true value would skip the call and the switch would no longer be drawn. The || also
            // keeps a true result when a later frame returns false.
            changed = indices_view_switch(env, view, metric, row) || changed;
        });
    };
    draw();
    EXPECT_FALSE(text_rect(painter, "P/E")) << "no metric in Table view";
    const auto map = text_rect(painter, "Map");
    ASSERT_TRUE(map);
    testing_util::click_at(h.frames, map->center(), draw);
    EXPECT_EQ(view, 1);
    EXPECT_TRUE(changed);
    // The closed box shows the current metric, right of the switch.
    const auto face = text_rect(painter, "P/E");
    ASSERT_TRUE(face);
    EXPECT_GT(face->min.x, map->max.x);
}

TEST(BottomPanel, ItsTopEdgeIsTheSharedResizeHandle) {
    AppHarness h;
    h.app->arrangement.tab = BottomTab::Indices;
    h.app->arrangement.panel_h = 300.0f;
    RecordingPainter painter;
    const Rect area{{0, 500}, {1000, 800}};
    auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            const std::function<void(BottomTab, Rect)> tab = [&](BottomTab t, Rect r) {
                bottom_tab_view(store_write_for_tests(), *h.app, env, t, r);
            };
            bottom_panel_ui({h.app->arrangement, h.app->bottom, tab}, env, area, 1.0f, false);
        });
    };
    // Keeps the pointer 300 px above the panel's edge, so the first frame shows the handle at
    // rest.
    h.frames.pointer_at({500, 200});
    draw();
    // At rest a faint 36 x 4 grip sits on the middle of the edge.
    bool grip = false;
    for (const auto* r : painter.of_kind(RecordingPainter::Kind::RectFilled))
        grip = grip || (r->rect.width() == 36.0f && r->rect.height() == 4.0f && r->rect.center() == Vec2{500, 500});
    EXPECT_TRUE(grip);
    // Hover, press, moves and release each get a frame of their own, so the handle meets them one
    // after the other as it would in use.
    h.frames.pointer_at({500, 500});
    draw();
    h.frames.button(0, true);
    draw();
    // Five steps of 10 px, from 490 to 450. The area handed to the panel stays at y 500 while
    // panel_h changes, so the check below asks for growth and not for an exact height.
    for (float y = 490; y >= 450; y -= 10) {
        h.frames.pointer_at({500, y});
        draw();
    }
    h.frames.button(0, false);
    draw();
    EXPECT_GT(h.app->arrangement.panel_h, 300.0f) << "dragging the edge up makes the panel taller";
}

// The drag subtracts dy from a starting height and then limits the result. A panel that is not
// maximised starts from panel_h: 280 + 50 = 330, where present would have given 362. In the third
// row 280 + 500 = 780 is cut to 140, because the upper limit in a 400 px window is no higher than
// the lower one.
TEST(BottomPanel, DraggingKeepsTheContentBetweenItsLimits) {
    struct Case {
        float panel_h, present, window;
        bool maximized;
        float dy, expected;
    };
    const Case cases[] = {
        {280, 312, 900, false, -50, 330},   // up makes it taller
        {280, 312, 900, false, 500, 140},   // never below 140
        {280, 312, 400, false, -500, 140},  // a small window's largest height is 140
        {280, 700, 900, true, 10, 597},     // a maximised panel starts from its own height, limited
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(dragged_panel_height(c.panel_h, c.present, c.window, c.maximized, c.dy), c.expected);
}

TEST(StudyDefaults, SavedAsOneObjectOfInputsAndLook) {
    AppHarness h;
    // Empty inputs and a default look are still written out as an object, so the entry exists even
    // when nothing differs from the defaults.
    ASSERT_TRUE(save_study_defaults(store_write_for_tests(), h.app->workspace, "rsi", series::Inputs{}, StudyLook{}));
    const auto& stored = h.app->workspace.indicator_defaults;
    ASSERT_TRUE(stored.contains("rsi"));
    // Fixes the order as well as the content: the inputs come first in the stored text, while the
    // look may stand anywhere after them.
    EXPECT_TRUE(stored.at("rsi").starts_with("{\"inputs\":"));
    EXPECT_NE(stored.at("rsi").find("\"look\":"), std::string::npos);
}

TEST(Favourites, StarringTwiceLeavesTheListAsItWas) {
    AppHarness h;
    auto& ws = h.app->workspace;
    ASSERT_TRUE(toggle_favorite(store_write_for_tests(), ws, "indicator", "rsi"));
    ASSERT_TRUE(toggle_favorite(store_write_for_tests(), ws, "indicator", "macd"));
    // The second "rsi" takes out that entry alone. "macd", added in between, has to survive, which
    // a toggle that cleared the list would fail.
    ASSERT_TRUE(toggle_favorite(store_write_for_tests(), ws, "indicator", "rsi"));
    EXPECT_EQ(core::favorites_of(ws, "indicator"), std::vector<std::string>{"macd"});
}

}  // namespace
}  // namespace orv::app
