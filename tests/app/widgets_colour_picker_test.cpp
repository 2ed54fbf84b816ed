/*
 * Checks the colour picker from its plain conversions up to the window that holds it. Colours are
 * packed as red, green, blue and alpha from the high byte down, and much of the code checks which
 * edits keep the alpha byte. The frame tests click at positions added up from the layout, so a
 * changed height or gap in the picker moves the targets. Recent colours live in the UiMemory,
 * which the picker writes and the tests read back.
 */
#include "app/dialogs/color/colour_window.hpp"
#include "app/widgets/colour_picker.hpp"
#include "app/widgets/colour_swatch.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::light_palette;
using testing_widgets::WidgetFrames;
using Kind = RecordingPainter::Kind;

// Outer spaces and leading # signs are dropped, then exactly three or six hex digits must remain.
// Three digits are doubled one by one, so 0f8 becomes 00 FF 88, while five digits or a letter past
// f give no value.
TEST(HexColour, ParsesSixOrThreeDigits) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> rgb;
    };
    const Case cases[] = {
        {"0f8", 0x00FF88},       {"00ff88", 0x00FF88},     {"#00ff88", 0x00FF88}, {"  ##00FF88 ", 0x00FF88},
        {"0ff88", std::nullopt}, {"00ff8g", std::nullopt}, {"", std::nullopt},    {"#", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex_rgb(c.text), c.rgb) << c.text;
    // The alpha byte 80 is left out of the text.
    EXPECT_EQ(hex_rgb_text(0x00FF8880u), "#00FF88");
}

TEST(RecentColours, NewestFirstNoDuplicatesAtMostNine) {
    UiMemory memory;
    remember_recent_colour(memory, 0x112233FFu);
    remember_recent_colour(memory, 0x445566FFu);
    // Repeating a colour moves it to the front instead of listing it twice, which leaves two
    // entries for three calls.
    remember_recent_colour(memory, 0x112233FFu);
    EXPECT_EQ(recent_colours(memory), (std::vector<std::uint32_t>{0x112233FFu, 0x445566FFu}));
    // Makes nine new colours, 0x010000FF to 0x090000FF, enough to push both earlier ones out of a
    // list of nine.
    for (std::uint32_t i = 0; i < 9; ++i) remember_recent_colour(memory, 0x01000000u * (i + 1) | 0xFFu);
    const auto list = recent_colours(memory);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list.front(), 0x09000000u | 0xFFu);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0x445566FFu), 0);  // the oldest went
}

TEST(RecentColours, OutliveFramesWithoutAPicker) {
    UiMemory memory;
    remember_recent_colour(memory, 0x112233FFu);
    // Memory is aged well past its keep time without a picker being drawn, and the list must not
    // be dropped with it.
    for (std::uint64_t i = 0; i < 3 * UiMemory::kKeepFrames; ++i) memory.end_frame();
    EXPECT_EQ(recent_colours(memory), (std::vector<std::uint32_t>{0x112233FFu}));
}

// The fill is always opaque in these cases: the colour is mixed over the theme's background by its
// alpha. Red with alpha 0 leaves the plain background, and black with alpha 128 over white gives
// 255 x 127 / 255 = 127.
TEST(ColourPreview, TransparentShowsTheThemeBackground) {
    struct Case {
        const ThemePalette* palette;
        std::uint32_t colour;
        Rgba fill;
    };
    const ThemePalette& d = dark_palette();
    const Case cases[] = {
        {&d, 0xFF000000u, d[kBackground]},
        {&light_palette(), 0xFF000000u, rgb(0xFFFFFF)},
        {&d, 0x2962FFFFu, rgb(0x2962FF)},
        {&light_palette(), 0x00000080u, Rgba{127, 127, 127, 255}},
    };
    for (const auto& c : cases) {
        RecordingPainter painter;
        color_preview(painter, *c.palette, {{0, 0}, {20, 20}}, c.colour, 4);
        EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->colour, c.fill);
        EXPECT_EQ(painter.of_kind(Kind::RectStroke)[0]->colour, fade((*c.palette)[kStrongText], 0.14f));
    }
}

// Grey has no hue of its own in RGB, so the HSV is kept along with the RGB it belongs to. While
// that RGB still matches, the kept hue 0.6 is returned; another RGB, such as red, is converted
// afresh and gives hue 0.
TEST(PickerHsv, KeptWhileTheRgbMatches) {
    const PickerHsv kept{{0.6f, 0.0f, 0.5f}, 0x808080};
    EXPECT_FLOAT_EQ(picker_hsv(kept, 0x808080).h, 0.6f);  // a grey keeps its hue
    EXPECT_FLOAT_EQ(picker_hsv(kept, 0xFF0000).h, 0.0f);
    EXPECT_EQ(rgb_of_hsv(hsv_of_rgb(0x2962FF)), 0x2962FFu);
    // A hue just below 1 is almost back at red, so the red byte must stay full at the wrap. The
    // shift by 16 leaves that byte alone.
    EXPECT_EQ(rgb_of_hsv({0.9999f, 1.0f, 1.0f}) >> 16, 0xFFu);
}

