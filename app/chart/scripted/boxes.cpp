// Script boxes: a fill, a styled outline and text clipped to the box.
#include "app/chart/scripted/script_frame.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app::scripted {

namespace {

// The box rectangle, its sides moved to the pane's edges by `extend`; none
// when a price is na.
std::optional<Rect> box_rect(const ScriptFrame& f, const series::DrawnBox& b) {
    float xl = f.x_of(b.left, b.xloc), xr = f.x_of(b.right, b.xloc);
    const float yt = f.y_of(b.top), yb = f.y_of(b.bottom);
    if (!finite_y(yt) || !finite_y(yb)) return std::nullopt;
    if (b.extend == "right" || b.extend == "both") xr = f.pane.max.x + 10.0f;
    if (b.extend == "left" || b.extend == "both") xl = f.pane.min.x - 10.0f;
    return Rect{{std::min(xl, xr), std::min(yt, yb)}, {std::max(xl, xr), std::max(yt, yb)}};
}

}  // namespace

bool box_visible(const ScriptFrame& f, const series::DrawnBox& b) {
    const auto r = box_rect(f, b);
    return r && overlaps(r->expanded(float(std::max(b.border_width, 0.0))), f.pane);
}

void paint_script_box(Painter& painter, const ScriptFrame& f, const series::DrawnBox& b) {
    const auto rect = box_rect(f, b);
    if (!rect) return;
    const Rect R = *rect;
    painter.rect_filled(R, color_from_rgba_word(b.bgcolor), 0.0f);
    const Rgba border = color_from_rgba_word(b.border_color);
    if (b.border_width > 0.0 && border.a > 0) {
        // Clockwise from the top-left corner, where a dash pattern starts.
        const Vec2 outline[5] = {R.min, {R.max.x, R.min.y}, R.max, {R.min.x, R.max.y}, R.min};
        const float w = float(b.border_width);
        stroke_script_path(painter, outline, w, border, b.border_style, stroke_bounds(f, w));
    }
    if (b.text.empty()) return;
    const float size = b.text_size.empty() || b.text_size == "auto" ? std::clamp(0.3f * R.height(), 8.0f, 14.0f)
                                                                    : text_size_pixels(b.text_size);
    const FontSpec font{FontFamily::Proportional, size};
    WrappedText t;
    wrap_text(painter, font, b.text, std::max(R.width() - 8.0f, 10.0f), t);
    const float h = b.text_halign == "right" ? 1.0f : b.text_halign == "left" ? 0.0f : 0.5f;
    const float v = b.text_valign == "bottom" ? 1.0f : b.text_valign == "top" ? 0.0f : 0.5f;
    const Rect inner = R.expanded(-4.0f);
    painter.push_clip(R);
    painter.text({inner.min.x + h * (inner.width() - t.size.x), inner.min.y + v * (inner.height() - t.size.y)}, font,
                 color_from_rgba_word(b.text_color), t.text);
    painter.pop_clip();
}

}  // namespace orv::app::scripted
