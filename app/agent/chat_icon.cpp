/*
 * Paints the chat icon as a filled circle with two rounded bars for eyes, which take the
 * background colour and so look cut out.
 */
#include "app/agent/chat_icon.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

void paint_chat_icon(Painter& painter, Vec2 centre, float r, const ThemePalette& p, float brightness, float blink) {
    const float t = std::clamp(brightness, 0.0f, 1.0f);
    const float b = std::clamp(blink, 0.0f, 1.0f);
    painter.circle_filled(centre, r, fade(mix(p[kAccent], p[kStrongText], 0.78f), t));
    const Rgba eye = fade(p[kBackground], t);
    const float half_width = 0.15f * r;
    const float rounding = std::clamp(std::round(0.15f * r), 0.0f, 255.0f);
    // The floor keeps a closed eye visible: with r = 10 an open eye is 6.6 high, while a full
    // blink would give 0.79 and is held at 1.
    const float height = std::max(0.66f * r * (1.0f - 0.88f * b), 0.1f * r);
    const float cy = centre.y - 0.02f * r;
    for (const float side : {-1.0f, 1.0f}) {
        const float cx = centre.x + side * 0.34f * r;
        painter.rect_filled({{cx - half_width, cy - height * 0.5f}, {cx + half_width, cy + height * 0.5f}}, eye,
                            rounding);
    }
}

}  // namespace orv::app