struct ColourPickerFrames : WidgetFrames {};

TEST_F(ColourPickerFrames, SwatchKeepsAlphaRecentReplacesIt) {
    const ThemePalette& p = dark_palette();
    std::uint32_t colour = 0x11223380u;
    auto picker = [&](WidgetUi& u) { return color_gradient_picker(u, p, colour); };
    frame(picker);
    EXPECT_NE(text_shape(kSwatchesLabel), nullptr);
    // The first swatch row sits under the switch (32) and 6 of space plus spacing.
    const float row_top = area.min.y + 32 + 6 + 6;
    // Swatches repeat every 23, and adding 10 lands inside one. Column 1 is therefore clicked at x
    // = 20 + 0 + 10 = 30.
    const float red_x = area.min.x + 0 * 23 + 10;
    // With the first row at 20 + 32 + 6 + 6 = 64, the second row is hit at y = 64 + 23 + 10 = 97.
    const bool changed = click_at({red_x, row_top + 23 + 10}, picker);  // row 2, column 1: #F23645
    EXPECT_TRUE(changed);
    EXPECT_EQ(colour, 0xF2364580u);
    // The recent list stores the colour with the alpha it was given, not the opaque swatch.
    EXPECT_EQ(recent_colours(ui.memory()).front(), 0xF2364580u);
    // Puts an opaque colour at the front, so that the click on the first recent entry can show
    // alpha 80 being replaced by FF.
    remember_recent_colour(ui.memory(), 0x2962FFFFu);
    // The recent row: under 8 rows of swatches and 4 of space.
    const float recent_top = row_top + 8 * 23 - 3 + 4 + 3;
    EXPECT_TRUE(click_at({area.min.x + 10, recent_top + 10}, picker));
    EXPECT_EQ(colour, 0x2962FFFFu);
}

