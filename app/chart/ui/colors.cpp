/*
 * Builds a frame's chart colours as premultiplied values. chart_colors sends a style override
 * through premultiply where one is set and otherwise takes a theme colour or a mix of theme
 * colours. mix_colours and scale_colour treat alpha like the other channels, so their results need
 * no second conversion.
 */
#include "app/chart/ui/colors.hpp"

#include "app/chart/mod/saved.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

Rgba premultiply(series::Color c) {
    const std::uint32_t a = series::color_alpha(c);
    if (a == 0) return Rgba{0, 0, 0, 0};
    auto ch = [&](std::uint8_t v) -> std::uint8_t {
        if (a == 255) return v;
        const std::uint32_t t = std::uint32_t(v) * a;
        // Divides by 255 with shifts, rounding to nearest: v = 200 and a = 128 give t = 25600,
        // then 25728 + 100 = 25828, and 25828 >> 8 is 100.
        return std::uint8_t((t + 128 + ((t + 128) >> 8)) >> 8);
    };
    return Rgba{ch(series::color_red(c)), ch(series::color_green(c)), ch(series::color_blue(c)), std::uint8_t(a)};
}

Rgba mix_colours(Rgba a, Rgba b, float t) {
    auto ch = [&](std::uint8_t x, std::uint8_t y) {
        const float v = float(x) + (float(y) - float(x)) * t;
        return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
    };
    return Rgba{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

Rgba scale_colour(Rgba c, float k) {
    auto ch = [&](std::uint8_t x) { return std::uint8_t(std::clamp(float(x) * k + 0.5f, 0.0f, 255.0f)); };
    return Rgba{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

Rgba text_on_fill(Rgba fill) {
    // A fill of 255, 152, 0 has a luma of about 165.5 and gets dark text; 242, 54, 69 has about
    // 111.9 and gets white.
    const double luma = 0.299 * fill.r + 0.587 * fill.g + 0.114 * fill.b;
    return luma > 160.0 ? kDarkText : Rgba{255, 255, 255, 255};
}

ChartColors chart_colors(const ChartStyle& style, const ThemePalette& p) {
    const bool dark = p.dark;
    auto over = [](const std::optional<series::Color>& c, Rgba fallback) { return c ? premultiply(*c) : fallback; };
    const Rgba grid = mix_colours(p[kBackground], p[kBorder], dark ? 0.55f : 0.6f);
    ChartColors c;
    c.background = over(style.background, p[kBackground]);
    if (style.gradient) {
        if (style.background2) {
            c.gradient = premultiply(*style.background2);
        } else {
            // With no second colour set, the gradient's end starts from the theme's background,
            // moves toward black or white, and is then tinted with the accent.
            const Rgba target = dark ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
            const Rgba m1 = mix_colours(p[kBackground], target, dark ? 0.35f : 0.4f);
            c.gradient = mix_colours(m1, p[kAccent], dark ? 0.3f : 0.18f);
        }
    }
    c.grid_vert = over(style.grid_vert, grid);
    c.grid_horz = over(style.grid_horz, grid);
    c.crosshair = over(style.crosshair, p[kFaintText]);
    c.scale_text = over(style.scale_text, p[kWeakText]);
    c.text_strong = p[kStrongText];
    c.text_weak = p[kWeakText];
    c.axis_line = p[kBorder];
    c.crosshair_label = dark ? Rgba{54, 58, 69, 255} : Rgba{19, 23, 34, 255};
    return c;
}

}  // namespace orv::app
