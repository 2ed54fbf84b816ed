/*
 * Blends the shared widget colours from the theme palette, holding hover amounts to 0..1 before
 * they reach a mix or fade.
 */
#include "app/widgets/colour_rules.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {
constexpr Rgba kOpaqueBlack{0, 0, 0, 255};
constexpr Rgba kOpaqueWhite{255, 255, 255, 255};
}  // namespace

Rgba hover_wash(const ThemePalette& p, float h) { return fade(soft_tint(p[kStrongText], p.dark), clamp_unit(h)); }

Rgba selected_fill(const ThemePalette& p) {
    if (p.dark) return mix(mix(p[kBackground], kOpaqueBlack, 0.3f), p[kAccent], 0.19f);
    return mix(kOpaqueWhite, p[kAccent], 0.13f);
}

Rgba text_ramp(const ThemePalette& p, float h) { return mix(p[kWeakText], p[kStrongText], clamp_unit(h)); }

// The floor applies before the ramp, so h of 0 and of 0.2 both give 0.35.
Rgba floor_ramp(const ThemePalette& p, float h) { return text_ramp(p, std::max(h, 0.35f)); }

double linear_luminance(Rgba c) {
    auto lin = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// A grey accent of 161 measures about 0.356 and gets white, while 162 measures about 0.361 and
// gets the dark text.
Rgba text_on_accent(Rgba accent) { return linear_luminance(accent) > 0.36 ? rgb(0x04150D) : kOpaqueWhite; }

}  // namespace orv::app
