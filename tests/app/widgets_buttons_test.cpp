/*
 * Checks the colours, label text, sizes and pointer behaviour of pill, toolbar and action buttons.
 * The first tests call the colour and text functions directly, the next ones paint into a
 * RecordingPainter and read the shapes back by kind and position, and the last ones run whole
 * widgets through the frames of a fixture. Most expected colours are worked out from the palette
 * with the same helpers the widgets share, so they follow a palette change, while the text colours
 * on accents are fixed values. Shapes are found by index, so the order in which a button paints
 * its fills matters to these tests.
 */
#include "app/ui/style.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/colour_rules.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::light_palette;
using testing_widgets::WidgetFrames;
using Kind = RecordingPainter::Kind;

TEST(WidgetColourRules, WashSelectionAndRampsFollowThePalette) {
    for (const ThemePalette* p : {&dark_palette(), &light_palette()}) {
        SCOPED_TRACE(std::string(p->name));
        // Only the alpha is checked at zero strength, since a fully transparent wash shows nothing
        // whatever its other channels hold.
        EXPECT_EQ(hover_wash(*p, 0.0f).a, 0);
        EXPECT_EQ(hover_wash(*p, 1.0f), soft_tint((*p)[kStrongText], p->dark));
        // Strength is capped at 1, so 3.0 gives the same wash as 1.0.
        EXPECT_EQ(hover_wash(*p, 3.0f), hover_wash(*p, 1.0f));
        EXPECT_EQ(selected_fill(*p), style_colours(*p).pressed_fill);
        EXPECT_EQ(text_ramp(*p, 0.0f), (*p)[kWeakText]);
        EXPECT_EQ(text_ramp(*p, 1.0f), (*p)[kStrongText]);
        // This ramp does not start moving at once: 0 and 0.35 give the same colour. That floor
        // differs from the weak text where text_ramp starts, though both ramps end at the strong
        // text.
        EXPECT_EQ(floor_ramp(*p, 0.0f), floor_ramp(*p, 0.35f));
        EXPECT_NE(floor_ramp(*p, 0.0f), (*p)[kWeakText]);
        EXPECT_EQ(floor_ramp(*p, 1.0f), (*p)[kStrongText]);
    }
}

TEST(WidgetColourRules, TextOnAccentIsDarkOnLightAccents) {
    struct Case {
        Rgba accent;
        Rgba text;
    };
    // The two theme greens fall on opposite sides of the choice, the lighter taking dark text and
    // the darker white, so a shift in the threshold or in either accent can show up here.
    const Case cases[] = {
        {rgb(0xFFE066), rgb(0x04150D)},  // light yellow
        {rgb(0x2FD48A), rgb(0x04150D)},  // the dark theme's green
        {rgb(0x1E3A8A), rgb(0xFFFFFF)},  // dark blue
        {rgb(0x0A9A5C), rgb(0xFFFFFF)},  // the light theme's green
    };
    for (const auto& c : cases) EXPECT_EQ(text_on_accent(c.accent), c.text);
}

