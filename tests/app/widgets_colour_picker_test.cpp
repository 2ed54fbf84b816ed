#include "app/widgets/colour_picker.hpp"
#include "app/widgets/colour_swatch.hpp"
#include "widgets_fixture.hpp"

namespace orv::app {
namespace {

using testing_widgets::dark_palette;
using testing_widgets::light_palette;
using testing_widgets::WidgetFrames;
using Kind = RecordingPainter::Kind;

TEST(HexColour, ParsesSixOrThreeDigits) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> rgb;
    };
    const Case cases[] = {
        {"0f8", 0x00FF88},   {"00ff88", 0x00FF88}, {"#00ff88", 0x00FF88}, {"  ##00FF88 ", 0x00FF88},
        {"0ff88", std::nullopt}, {"00ff8g", std::nullopt}, {"", std::nullopt}, {"#", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex_rgb(c.text), c.rgb) << c.text;
    EXPECT_EQ(hex_rgb_text(0x00FF8880u), "#00FF88");
}

TEST(RecentColours, NewestFirstNoDuplicatesAtMostNine) {
    UiMemory memory;
    remember_recent_colour(memory, 0x112233FFu);
    remember_recent_colour(memory, 0x445566FFu);
    remember_recent_colour(memory, 0x112233FFu);
    EXPECT_EQ(recent_colours(memory), (std::vector<std::uint32_t>{0x112233FFu, 0x445566FFu}));
    for (std::uint32_t i = 0; i < 9; ++i) remember_recent_colour(memory, 0x01000000u * (i + 1) | 0xFFu);
    const auto list = recent_colours(memory);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list.front(), 0x09000000u | 0xFFu);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0x445566FFu), 0);  // the oldest went
}

TEST(RecentColours, OutliveFramesWithoutAPicker) {
    UiMemory memory;
    remember_recent_colour(memory, 0x112233FFu);
    for (std::uint64_t i = 0; i < 3 * UiMemory::kKeepFrames; ++i) memory.end_frame();
    EXPECT_EQ(recent_colours(memory), (std::vector<std::uint32_t>{0x112233FFu}));
}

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

TEST(PickerHsv, KeptWhileTheRgbMatches) {
    const PickerHsv kept{{0.6f, 0.0f, 0.5f}, 0x808080};
    EXPECT_FLOAT_EQ(picker_hsv(kept, 0x808080).h, 0.6f);  // a grey keeps its hue
    EXPECT_FLOAT_EQ(picker_hsv(kept, 0xFF0000).h, 0.0f);
    EXPECT_EQ(rgb_of_hsv(hsv_of_rgb(0x2962FF)), 0x2962FFu);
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
    const float red_x = area.min.x + 0 * 23 + 10;
    const bool changed = click_at({red_x, row_top + 23 + 10}, picker);  // row 2, column 1: #F23645
    EXPECT_TRUE(changed);
    EXPECT_EQ(colour, 0xF2364580u);
    EXPECT_EQ(recent_colours(ui.memory()).front(), 0xF2364580u);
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

TEST(ColourSwatch, OpacityTextOfTheAlpha) {
    struct Case {
        std::uint32_t colour;
        const char* text;
    } cases[] = {{0x11223380u, "50% opacity"}, {0x112233E6u, "90% opacity"}, {0x11223300u, "0% opacity"},
                 {0x11223301u, "0% opacity"},  {0x112233FEu, "100% opacity"}};
    for (const Case& c : cases) EXPECT_EQ(opacity_hover_text(c.colour), c.text) << c.colour;
}

struct SwatchFrames : testing_widgets::WidgetFrames {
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
    const auto& sample = *painter.of_kind(Kind::RectFilled)[0];
    EXPECT_EQ(sample.rect.width(), 22.0f);  // the colour sits 2 inside the square
    move_to(r.center());
    frame(swatch, 0.2);
    frame(swatch);
    ASSERT_NE(ring(), nullptr);
    EXPECT_EQ(ring()->colour, p[kAccent]);
    click_at(r.center(), swatch);
    move_to({500, 500});
    frame(swatch, 0.5);
    frame(swatch);
    ASSERT_NE(ring(), nullptr) << "the picker is open";
    EXPECT_EQ(ring()->colour, p[kAccent]);
}

}  // namespace
}  // namespace orv::app
