#include "app/bottom/bottom_panel.hpp"
#include "app/favorites.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "core/settings.hpp"
#include "series/inputs_doc.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;

struct BottomStrip : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;
    void draw() {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            bottom_tab_strip(*h.app, env, {{0, 600}, {1200, 632}});
        });
    }
    void click_at(Vec2 p) { testing_util::click_at(h.frames, p, [&] { draw(); }); }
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
    h.app->bottom.shown_tab = BottomTab::Lab;
    click("Strategy Lab");
    EXPECT_FALSE(h.app->arrangement.tab);
    // "Open panel" is the rightmost button: it reopens the last tab.
    click_at({1200 - 13, 616});
    EXPECT_EQ(h.app->arrangement.tab, BottomTab::Lab);
}

TEST_F(BottomStrip, MaximisingAClosedPanelOpensItsLastTab) {
    h.app->bottom.shown_tab = BottomTab::Paper;
    click_at({1200 - 26 - 2 - 13, 616});
    EXPECT_TRUE(h.app->arrangement.panel_max);
    EXPECT_EQ(h.app->arrangement.tab, BottomTab::Paper);
}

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
    ASSERT_TRUE(save_study_defaults(h.app->workspace, "rsi", series::Inputs{}, StudyLook{}));
    const auto& stored = h.app->workspace.indicator_defaults;
    ASSERT_TRUE(stored.contains("rsi"));
    EXPECT_TRUE(stored.at("rsi").starts_with("{\"inputs\":"));
    EXPECT_NE(stored.at("rsi").find("\"look\":"), std::string::npos);
}

TEST(Favourites, StarringTwiceLeavesTheListAsItWas) {
    AppHarness h;
    auto& ws = h.app->workspace;
    ASSERT_TRUE(toggle_favorite(ws, "indicator", "rsi"));
    ASSERT_TRUE(toggle_favorite(ws, "indicator", "macd"));
    ASSERT_TRUE(toggle_favorite(ws, "indicator", "rsi"));
    EXPECT_EQ(core::favorites_of(ws, "indicator"), std::vector<std::string>{"macd"});
}

}  // namespace
}  // namespace orv::app