TEST(ActionButtonColours, KindsStrengthAndHover) {
    const ThemePalette& dark = dark_palette();
    const ThemePalette& light = light_palette();
    // Disabled: fill at 45 % (alpha 115 for an opaque accent), text at 45 %.
    const ActionColours off = action_button_colours(dark, ActionKind::Primary, false, 0.0f);
    // 0.45 × 255 is 114.75, which rounds to 115.
    EXPECT_EQ(off.fill.a, 115);
    EXPECT_EQ(off.text, fade(rgb(0x04150D), 0.45f));
    EXPECT_EQ(off.border_width, 0.0f);
    const ActionColours on = action_button_colours(dark, ActionKind::Primary, true, 0.0f);
    EXPECT_EQ(on.fill, dark[kAccent]);
    EXPECT_EQ(on.text, rgb(0x04150D));
    // The same kind and state as above, but the light theme's darker accent turns the label white.
    EXPECT_EQ(action_button_colours(light, ActionKind::Primary, true, 0.0f).text, rgb(0xFFFFFF));
    // Hover lightens in dark themes and darkens in light ones, by at most 10 %.
    const Rgba dh = action_button_colours(dark, ActionKind::Primary, true, 1.0f).fill;
    EXPECT_GT(dh.r, dark[kAccent].r);
    // With the accent's red at 0x2F, or 47, the bound is 47 + 0.1 × 208 + 0.5 = 68.3, so the
    // hovered red lies between 48 and 68. The extra half allows for rounding to a whole channel
    // value.
    EXPECT_LE(dh.r, dark[kAccent].r + 0.1 * (255 - dark[kAccent].r) + 0.5);
    const Rgba lh = action_button_colours(light, ActionKind::Primary, true, 1.0f).fill;
    EXPECT_LT(lh.g, light[kAccent].g);
    // The light accent's green is 0x9A, or 154, so the bound is 138.6 - 0.5 = 138.1 and the
    // hovered green lies between 139 and 153.
    EXPECT_GE(lh.g, 0.9 * light[kAccent].g - 0.5);
    // Secondary: control fill at rest, text in strong text, a 1-point outline.
    const ActionColours sec = action_button_colours(dark, ActionKind::Secondary, true, 0.0f);
    EXPECT_EQ(sec.fill, style_colours(dark).control_fill);
    EXPECT_EQ(sec.border, style_colours(dark).outline);
    EXPECT_EQ(sec.text, dark[kStrongText]);
    EXPECT_EQ(sec.border_width, 1.0f);
    const ActionColours danger = action_button_colours(dark, ActionKind::Danger, true, 0.0f);
    EXPECT_EQ(danger.text, dark[kDown]);
    // The outline comes from the label's own colour, faded to 35 %, and not from the neutral
    // outline that the secondary kind uses.
    EXPECT_EQ(danger.border, fade(dark[kDown], 0.35f));
}

TEST(ButtonText, IconAndLabel) {
    // Two spaces part icon and label, and they appear only when both are given, so a lone icon or
    // label gets no stray blanks to upset its centring or width.
    EXPECT_EQ(button_text("\xEE\x84\x8E", "Snap"), "\xEE\x84\x8E  Snap");
    EXPECT_EQ(button_text("\xEE\x84\x8E", ""), "\xEE\x84\x8E");
    EXPECT_EQ(button_text("", "Snap"), "Snap");
}

TEST(PillButtonPaint, SelectedInAccentOverTheSelectedFill) {
    const ThemePalette& p = dark_palette();
    RecordingPainter painter;
    const Rect r{{10, 10}, {60, 36}};
    paint_pill_button(painter, p, r, "1D", true, 0.0f);
    auto fills = painter.of_kind(Kind::RectFilled);
    ASSERT_EQ(fills.size(), 2u);
    // The painted pill is 2 points narrower than its rectangle on the left and on the right (10 to
    // 12, 60 to 58) and keeps the full height.
    EXPECT_EQ(fills[0]->rect, (Rect{{12, 10}, {58, 36}}));
    EXPECT_EQ(fills[0]->colour.a, 0);  // no wash at rest
    // The selected fill is painted after the wash. The wash is recorded even when transparent,
    // which is why the selected fill sits at index 1.
    EXPECT_EQ(fills[1]->colour, selected_fill(p));
    EXPECT_EQ(fills[1]->rounding, 6.0f);
    EXPECT_EQ(painter.of_kind(Kind::Text)[0]->colour, p[kAccent]);
    // Without this the first text on record would still be the accent label of the selected pill.
    painter.clear();
    paint_pill_button(painter, p, r, "1D", false, 1.0f);
    EXPECT_EQ(painter.of_kind(Kind::Text)[0]->colour, p[kStrongText]);
}

TEST(ToolbarButtonPaint, ActiveInAccentElseFloorRamp) {
    const ThemePalette& p = dark_palette();
    RecordingPainter painter;
    paint_toolbar_button(painter, p, {{0, 0}, {40, 30}}, "Alerts", false, 0.0f);
    // A resting toolbar label takes the ramp with the floor, so it is not the plain weak text.
    EXPECT_EQ(painter.of_kind(Kind::Text)[0]->colour, floor_ramp(p, 0.0f));
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->rounding, 7.0f);
    painter.clear();
    paint_toolbar_button(painter, p, {{0, 0}, {40, 30}}, "Alerts", true, 0.0f);
    EXPECT_EQ(painter.of_kind(Kind::Text)[0]->colour, p[kAccent]);
}

