// The first-run screen's own widgets: the choice card frame and its two
// buttons, green call-to-action and "Back". Painting is split from the
// interaction so the look can be checked without a window.
#pragma once

#include "app/ui/painter.hpp"
#include "app/theme.hpp"
#include "app/ui/context.hpp"

#include <string_view>

namespace orv::app {

inline constexpr Rgba kOnboardingGreen = rgb(0x22B56C);

void paint_choice_card_frame(Painter& painter, const ThemePalette& palette, Rect rect, float hover, float selection);

// `hover` is the animated hover amount, `pressed` whether the pointer holds it down.
void paint_onboarding_primary_button(Painter& painter, Rect rect, std::string_view label, float hover, bool enabled,
                                     bool pressed);
void paint_onboarding_back_button(Painter& painter, const ThemePalette& palette, Rect rect, float hover);

// Draw and interact; true when clicked in this frame.
bool onboarding_primary_button(UiContext& ui, Painter& painter, std::string_view id, Rect rect, std::string_view label,
                               bool enabled);
bool onboarding_back_button(UiContext& ui, Painter& painter, const ThemePalette& palette, Rect rect);

}  // namespace orv::app
