/*
 * Measures the text, then turns the anchor into a left edge and cy into a top edge: anchored Right
 * at x 200, text 50 wide starts at 150.
 */
#include "app/widgets/side_text.hpp"

namespace orv::app {

Rect text_at(Painter& painter, TextAnchor anchor, float x, float cy, FontSpec font, Rgba colour,
             std::string_view text) {
    const Vec2 size = painter.text_size(font, text);
    float left = x;
    if (anchor == TextAnchor::Centre) left = x - size.x * 0.5f;
    if (anchor == TextAnchor::Right) left = x - size.x;
    const Vec2 pos{left, cy - size.y * 0.5f};
    // Empty text paints nothing but still yields a rectangle at the anchor.
    if (!text.empty()) painter.text(pos, font, colour, text);
    return {pos, {pos.x + size.x, pos.y + size.y}};
}

}  // namespace orv::app
