#include "app/panels.hpp"
#include "app/shell/chart_grid.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/theme.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(Panels, BottomPanelHeightFollowsTheWindow) {
    struct Case {
        float window_h, panel_h;
        bool maximized;
        float h_open;
    };
    const Case cases[] = {
        {600, 1000, false, 307}, {400, 1000, false, 140},          {600, 1000, true, 519},
        {600, 200, false, 200},  {600, std::nanf(""), false, 307},
    };
    for (const Case& c : cases) {
        PanelInputs in;
        in.window = {1200, c.window_h};
        in.tab_open = true;
        in.maximized = c.maximized;
        in.bottom_height = c.panel_h;
        in.b = 1.0f;
        EXPECT_FLOAT_EQ(panel_geometry(in).h_open, c.h_open) << c.window_h << " " << c.panel_h;
    }
}

TEST(Panels, WhatIsShownFollowsTheOverviewAndTheSettings) {
    PanelInputs in;
    in.window = {1400, 900};
    in.sidebar_open = false;
    in.s = 0.0f;
    in.d = 1.0f;
    PanelGeometry g = panel_geometry(in);
    EXPECT_FALSE(g.sidebar);
    EXPECT_EQ(g.chart_grid.max.x - g.chart_grid_inner.max.x, 5.0f);  // right margin without a sidebar
    ASSERT_TRUE(g.bottom);
    EXPECT_EQ(g.bottom->height(), 32.0f);  // a closed panel keeps its tab strip
    ASSERT_TRUE(g.chart_toolbar);
    in.overview_open = true;
    g = panel_geometry(in);
    EXPECT_TRUE(g.overview_only);
    EXPECT_FALSE(g.bottom);
    EXPECT_FALSE(g.chart_toolbar);
    EXPECT_EQ(g.chart_grid.max.y - g.chart_grid_inner.max.y, 5.0f);
    in.overview_open = false;
    in.tab_open = true;
    in.maximized = true;
    in.settings_open = true;
    in.b = 1.0f;
    g = panel_geometry(in);
    EXPECT_FALSE(g.bottom);  // maximised behind the settings window
    in.maximized = false;
    g = panel_geometry(in);
    EXPECT_FALSE(g.bottom);  // open behind it: the window reaches the foot of the window
    EXPECT_FALSE(g.chart_toolbar);
    EXPECT_EQ(g.chart_grid.max.y, 900.0f);
    in.maximized = true;
    in.settings_open = false;
    g = panel_geometry(in);
    ASSERT_TRUE(g.bottom);
    EXPECT_FALSE(g.chart_toolbar);
    EXPECT_EQ(g.sidebar_top_margin, 5.0f);  // the sidebar stays where it was
}

TEST(Panels, CardsGetCornersOnlyAboveEighteenPoints) {
    RecordingPainter p;
    const ThemePalette pal = theme_by_name("Orvantis Dark");
    paint_card_outlines(p, pal, {{{0, 0}, {18, 100}}, {{0, 0}, {100, 100}}});
    const auto strokes = p.of_kind(RecordingPainter::Kind::RectStroke);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0]->rect, (Rect{{0, 0}, {100, 100}}));
    EXPECT_EQ(strokes[0]->rounding, 9.0f);
    for (const auto* fill : p.of_kind(RecordingPainter::Kind::ConvexFilled)) EXPECT_EQ(fill->colour, pal[kPanel]);
}

// Under a maximised bottom panel the chart has no height left: what it still
// paints about its edge (axis, legend, scale buttons) lies over the top bar
// and the tab strip, and must not take the pointer there.
TEST(Panels, AChartSqueezedToNoHeightTakesNoPointer) {
    AppHarness h;
    RecordingPainter painter;
    const Rect squeezed{{0.0f, 49.0f}, {1200.0f, 49.0f}};
    auto frame = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            chart_grid_panel(store_write_for_tests(), *h.app, env, squeezed, false);
        });
    };
    for (int i = 0; i < 3; ++i) frame();
    std::vector<std::pair<std::string, Rect>> spots;
    for (const auto& s : painter.shapes())
        if (s.kind == RecordingPainter::Kind::Text && s.rect.width() > 0.0f) spots.emplace_back(s.text, s.rect);
    ASSERT_FALSE(spots.empty()) << "the squeezed chart still paints about its edge";
    for (const auto& [text, r] : spots) {
        h.frames.pointer_at(r.center());
        frame();
        frame();
        EXPECT_FALSE(ImGui::IsAnyItemHovered()) << text << " at " << r.center().x << "," << r.center().y;
    }
}

}  // namespace
}  // namespace orv::app
