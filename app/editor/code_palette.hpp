// The editor's sixteen colours, derived from the theme: surfaces and tints,
// the code text colours and the eight token colours.
#pragma once

#include "app/theme.hpp"

#include <array>
#include <cstdint>

namespace orv::app {

enum CodeColour : std::uint8_t {
    kCodeSurface0 = 0,
    kCodeSurface1 = 1,
    kCodeBorderDim = 2,
    kCodeTintFaint = 3,
    kCodeTint = 4,
    kCodePlain = 5,
    kCodeTextWeak = 6,
    kCodeTextFaint = 7,
    kCodeKeyword = 8,
    kCodeCall = 9,
    kCodeNamespace = 10,
    kCodeString = 11,
    kCodeConstant = 12,
    kCodeComment = 13,
    kCodeOperator = 14,
    kCodePunctuation = 15,
};

struct CodePalette {
    std::array<Rgba, 16> colours{};
    const Rgba& operator[](int i) const { return colours[static_cast<std::size_t>(i)]; }
};

CodePalette code_palette(const ThemePalette& theme);

// Every channel times f, plus 0.5, truncated and clamped.
Rgba scaled_colour(Rgba c, float f);
// The wash of a hovered row: strong text at 7.5 % (dark) or 6 % (light).
Rgba editor_hover_fill(const ThemePalette& theme);

}  // namespace orv::app
