// Script polylines: straight or Catmull-Rom curves through their points,
// open, or closed and filled.
#include "app/chart/scripted/script_frame.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app::scripted {

bool polyline_visible(const ScriptFrame& f, const series::DrawnPolyline& p) {
    // The extremes of the raw coordinates bound the path: screen x grows with
    // the coordinate, and screen y falls as the price grows on either scale.
    // A curve can swing past its points, by a fraction of their spread.
    if (p.points.size() < 2) return false;
    std::int64_t x_lo = p.points[0].x, x_hi = x_lo;
    double y_lo = INFINITY, y_hi = -INFINITY;
    for (const auto& pt : p.points) {
        x_lo = std::min(x_lo, pt.x);
        x_hi = std::max(x_hi, pt.x);
        if (!std::isnan(pt.y)) {
            y_lo = std::min(y_lo, pt.y);
            y_hi = std::max(y_hi, pt.y);
        }
    }
    if (!(y_lo <= y_hi)) return false;
    Rect r{{f.x_of(x_lo, p.xloc), f.y_of(y_hi)}, {f.x_of(x_hi, p.xloc), f.y_of(y_lo)}};
    if (!finite_y(r.min.y) || !finite_y(r.max.y)) return true;
    const float swing = p.curved ? 0.25f * std::max(r.width(), r.height()) : 0.0f;
    return overlaps(r.expanded(swing + float(std::max(p.line_width, 0.0))), f.pane);
}

void paint_script_polyline(Painter& painter, const ScriptFrame& f, const series::DrawnPolyline& p,
                           ScriptPaintScratch& scratch) {
    std::vector<Vec2>& pts = scratch.points;
    pts.clear();
    for (const auto& pt : p.points) {
        const float y = f.y_of(pt.y);
        if (finite_y(y)) pts.push_back({f.x_of(pt.x, p.xloc), y});
    }
    if (pts.size() < 2) return;
    if (p.curved) {
        // Uniform Catmull-Rom through the points, 12 samples a segment.
        std::vector<Vec2>& out = scratch.curve;
        out.clear();
        const std::int64_t n = std::int64_t(pts.size());
        const std::int64_t segments = p.closed ? n : n - 1;
        auto pick = [&](std::int64_t i) {
            if (p.closed) return pts[std::size_t(((i % n) + n) % n)];
            return pts[std::size_t(std::clamp<std::int64_t>(i, 0, n - 1))];
        };
        for (std::int64_t i = 0; i < segments; ++i) {
            const Vec2 p0 = pick(i - 1), p1 = pick(i), p2 = pick(i + 1), p3 = pick(i + 2);
            for (int k = 0; k < 12; ++k) {
                const float t = float(k) / 12.0f, t2 = t * t, t3 = t2 * t;
                auto axis = [&](float a0, float a1, float a2, float a3) {
                    return 0.5f * (2 * a1 + (a2 - a0) * t + (2 * a0 - 5 * a1 + 4 * a2 - a3) * t2 +
                                   (-a0 + 3 * a1 - 3 * a2 + a3) * t3);
                };
                out.push_back({axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)});
            }
        }
        if (!p.closed) out.push_back(pts.back());
        std::swap(pts, out);
    }
    if (p.closed) {
        const Rgba fill = color_from_rgba_word(p.fill_color);
        if (fill.a > 0) painter.convex_filled(pts, fill);
        pts.push_back(pts.front());
    }
    const float w = float(p.line_width);
    stroke_script_path(painter, pts, w, color_from_rgba_word(p.line_color), p.line_style, stroke_bounds(f, w));
}

}  // namespace orv::app::scripted