struct ButtonsFrames : WidgetFrames {};

TEST_F(ButtonsFrames, SizesOfTheTextButtons) {
    // Each case draws one button and gives the size it should take. Text widths scale with the
    // font size: 27 characters at 12.5 points are 175 wide, and 16 of padding makes 191. "OK"
    // would need only about 41.5 with its 28 of padding, so the 72 shows the least width of an
    // action button, while the 14 characters of "Save and close" pass it at about 122.4.
    struct Case {
        const char* what;
        std::function<Response(WidgetUi&)> draw;
        Vec2 size;
    };
    const ThemePalette& p = dark_palette();
    // The recording painter measures 7 points per character at 13.5 points.
    const Case cases[] = {
        {"empty pill", [&](WidgetUi& u) { return pill_button(u, p, "empty", "", false); }, {16, 26}},
        {"pill",
         [&](WidgetUi& u) { return pill_button(u, p, "long", "ABCDEFGHIJKLMNOPQRSTUVWXYZA", false); },
         {7.0f * 12.5f / 13.5f * 27 + 16, 26}},
        {"icon only",
         [&](WidgetUi& u) { return toolbar_button(u, p, "icon", "\xEE\x84\x8E", "", "", false); },
         {30, 30}},
        {"label only",
         [&](WidgetUi& u) { return toolbar_button(u, p, "indicators", "", "Indicators", "", false); },
         {7.0f * 13.0f / 13.5f * 10 + 16, 30}},
        {"short action",
         [&](WidgetUi& u) { return action_button(u, p, "ok", ActionKind::Primary, true, "", "OK"); },
         {72, 32}},
        {"long action",
         [&](WidgetUi& u) { return action_button(u, p, "save", ActionKind::Secondary, true, "", "Save and close"); },
         {7.0f * 13.0f / 13.5f * 14 + 28, 32}},
    };
    for (const auto& c : cases) {
        const Response r = frame(c.draw);
        // The tolerance absorbs float rounding in the scaled text widths.
        EXPECT_NEAR(r.rect.width(), c.size.x, 1e-3) << c.what;
        EXPECT_NEAR(r.rect.height(), c.size.y, 1e-3) << c.what;
        // Whatever its size, a button starts exactly at the top left corner of the area.
        EXPECT_EQ(r.rect.min, area.min) << c.what;
    }
}

TEST_F(ButtonsFrames, ClicksAndHoverWash) {
    const ThemePalette& p = dark_palette();
    auto pill = [&](WidgetUi& u) { return pill_button(u, p, "1h", "1H", false); };
    const Response r = click_at({25, 30}, pill);
    EXPECT_TRUE(r.clicked);
    // Held over it past the hover time: the wash is at full strength and the label strong.
    frame(pill, 0.2);
    frame(pill);
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->colour, hover_wash(p, 1.0f));
    // The label brightens along with the wash and has reached the strong text by the time the wash
    // is full.
    EXPECT_EQ(text_shape("1H")->colour, p[kStrongText]);
    // Away: the wash fades out.
    move_to({700, 500});
    frame(pill, 0.2);
    frame(pill);
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->colour.a, 0);
}

TEST_F(ButtonsFrames, DisabledActionButtonIgnoresClicksAndStaysAtRest) {
    const ThemePalette& p = dark_palette();
    auto button = [&](WidgetUi& u) { return action_button(u, p, "apply", ActionKind::Primary, false, "", "Apply"); };
    const Response r = click_at({30, 30}, button);
    EXPECT_FALSE(r.clicked);
    // The disabled button still reports the pointer over it, and only the click is withheld.
    EXPECT_TRUE(r.hovered);
    frame(button, 0.3);
    frame(button);
    // The pointer has rested on the button through these frames, yet the fill is the one for hover
    // strength 0, so being disabled also keeps the hover colour out.
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->colour,
              action_button_colours(p, ActionKind::Primary, false, 0.0f).fill);
    // ImGui sets the cursor back to the arrow at the start of each frame, so an arrow here means
    // the button asked for no other shape in the last one.
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
}

}  // namespace
}  // namespace orv::app
