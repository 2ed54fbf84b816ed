/*
 * Works out the fills, caption and width of the chart's small buttons and paints arrows and
 * laid-out text. The fills are computed from the theme palette alone, while the width and the line
 * steps come from measuring text through the painter. The width measures the very string that the
 * caption function builds, so the two stay in step.
 */
#include "app/chart/view/small_painters.hpp"

#include "app/chart/view/colors.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/motion.hpp"
#include "app/theme.hpp"
#include "app/ui/input.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {
constexpr FontSpec kOverlayButtonFont{FontFamily::Medium, 12.5f};
}

Rgba selected_button_fill(const ThemePalette& p) {
    const Rgba accent = p[kAccent];
    auto r = [](double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    // The constant 221.85 is 87% of 255, the white share: an accent channel of 41 gives 5.33 +
    // 221.85, stored as 227.
    if (!p.dark)
        return Rgba{r(accent.r * 0.13 + 221.85), r(accent.g * 0.13 + 221.85), r(accent.b * 0.13 + 221.85), 255};
    const Rgba bg = p[kBackground];
    // Adding 76.5, 30% of 255, to the alpha keeps an opaque background at 255 while its colour
    // channels drop to 70%.
    const double base[4] = {std::round(bg.r * 0.7), std::round(bg.g * 0.7), std::round(bg.b * 0.7),
                            std::round(bg.a * 0.7 + 76.5)};
    return Rgba{r(base[0] * 0.81 + accent.r * 0.19), r(base[1] * 0.81 + accent.g * 0.19),
                r(base[2] * 0.81 + accent.b * 0.19), r(base[3] * 0.81 + accent.a * 0.19)};
}

Rgba hover_button_fill(const ThemePalette& p) { return scale_colour(p[kStrongText], p.dark ? 0.075f : 0.06f); }

std::string overlay_button_text(std::string_view icon, std::optional<std::string_view> label) {
    if (!label) return std::string(icon);
    return fmt::format("{}  {}", icon, *label);
}

float overlay_button_width(const Painter& painter, std::string_view icon, std::optional<std::string_view> label) {
    return painter.text_size(kOverlayButtonFont, overlay_button_text(icon, label)).x + 18.0f;
}

void paint_arrow(Painter& painter, float width, Rgba colour, Vec2 tail, Vec2 tip) {
    const float dx = tip.x - tail.x, dy = tip.y - tail.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Written as a negated test so that a NaN length returns too; it also keeps the divisions
    // below away from zero.
    if (!(len >= 8.0f)) return;
    painter.line(tail, tip, colour, width);
    const Vec2 u{dx / len, dy / len};
    // The unit direction turned a quarter and scaled to 4, half the head's width. For a tail at
    // (0, 0) and a tip at (10, 0), the head's strokes end at (4, 4) and (4, -4).
    const Vec2 p{-4.0f * u.y, 4.0f * u.x};
    const Vec2 back{tip.x - 6.0f * u.x, tip.y - 6.0f * u.y};
    painter.line(tip, {back.x + p.x, back.y + p.y}, colour, width);
    painter.line(tip, {back.x - p.x, back.y - p.y}, colour, width);
}

void paint_text_galley(Painter& painter, Vec2 top_left, const TextGalley& galley) {
    const bool blank =
        std::all_of(galley.lines.begin(), galley.lines.end(), [](const std::string& l) { return l.empty(); });
    if (blank) return;
    Vec2 at = top_left;
    for (const std::string& line : galley.lines) {
        painter.text(at, galley.font, galley.colour, line);
        at.y += painter.text_size(galley.font, line).y;
    }
}

}  // namespace orv::app
