/*
 * Paints the onboarding cards and buttons into a recording painter and compares the shapes with
 * expected colours, sizes and texts. Hover and selection are passed in as amounts, with 0 and 1 as
 * the tested ends, so each state can be painted directly without a pointer or an animation. Shapes
 * are read by index, which makes the painting order part of what is tested: shadow, fill and
 * outline for a card, background and then label for the back button.
 */
#include "app/onboarding/widgets.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

TEST(OnboardingWidgets, ChoiceCardFrameFollowsHoverAndSelection) {
    const ThemePalette dark = theme_by_name("Orvantis Dark");
    const Rect card{{10, 10}, {210, 110}};
    struct Case {
        float hover, selection;
        Rgba shadow, fill, outline;
        float outline_width;
    };
    // Hover and selection act on separate parts. Hover raises the shadow's alpha from 0.4 * 0.22 =
    // 0.088 to 0.22 and tints the fill; selection leaves the shadow alone, tints the fill green
    // and widens the outline to 1.5.
    const Case cases[] = {
        {0, 0, fade(rgb(0), 0.4f * 0.22f), dark[kRaised], dark[kBorder], 1.0f},
        {1, 0, fade(rgb(0), 0.22f), mix(dark[kRaised], dark[kStrongText], 0.075f), dark[kBorder], 1.0f},
        {0, 1, fade(rgb(0), 0.4f * 0.22f), mix(dark[kRaised], kOnboardingGreen, 0.1f), kOnboardingGreen, 1.5f},
    };
    for (const auto& c : cases) {
        RecordingPainter p;
        paint_choice_card_frame(p, dark, card, c.hover, c.selection);
        ASSERT_EQ(p.shapes().size(), 3u);
        EXPECT_EQ(p.shapes()[0].kind, Kind::Shadow);
        EXPECT_EQ(p.shapes()[0].rect, card.translated({0, 6}));
        EXPECT_EQ(p.shapes()[0].colour, c.shadow);
        EXPECT_EQ(p.shapes()[1].colour, c.fill);
        EXPECT_EQ(p.shapes()[1].rounding, 12.0f);
        EXPECT_EQ(p.shapes()[2].colour, c.outline);
        EXPECT_EQ(p.shapes()[2].width, c.outline_width);
    }
}

TEST(OnboardingWidgets, PrimaryButtonLiftsAndShowsItsArrowOnHover) {
    const Rect r{{0, 0}, {200, 48}};
    RecordingPainter idle;
    paint_onboarding_primary_button(idle, r, "Continue", 0.0f, true, false);
    EXPECT_TRUE(idle.of_kind(Kind::Shadow).empty());
    ASSERT_EQ(idle.of_kind(Kind::Text).size(), 1u);
    EXPECT_EQ(idle.of_kind(Kind::RectFilled)[0]->rect, r);
    EXPECT_EQ(idle.of_kind(Kind::RectFilled)[0]->colour, mix(rgb(0x07834A), kOnboardingGreen, 0.2f));

    RecordingPainter hovered;
    paint_onboarding_primary_button(hovered, r, "Continue", 1.0f, true, false);
    ASSERT_EQ(hovered.of_kind(Kind::Shadow).size(), 1u);
    auto texts = hovered.of_kind(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1]->text, "\u2192");
    Rect body = hovered.of_kind(Kind::RectFilled)[0]->rect;
    EXPECT_FLOAT_EQ(body.width(), 208.0f);                  // 4 % larger
    EXPECT_FLOAT_EQ(body.center().y, r.center().y - 2.0f);  // lifted by 2 points
    EXPECT_EQ(hovered.of_kind(Kind::RectFilled)[0]->colour, kOnboardingGreen);

    RecordingPainter pressed;
    paint_onboarding_primary_button(pressed, r, "Continue", 0.0f, true, true);
    // Pressing shrinks the button by 3%: 200 * 0.97 = 194.
    EXPECT_FLOAT_EQ(pressed.of_kind(Kind::RectFilled)[0]->rect.width(), 194.0f);
}

TEST(OnboardingWidgets, DisabledPrimaryButtonIsFaintAndStill) {
    const Rect r{{0, 0}, {200, 48}};
    RecordingPainter p;
    // Hover is full and the button is held down, yet being disabled wins over both: the rectangle
    // keeps its size and place, and the colours are the idle ones at 0.4 of their alpha.
    paint_onboarding_primary_button(p, r, "Continue", 1.0f, false, true);
    EXPECT_TRUE(p.of_kind(Kind::Shadow).empty());
    EXPECT_EQ(p.of_kind(Kind::RectFilled)[0]->rect, r);
    EXPECT_EQ(p.of_kind(Kind::RectFilled)[0]->colour, fade(mix(rgb(0x07834A), kOnboardingGreen, 0.2f), 0.4f));
    EXPECT_EQ(p.of_kind(Kind::Text)[0]->colour, fade(rgb(0xFFFFFF), 0.4f));
}

TEST(OnboardingWidgets, BackButton) {
    const ThemePalette light = theme_by_name("Orvantis Light");
    RecordingPainter idle;
    paint_onboarding_back_button(idle, light, {{0, 0}, {100, 44}}, 0.0f);
    // The background is painted even at zero hover, so the label stays at index 1 in both states.
    EXPECT_EQ(idle.shapes()[0].colour, (Rgba{0, 0, 0, 0}));  // transparent until hovered
    EXPECT_EQ(idle.shapes()[1].text, "\uE058  Back");
    EXPECT_EQ(idle.shapes()[1].colour, light[kWeakText]);
    EXPECT_EQ(idle.shapes()[1].font, (FontSpec{FontFamily::Medium, 14.0f}));
    RecordingPainter hovered;
    paint_onboarding_back_button(hovered, light, {{0, 0}, {100, 44}}, 1.0f);
    EXPECT_EQ(hovered.shapes()[0].colour, light[kSubtle]);
    EXPECT_EQ(hovered.shapes()[1].colour, light[kStrongText]);
}

}  // namespace
}  // namespace orv::app
