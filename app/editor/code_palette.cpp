/*
 * Turns the active theme into the editor's colour table, mixing theme entries, scaled tints and
 * fixed token colours chosen by the theme's dark flag.
 */
#include "app/editor/code_palette.hpp"

#include <algorithm>

namespace orv::app {

Rgba scaled_colour(Rgba c, float f) {
    auto ch = [f](std::uint8_t v) {
        // Adding 0.5 makes the truncation round to nearest: 255 at 0.08 gives 20.9, stored as 20.
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(float(v) * f + 0.5f), 0, 255));
    };
    // Alpha is scaled with the colour channels, so a small factor yields a faint tint rather than
    // a dark opaque colour.
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

Rgba editor_hover_fill(const ThemePalette& theme) {
    return scaled_colour(theme[kStrongText], theme.dark ? 0.075f : 0.06f);
}

CodePalette code_palette(const ThemePalette& t) {
    static constexpr std::array<std::uint32_t, 10> kCodeFixedDark{0xCDD6F4, 0,        0,        0xCBA6F7, 0x89B4FA,
                                                                  0x94E2D5, 0xA6E3A1, 0xFAB387, 0x6C7086, 0x89DCEB};
    static constexpr std::array<std::uint32_t, 10> kCodeFixedLight{0x4C4F69, 0,        0,        0x8839EF, 0x1E66F5,
                                                                   0x179299, 0x40A02B, 0xFE640B, 0x9CA0B0, 0x04A5E5};
    const auto& fixed = t.dark ? kCodeFixedDark : kCodeFixedLight;
    CodePalette p;
    p.colours[kCodeSurface0] = t[kBackground];
    p.colours[kCodeSurface1] = t[kPanel];
    p.colours[kCodeBorderDim] = scaled_colour(t[kBorder], 0.7f);
    p.colours[kCodeTintFaint] = scaled_colour(t[kStrongText], 0.045f);
    p.colours[kCodeTint] = scaled_colour(t[kStrongText], 0.08f);
    p.colours[kCodePlain] = rgb(fixed[0]);
    p.colours[kCodeTextWeak] = t[kWeakText];
    p.colours[kCodeTextFaint] = t[kFaintText];
    // Entries 3 to 9 land on kCodeKeyword through kCodeOperator, so their order must follow the
    // enum; entries 1 and 2 are not read.
    for (int i = 0; i < 7; ++i) p.colours[kCodeKeyword + i] = rgb(fixed[3 + i]);
    p.colours[kCodePunctuation] = rgb(t.dark ? 0x9399B2 : 0x7C7F93);
    return p;
}

}  // namespace orv::app
