// Fibonacci retracement and extension levels with their bands, and the
// Fibonacci channel.
#include "app/chart/draw/geometry.hpp"
#include "app/chart/draw/paint.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr std::uint32_t kFibColours[kFibLevels.size()] = {0x787B86, 0xF23645, 0xFF9800, 0x4CAF50, 0x089981, 0x00BCD4,
                                                          0x787B86, 0x2962FF, 0xF23645, 0x9C27B0, 0xE91E63};

Rgba fib_colour(std::size_t i, std::uint8_t alpha = 255) { return premultiplied((kFibColours[i] << 8) | alpha); }

void paint_fib_levels(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const auto& pts = p.points;
    const bool extension = d.tool == DrawTool::FibExtension;
    const float left = std::min(pts.front().x, pts.back().x);
    const float right = d.style.extend_right ? p.pane().max.x : std::max(pts.front().x, pts.back().x);
    const double p0 = d.pts[0].p, p1 = d.pts[1].p;
    const bool three = extension && d.pts.size() >= 3;
    if (extension) {
        const DrawStroke guide{1.0f, fade_colour(p.stroke.colour, 0.7f)};
        for (std::size_t i = 1; i < pts.size(); ++i) stroke_dashed(p.painter, pts[i - 1], pts[i], 5.0f, 4.0f, guide);
    }
    const PriceToY py(p.mapping.scale);
    float previous_y = 0.0f;
    std::size_t previous = kFibLevels.size();
    for (std::size_t i = 0; i < kFibLevels.size(); ++i) {
        const double v = kFibLevels[i];
        if (!extension && v > 1.0) continue;
        const double price = three ? d.pts[2].p + v * (p1 - p0) : p1 + v * (p0 - p1);
        const float y = py(price);
        if (previous < kFibLevels.size())
            p.painter.rect_filled({{left, std::min(previous_y, y)}, {right, std::max(previous_y, y)}},
                                  fib_colour(previous, 0x1F), 0.0f);
        p.painter.line({left, y}, {right, y}, fib_colour(i), 1.0f);
        if (d.style.labels)
            paint_aligned_text(p.painter, {left - 4.0f, y}, kAlignRightCentre, kLevelLabelFont, fib_colour(i),
                               level_value_text(v) + " (" + drawing_price_text(price, p.mapping.decimals) + ")");
        previous = i;
        previous_y = y;
    }
    if (!extension)
        stroke_dashed(p.painter, pts[0], pts[1], 5.0f, 4.0f, {1.0f, fade_colour(p.stroke.colour, 0.7f)});
}

void paint_fib_channel(const DrawPaint& p) {
    const auto g = fib_channel_geometry(p.points);
    if (!g) return;
    const Drawing& d = p.drawing;
    const Rect pane = p.pane();
    bool have_label = false;
    float label_y = 0.0f;
    for (const double v : kFibLevels) {
        if (std::fabs(g->offset) < 0.001f && v != 0.0) continue;
        const Vec2 off{0.0f, float(v) * g->offset};
        const Segment s = extended_segment(g->base.a + off, g->base.b + off, d.style.extend_left,
                                           d.style.extend_right, pane);
        p.styled(s.a, s.b);
        if (!d.style.labels) continue;
        const float x = std::max(s.a.x, pane.min.x + 3.0f);
        const float y = s.a.x < s.b.x ? s.a.y + (s.b.y - s.a.y) * (x - s.a.x) / (s.b.x - s.a.x) : s.a.y;
        if (!(x <= pane.max.x && y >= pane.min.y && y <= pane.max.y)) continue;
        if (have_label && std::fabs(y - label_y) < 13.0f) continue;
        paint_aligned_text(p.painter, {x, y}, kAlignLeftBottom, kLevelLabelFont, p.stroke.colour, level_value_text(v));
        have_label = true;
        label_y = y;
    }
}

}  // namespace

bool paint_fib_body(const DrawPaint& p) {
    switch (p.drawing.tool) {
        case DrawTool::FibRetracement:
        case DrawTool::FibExtension:
            if (p.points.size() < 2) return false;
            paint_fib_levels(p);
            return true;
        case DrawTool::FibChannel:
            paint_fib_channel(p);
            return true;
        default: return false;
    }
}

}  // namespace orv::app
