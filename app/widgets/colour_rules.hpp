// The colour rules every widget of the set shares: the wash under the
// pointer, the fill of a selected item and the text that brightens on hover.
#pragma once

#include "app/theme.hpp"

namespace orv::app {

// An amount held to 0..1.
inline float clamp_unit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The faint wash under the pointer at hover amount h; transparent at 0.
Rgba hover_wash(const ThemePalette& p, float h);
// The accent-tinted fill of a selected item.
Rgba selected_fill(const ThemePalette& p);
// Weak text at rest, strong text at full hover.
Rgba text_ramp(const ThemePalette& p, float h);
// The text ramp, but never below 35 % of the way to strong text.
Rgba floor_ramp(const ThemePalette& p, float h);

// Linear luminance of a colour's sRGB channels.
double linear_luminance(Rgba c);
// Dark green-black on a light accent, white on a dark one.
Rgba text_on_accent(Rgba accent);

}  // namespace orv::app