TEST_F(ColourPickerFrames, OpacityRowEditsAlphaOnly) {
    const ThemePalette& p = dark_palette();
    std::uint32_t colour = 0x2962FFFFu;
    auto picker = [&](WidgetUi& u) { return color_gradient_picker(u, p, colour); };
    frame(picker);
    // The percent text is used to find the height of the opacity row. The shape belongs to the
    // recording, which the next frame clears, so its centre is read as an argument before the
    // click draws anything.
    const auto* pct = text_shape("100%");
    ASSERT_NE(pct, nullptr);
    // The slider's left end: alpha 0.
    // Pressed at the slider's left end: alpha 0, the colour's RGB untouched.
    click_at({area.min.x + 1, pct->rect.center().y}, picker);
    EXPECT_EQ(colour, 0x2962FF00u);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

struct SwatchBodyFrames : testing_widgets::WidgetFrames {};

// The body sets its changed flag anew on each call. It is true on the frame that takes the click
// and false again on the one after, so a caller has to look at it every frame.
TEST_F(SwatchBodyFrames, BodyReportsTheChangeOfItsColour) {
    SwatchPickerBody body{0x000000FFu, false};
    auto draw = [&](WidgetUi& u) {
        body(u, testing_widgets::dark_palette());
        return body.changed;
    };
    frame(draw);
    EXPECT_FALSE(body.changed);
    click_at({area.min.x + 10, area.min.y + 32 + 6 + 6 + 10}, draw);  // the white swatch
    EXPECT_EQ(body.colour, 0xFFFFFFFFu);
    EXPECT_TRUE(body.changed);
    frame(draw);
    EXPECT_FALSE(body.changed);  // the next frame changes nothing more
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// Alpha is rounded to the nearest whole percent: 230 / 255 is 90.2 and reads 90, while 254 / 255
// is 99.6 and reads 100 although the colour is not quite opaque.
TEST(ColourSwatch, OpacityTextOfTheAlpha) {
    struct Case {
        std::uint32_t colour;
        const char* text;
    } cases[] = {{0x11223380u, "50% opacity"},
                 {0x112233E6u, "90% opacity"},
                 {0x11223300u, "0% opacity"},
                 {0x11223301u, "0% opacity"},
                 {0x112233FEu, "100% opacity"}};
    for (const Case& c : cases) EXPECT_EQ(opacity_hover_text(c.colour), c.text) << c.colour;
}

struct SwatchFrames : testing_widgets::WidgetFrames {
    // Picks the ring out by size: it goes around a square 26 wide, while narrower outlines are
    // passed over. Returns null when no such outline was drawn in the last frame.
    const RecordingPainter::Shape* ring() const {
        const auto strokes = painter.of_kind(Kind::RectStroke);
        for (const auto* s : strokes)
            if (s->rect.width() > 25.0f) return s;
        return nullptr;
    }
};

TEST_F(SwatchFrames, TheAccentRingFadesInUnderThePointerAndStaysWhileThePickerIsOpen) {
    const ThemePalette& p = dark_palette();
    std::uint32_t colour = 0x2962FFFFu;
    const Rect r{{40, 40}, {66, 66}};
    auto swatch = [&](WidgetUi& u) {
        return color_swatch_button(u.ctx(), frames.fonts(), u.painter(), p, r, 99, colour);
    };
    frame(swatch);
    EXPECT_EQ(ring(), nullptr);
    // This refers to a shape in the current recording, so it is read before the next frame clears
    // it.
    const auto& sample = *painter.of_kind(Kind::RectFilled)[0];
    EXPECT_EQ(sample.rect.width(), 22.0f);  // the colour sits 2 inside the square
    move_to(r.center());
    // The pointer has just arrived, so the ring is looked for after a second frame that comes 0.2
    // seconds later.
    frame(swatch, 0.2);
    frame(swatch);
    ASSERT_NE(ring(), nullptr);
    EXPECT_EQ(ring()->colour, p[kAccent]);
    click_at(r.center(), swatch);
    // With the pointer away from the swatch, hovering can no longer explain the ring. The half
    // second that follows gives it time to fade if the open picker did not hold it.
    move_to({500, 500});
    frame(swatch, 0.5);
    frame(swatch);
    ASSERT_NE(ring(), nullptr) << "the picker is open";
    EXPECT_EQ(ring()->colour, p[kAccent]);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// Both directions round to nearest, so 50 percent is 127.5 and becomes 128, which reads 50 again.
// The trip from alpha is not exact: 1 reads as 0 percent and would come back as 0. Percents
// outside 0 to 100 are held at the ends.
TEST(OpacityPercent, WholePercentsBothWays) {
    struct Case {
        std::uint32_t alpha;
        std::int32_t percent;
    } to_percent[] = {{0, 0}, {1, 0}, {128, 50}, {230, 90}, {254, 100}, {255, 100}};
    for (const Case& c : to_percent) EXPECT_EQ(opacity_percent(c.alpha), c.percent) << c.alpha;
    struct Back {
        std::int32_t percent;
        std::uint32_t alpha;
    } to_alpha[] = {{0, 0}, {50, 128}, {90, 230}, {100, 255}, {-5, 0}, {140, 255}};
    for (const Back& c : to_alpha) EXPECT_EQ(alpha_of_percent(c.percent), c.alpha) << c.percent;
}

// Each colour channel is multiplied by 255 and divided by alpha, then rounded, and alpha itself is
// kept. In the first case green 10 gives 19.9 and becomes 0x14. In the last, 250 x 255 / 200 is
// 318.75, more than a byte can hold.
TEST(OverrideSwatch, AThemeColourShowsUnpremultiplied) {
    struct Case {
        Rgba premultiplied;
        std::uint32_t plain;
    } cases[] = {
        {{64, 10, 0, 128}, 0x80140080u},     // 64 x 255 / 128 = 127.5 gives 128
        {{200, 100, 50, 255}, 0xC86432FFu},  // opaque: unchanged
        {{9, 9, 9, 0}, 0x09090900u},         // transparent: unchanged
        {{250, 0, 0, 200}, 0xFF0000C8u},     // held at 255
    };
    for (const Case& c : cases) EXPECT_EQ(unpremultiplied_value(c.premultiplied), c.plain);
}

// The optional lives in the fixture, so an override set by a test or cleared by a click is still
// in place on the next frame. The swatch is laid out inside a row, which has to be opened before
// it and closed after it.
struct OverrideFrames : testing_widgets::WidgetFrames {
    std::optional<std::uint32_t> value;
    bool draw(WidgetUi& u) {
        u.begin_row(26.0f);
        const bool changed = override_color_swatch(u, frames.fonts(), testing_widgets::dark_palette(), "grid", value,
                                                   testing_widgets::dark_palette()[kAccent]);
        u.end_row();
        return changed;
    }
};

TEST_F(OverrideFrames, TheThemeButtonShowsWhileOverriddenAndClearsTheOverride) {
    auto body = [&](WidgetUi& u) { return draw(u); };
    EXPECT_FALSE(frame(body));
    EXPECT_EQ(text_shape(kFollowThemeLabel), nullptr);
    // The swatch shows the theme colour while nothing overrides it.
    const ThemePalette& p = testing_widgets::dark_palette();
    EXPECT_EQ(painter.of_kind(Kind::RectFilled)[0]->colour, preview_fill(p, unpremultiplied_value(p[kAccent])));
    // The override is set from outside the widget, so the next frame shows the button but reports
    // no change.
    value = 0x2962FF80u;
    EXPECT_FALSE(frame(body));
    const auto* theme = text_shape(kFollowThemeLabel);
    ASSERT_NE(theme, nullptr);
    EXPECT_TRUE(click_at(theme->rect.center(), body));
    EXPECT_FALSE(value);
    // The button is looked for on a fresh frame, because the release frame was recorded while the
    // click was being handled.
    frame(body);
    EXPECT_EQ(text_shape(kFollowThemeLabel), nullptr);
}

TEST_F(ColourPickerFrames, BothFacesEndWithTheOpacityRow) {
    const ThemePalette& p = testing_widgets::dark_palette();
    std::uint32_t colour = 0x2FD48A99u;
    // The mode is set again inside each frame, before the picker is drawn, so both faces run on
    // the same memory. Alpha 0x99 is 153 of 255, which is the 60% looked for on each.
    for (std::uint8_t mode : {0, 1}) {
        auto picker = [&](WidgetUi& u) {
            set_color_picker_mode(u, mode);
            return color_gradient_picker(u, p, colour);
        };
        frame(picker);
        const auto* label = text_shape(kOpacityLabel);
        ASSERT_NE(label, nullptr) << int(mode);
        EXPECT_EQ(label->colour, p[kWeakText]);
        EXPECT_EQ(label->font, (FontSpec{FontFamily::Medium, 12.0f}));
        EXPECT_NE(text_shape("60%"), nullptr);
        // The custom face's square has its marker rings; the swatches have none.
        EXPECT_EQ(painter.of_kind(Kind::CircleStroke).empty(), mode == 0) << int(mode);
    }
}

TEST_F(ColourPickerFrames, TypedHexDigitsSetTheColourAndKeepItsAlpha) {
    const ThemePalette& p = testing_widgets::dark_palette();
    std::uint32_t colour = 0x2962FF80u;
    bool changed = false;
    auto picker = [&](WidgetUi& u) {
        set_color_picker_mode(u, 1);
        // The picker has to stand on the left of the or: the other way round it would no longer be
        // drawn once changed was true.
        changed = color_gradient_picker(u, p, colour) || changed;
        return changed;
    };
    frame(picker);
    // The hex row: under the switch, the 150-high square and the 14-high hue strip.
    click_at({area.min.x + 60.0f, area.min.y + 32 + 6 + 6 + 150 + 8 + 6 + 14 + 10 + 6 + 14}, picker);
    // Selects the digits already in the field, so that the typed ones replace them. A frame is
    // drawn before typing to let the selection take effect.
    frames.key_press(ImGuiKey_A, ImGuiMod_Ctrl);
    frame(picker);
    frames.type("0f8");
    frame(picker);
    frame(picker);
    EXPECT_TRUE(changed);
    // The three digits expand to 00FF88 and the alpha 80 from before the edit stays.
    EXPECT_EQ(colour, 0x00FF8880u);
    EXPECT_EQ(recent_colours(ui.memory()).front(), 0x00FF8880u);
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

struct ColourWindowFrames : testing_widgets::WidgetFrames {
    ColourWindow window{true, 0x2FD48A99u};
    bool draw(WidgetUi& u) { return colour_window(window, u.ctx(), frames.fonts(), testing_widgets::dark_palette()); }
};

TEST_F(ColourWindowFrames, KeepsItsFaceAndColourAndClosesOnAPressOutside) {
    bool closed = false;
    auto body = [&](WidgetUi& u) {
        const bool open = draw(u);
        // The result is gathered over all frames, because click_at returns the release frame's
        // answer alone and the window may report closing on an earlier one.
        closed = closed || !open;
        return open;
    };
    for (int i = 0; i < 3; ++i) frame(body);
    EXPECT_EQ(window, (ColourWindow{true, 0x2FD48A99u}));  // drawing alone changes nothing
    // Changes the face from outside; the window must draw that face without switching back.
    window.custom_open = false;
    frame(body);
    EXPECT_FALSE(window.custom_open);
    click_at({400.0f, 300.0f}, body);
    EXPECT_FALSE(closed) << "a press inside keeps it open";
    click_at({4.0f, 4.0f}, body);
    EXPECT_TRUE(closed) << "a press outside closes it";
}

}  // namespace
}  // namespace orv::app
