/*
 * Checks the icon buttons at two levels. The paint functions are called directly with a
 * RecordingPainter and fixed hover and selection amounts, and the recorded shapes are compared
 * with palette colours and sizes worked out from the rectangle. The frame tests run whole widgets
 * through the WidgetFrames fixture, where fades depend on the time given to earlier frames, so the
 * order of frame and pointer calls matters.
 */
#include "app/widgets/colour_rules.hpp"
#include "app/widgets/icon_buttons.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::WidgetFrames;
using Kind = RecordingPainter::Kind;

TEST(IconButtonPaint, SelectionAndHoverMoveTheGlyphColour) {
    const ThemePalette& p = dark_palette();
    struct Case {
        // Hover and selection amounts at the ends of their 0 to 1 range, passed to
        // paint_icon_button in this order. With both at 1 the glyph is still kAccent, so selection
        // wins over hover.
        float h, s;
        Rgba glyph;
    };
    const Case cases[] = {
        {0.0f, 0.0f, p[kWeakText]},
        {1.0f, 0.0f, p[kStrongText]},
        {0.0f, 1.0f, p[kAccent]},
        {1.0f, 1.0f, p[kAccent]},
    };
    for (const auto& c : cases) {
        RecordingPainter painter;
        paint_icon_button(painter, p, {{0, 0}, {36, 36}}, "\xEE\x84\x8E", c.h, c.s);
        const auto text = painter.of_kind(Kind::Text);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0]->colour, c.glyph) << c.h << " " << c.s;
        EXPECT_FLOAT_EQ(text[0]->font.size, 0.56f * 36);
        const auto fills = painter.of_kind(Kind::RectFilled);
        ASSERT_EQ(fills.size(), 2u);
        // The second fill follows selection alone: its alpha is 0 at s = 0, whatever the hover
        // amount.
        EXPECT_EQ(fills[1]->colour.a, c.s == 0.0f ? 0 : selected_fill(p).a);
    }
}

TEST(RefreshButton, SpinsFiveRadiansPerSecondOnlyWhileBusy) {
    EXPECT_FLOAT_EQ(refresh_spin_angle(2.0, true), 10.0f);
    EXPECT_FLOAT_EQ(refresh_spin_angle(2.0, false), 0.0f);
    const ThemePalette& p = dark_palette();
    RecordingPainter painter;
    paint_refresh_button(painter, p, {{0, 0}, {28, 28}}, true, 0.0f, 1.0f);
    const auto* glyph = painter.of_kind(Kind::Text)[0];
    EXPECT_EQ(glyph->text, kRefreshGlyph);
    EXPECT_EQ(glyph->colour, p[kAccent]);
    // The same 0.56 share of the side as the icon button: 0.56 * 28 = 15.68.
    EXPECT_FLOAT_EQ(glyph->font.size, 15.68f);
    // The glyph stays centred in the square and is turned by the angle given.
    EXPECT_FLOAT_EQ(glyph->rect.center().x, 14.0f);
    EXPECT_FLOAT_EQ(glyph->angle, 1.0f);
}

TEST(HeaderIconButtonPaint, TiledMapInFloorRampOrAccent) {
    const ThemePalette& p = dark_palette();
    RecordingPainter painter;
    paint_header_icon_button(painter, p, {{0, 0}, {30, 30}}, false, 0.0f);
    const auto* square = painter.of_kind(Kind::RectStroke)[0];
    // An 11 by 11 square centred in the 30 by 30 button: 15 - 5.5 = 9.5 and 15 + 5.5 = 20.5.
    EXPECT_EQ(square->rect, (Rect{{9.5f, 9.5f}, {20.5f, 20.5f}}));
    EXPECT_EQ(square->colour, floor_ramp(p, 0.0f));
    EXPECT_EQ(painter.of_kind(Kind::Line).size(), 4u);
    painter.clear();
    paint_header_icon_button(painter, p, {{0, 0}, {30, 30}}, true, 0.0f);
    for (const auto* l : painter.of_kind(Kind::Line)) EXPECT_EQ(l->colour, p[kAccent]);
}

struct IconFrames : WidgetFrames {};

TEST_F(IconFrames, SelectionFadesOutOverTheHoverTime) {
    const ThemePalette& p = dark_palette();
    bool selected = true;
    auto button = [&](WidgetUi& u) { return icon_button(u, p, "\xEE\x84\x8E", "Cursor", selected, 36); };
    frame(button);
    EXPECT_EQ(text_shape("\xEE\x84\x8E")->colour, p[kAccent]);
    selected = false;
    // A step of 0.06 catches the colour between accent and weak text; the further 0.2 lets the
    // fade reach its end.
    frame(button, 0.06);
    frame(button);
    const Rgba mid = text_shape("\xEE\x84\x8E")->colour;
    EXPECT_NE(mid, p[kAccent]);
    EXPECT_NE(mid, p[kWeakText]);
    frame(button, 0.2);
    frame(button);
    EXPECT_EQ(text_shape("\xEE\x84\x8E")->colour, p[kWeakText]);
}

TEST_F(IconFrames, BusyRefreshKeepsRepaintingAndShowsNoWash) {
    const ThemePalette& p = dark_palette();
    auto busy = [&](WidgetUi& u) { return refresh_button(u, p, "Refresh", true); };
    move_to({30, 30});
    frame(busy, 0.3);
    const Response r = frame(busy);
    EXPECT_TRUE(r.hovered);
    EXPECT_TRUE(ui.repaint_requested());
    // Hovered for 0.3 and still fully transparent, while the click below is reported even though
    // the button is busy.
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->colour.a, 0);
    const Response c = click_at({30, 30}, busy);
    EXPECT_TRUE(c.clicked);
}

}  // namespace
}  // namespace orv::app
