// Effective chart colours.
#include "app/chart/mod/chart_colors.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {
namespace {

// Works out the chart's colours for one style and theme: an override in the style wins, and
// otherwise the theme's colour or a blend of theme colours is used. Channels are blended as
// floats, so a falling value works too: 200 towards 100 at 0.25 gives 175. The clamp keeps the
// result in a byte when t lies outside 0 to 1.
std::uint8_t mix_channel(std::uint8_t a, std::uint8_t b, float t) {
    const float v = float(a) + (float(b) - float(a)) * t;
    return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
}

Rgba override_or(const std::optional<Color>& c, Rgba fallback) { return c ? color_from_rgba_word(*c) : fallback; }

}  // namespace

Rgba chart_mix(Rgba a, Rgba b, float t) {
    return Rgba{mix_channel(a.r, b.r, t), mix_channel(a.g, b.g, t), mix_channel(a.b, b.b, t), mix_channel(a.a, b.a, t)};
}

ChartColors chart_colors(const ChartStyle& style, const ThemePalette& p) {
    const bool dark = p.dark;
    // Blended from the theme's own background, so a background override doesn't shift the default
    // grid colour.
    const Rgba grid = chart_mix(p[kBackground], p[kBorder], dark ? 0.55f : 0.6f);
    ChartColors c;
    c.background = override_or(style.background, p[kBackground]);
    // With the gradient off the colour stays empty, even if the style holds a second background.
    if (style.gradient) {
        if (style.background2) {
            c.gradient = color_from_rgba_word(*style.background2);
        } else {
            // Dark themes shade towards black and light ones towards white, before a share of the
            // accent is mixed in. A dark background channel of 20 first becomes 13.
            const Rgba target = dark ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
            const Rgba m1 = chart_mix(p[kBackground], target, dark ? 0.35f : 0.4f);
            c.gradient = chart_mix(m1, p[kAccent], dark ? 0.3f : 0.18f);
        }
    }
    c.grid_vert = override_or(style.grid_vert, grid);
    c.grid_horz = override_or(style.grid_horz, grid);
    c.crosshair = override_or(style.crosshair, p[kFaintText]);
    c.scale_text = override_or(style.scale_text, p[kWeakText]);
    c.text_strong = p[kStrongText];
    c.text_weak = p[kWeakText];
    c.axis_line = p[kBorder];
    c.crosshair_label = dark ? Rgba{54, 58, 69, 255} : Rgba{19, 23, 34, 255};
    return c;
}

}  // namespace orv::app
