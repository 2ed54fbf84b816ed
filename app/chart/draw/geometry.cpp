/*
 * Maps a drawing's stored times and prices to pane pixels and builds figures and pointer tests on
 * the resulting points. anchor_screen_points is the base mapping; drawing_screen_points lays out
 * the handles and falls back to it for tools without a rule of their own. The figure functions
 * take the mapped points and return nullopt when there are too few of them or, for some figures,
 * when the base has no usable direction, so callers must check. Nothing is kept between calls, and
 * screen y grows downwards throughout.
 */
#include "app/chart/draw/geometry.hpp"

#include "app/chart/draw/figures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {

namespace {

constexpr float kNearlyVertical = 0.001f;

// The bar index of a time. Anchors sit on bar times, and on evenly spaced
// bars the interval points straight at the bar: try that slot before the
// binary search over the whole series (hundreds of anchors every frame).
double anchor_index(const PaneMapping& m, std::int64_t t) {
    const std::span<const Bar> bars = m.bars;
    // Strict bounds keep the difference positive and leave times at or beyond either end of the
    // series to time_to_bar_index.
    if (!bars.empty() && m.interval_ms > 0 && t > bars.front().time && t < bars.back().time) {
        const std::int64_t guess = (t - bars.front().time) / m.interval_ms;
        // The slot counts only if its bar has exactly this time. With 60000 ms bars starting at 0,
        // t = 180000 tries slot 3; if a bar is missing before it, slot 3 holds a later time and
        // the search takes over.
        if (guess >= 0 && std::size_t(guess) < bars.size() && bars[std::size_t(guess)].time == t) return double(guess);
    }
    return m.time_to_bar_index(t);
}

Vec2 map_anchor(const Anchor& a, const PaneMapping& m) {
    return {m.view.index_to_x(anchor_index(m, a.t)), m.scale.price_to_y(a.p)};
}

}  // namespace

float length(Vec2 v) { return std::hypot(v.x, v.y); }

void anchor_screen_points(const Drawing& d, const PaneMapping& m, std::vector<Vec2>& out) {
    out.clear();
    for (const Anchor& a : d.pts) out.push_back(map_anchor(a, m));
    // A single point has nothing to be corrected against, and the references below need two.
    if (out.size() < 2) return;
    Vec2& p0 = out[0];
    Vec2& p1 = out[1];
    switch (d.tool) {
        case DrawTool::Signpost: p1.x = p0.x; break;
        case DrawTool::GannSquareFixed: {
            const float dx = p1.x - p0.x, dy = p1.y - p0.y;
            // The longer side wins: from (100, 100) to (130, 80) the side is 30 and the corner
            // becomes (130, 70). A NaN height leaves the width as the side, so x stays usable.
            const float side = std::isnan(dy) ? std::fabs(dx) : std::max(std::fabs(dx), std::fabs(dy));
            p1 = {p0.x + std::copysign(side, dx), dy > 0.0f ? p0.y + side : p0.y - side};
            break;
        }
        case DrawTool::Sector: {
            // With the centre at x = 100 and bars 8 px apart, a radius point at 95 moves to 108. A
            // NaN centre leaves the point's own x alone.
            const float min_x = p0.x + m.view.bar_spacing;
            p1 = {std::isnan(min_x) ? p1.x : std::max(p1.x, min_x), p0.y};
            if (out.size() > 2 && !std::isnan(p0.x)) out[2].x = std::max(out[2].x, p0.x);
            break;
        }
        default: break;
    }
}

bool handles_are_anchors(DrawTool tool) {
    // The kinds listed as false are those with a case of their own in drawing_screen_points. The
    // two must stay in step, because hit_test_drawing skips that function when this returns true.
    switch (tool) {
        case DrawTool::HorizontalLine:
        case DrawTool::VerticalLine:
        case DrawTool::Brush:
        case DrawTool::Highlighter:
        case DrawTool::ParallelChannel:
        case DrawTool::FlatTopBottom:
        case DrawTool::LongPosition:
        case DrawTool::ShortPosition:
        case DrawTool::RotatedRectangle:
        case DrawTool::AnchoredVwap:
        case DrawTool::RegressionTrend: return false;
        default: return true;
    }
}

void drawing_screen_points(const Drawing& d, const PaneMapping& m, std::vector<Vec2>& out) {
    out.clear();
    // The cases below read the first anchor without checking.
    if (d.pts.empty()) return;
    const Rect r = m.rect;
    switch (d.tool) {
        case DrawTool::HorizontalLine:
            out.push_back({(r.min.x + r.max.x) * 0.5f, m.scale.price_to_y(d.pts[0].p)});
            return;
        case DrawTool::VerticalLine: out.push_back({map_anchor(d.pts[0], m).x, (r.min.y + r.max.y) * 0.5f}); return;
        case DrawTool::Brush:
        case DrawTool::Highlighter: out.push_back(map_anchor(d.pts[0], m)); return;
        case DrawTool::RegressionTrend:
            if (const auto g = regression_trend_geometry(d, m)) {
                out = {g->middle.a, g->middle.b};
                return;
            }
            break;
        case DrawTool::AnchoredVwap:
            if (const auto first = anchored_vwap_start(d, m)) out.push_back(*first);
            return;
        case DrawTool::ParallelChannel:
            if (d.pts.size() >= 3) {
                const Vec2 p0 = map_anchor(d.pts[0], m), p1 = map_anchor(d.pts[1], m);
                const float y2 = m.scale.price_to_y(d.pts[2].p);
                // The third handle sits in the middle of the parallel edge, and only the height of
                // the third anchor counts. For (0, 100), (100, 50) and a third height of 130, the
                // midpoint (50, 75) drops by 30 to (50, 105).
                out = {p0, p1, {(p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f + (y2 - p0.y)}};
                return;
            }
            break;
        case DrawTool::FlatTopBottom:
            if (d.pts.size() >= 3) {
                const Vec2 p0 = map_anchor(d.pts[0], m), p1 = map_anchor(d.pts[1], m);
                out = {p0, p1, {(p0.x + p1.x) * 0.5f, m.scale.price_to_y(d.pts[2].p)}};
                return;
            }
            break;
        case DrawTool::LongPosition:
        case DrawTool::ShortPosition:
            if (d.pts.size() >= 3) {
                const float x0 = map_anchor(d.pts[0], m).x, x1 = map_anchor(d.pts[1], m).x;
                const float ye = m.scale.price_to_y(d.pts[0].p);
                // Four handles come from three anchors: the first three carry the prices at the
                // left edge, and the last marks the right end, whose time is that of the second
                // anchor.
                out = {{x0, ye}, {x0, m.scale.price_to_y(d.pts[1].p)}, {x0, m.scale.price_to_y(d.pts[2].p)}, {x1, ye}};
                return;
            }
            break;
        case DrawTool::RotatedRectangle:
            anchor_screen_points(d, m, out);
            if (out.size() >= 3) {
                const Vec2 p0 = out[0], p1 = out[1], dd = p1 - p0;
                // A base shorter than 0.001 px has no direction to take a normal from, so the
                // third handle then stays on its anchor.
                if (dd.x * dd.x + dd.y * dd.y >= 1e-6f) {
                    const float len = std::hypot(dd.x, dd.y);
                    const Vec2 n{-dd.y / len, dd.x / len};
                    const Vec2 rel = out[2] - p0;
                    const float k = rel.x * n.x + rel.y * n.y;
                    // Only the distance k from the base counts, so the handle slides to the middle
                    // of the far edge: base (0, 0) to (10, 0) with a third point at (3, 4) gives
                    // (5, 4).
                    out[2] = (p0 + n * k) * 0.5f + (p1 + n * k) * 0.5f;
                }
            }
            return;
        default: break;
    }
    anchor_screen_points(d, m, out);
}

Segment extended_segment(Vec2 p, Vec2 q, bool left, bool right, Rect pane) {
    if (std::fabs(q.x - p.x) < kNearlyVertical) {
        const float sx = p.y < q.y ? p.x : q.x, ex = q.y > p.y ? q.x : p.x;
        // Either flag alone stretches a vertical line over the full pane height, without the
        // margin used for side edges.
        if (left || right) return {{sx, pane.min.y}, {ex, pane.max.y}};
        return {{sx, std::min(p.y, q.y)}, {ex, std::max(p.y, q.y)}};
    }
    // Sorting by x makes the flags mean screen sides, whatever order the points were placed in.
    const Vec2 l = p.x <= q.x ? p : q, r = p.x <= q.x ? q : p;
    const float k = (q.y - p.y) / (q.x - p.x);
    Segment s{l, r};
    if (left) {
        const float x = pane.min.x - kExtendMargin;
        s.a = {x, l.y + k * (x - l.x)};
    }
    if (right) {
        const float x = pane.max.x + kExtendMargin;
        s.b = {x, l.y + k * (x - l.x)};
    }
    return s;
}

Vec2 ray_end(Vec2 p0, Vec2 p1, Rect pane) {
    if (std::fabs(p1.x - p0.x) < kNearlyVertical) {
        if (p0.x <= p1.x) return {p0.y > p1.y ? p0.x : p1.x, pane.max.y};
        return {p0.y < p1.y ? p0.x : p1.x, pane.min.y};
    }
    const float k = (p1.y - p0.y) / (p1.x - p0.x);
    // The order in x picks the side: from (100, 100) through (200, 150) in a pane ending at 800, x
    // is 810 and y is 100 + 0.5 * 710 = 455.
    const float x = p0.x <= p1.x ? pane.max.x + kExtendMargin : pane.min.x - kExtendMargin;
    return {x, p0.y + k * (x - p0.x)};
}

std::optional<TwoSegments> flat_top_bottom_geometry(std::span<const Vec2> pts, bool left, bool right, Rect pane) {
    if (pts.size() < 3) return std::nullopt;
    const Segment t = extended_segment(pts[0], pts[1], left, right, pane);
    // The flat edge borrows both x values from the extended edge, so the two end level with each
    // other.
    return TwoSegments{t, {{t.a.x, pts[2].y}, {t.b.x, pts[2].y}}};
}

std::optional<TwoSegments> disjoint_channel_geometry(std::span<const Vec2> pts, bool left, bool right, Rect pane) {
    if (pts.size() < 3 || std::fabs(pts[1].x - pts[0].x) < kNearlyVertical) return std::nullopt;
    // The second line starts at the third point and repeats the offset of the first, which keeps
    // them parallel.
    return TwoSegments{extended_segment(pts[0], pts[1], left, right, pane),
                       extended_segment(pts[2], pts[2] + (pts[1] - pts[0]), left, right, pane)};
}

std::optional<Segment> head_and_shoulders_geometry(std::span<const Vec2> pts, bool left, bool right, Rect pane) {
    if (pts.size() < 5) return std::nullopt;
    const Vec2 a = pts[2], b = pts[4];
    const float k = (b.y - a.y) / (b.x - a.x);
    // Two points at the same x make the slope infinite or NaN; the bare segment between them is
    // returned then.
    if (!std::isfinite(k)) return Segment{a, b};
    const float xs = pts.front().x, xe = pts.back().x;
    return extended_segment({xs, a.y + k * (xs - a.x)}, {xe, a.y + k * (xe - a.x)}, left, right, pane);
}

std::optional<TwoSegments> triangle_pattern_geometry(std::span<const Vec2> pts) {
    if (pts.size() < 4) return std::nullopt;
    const Vec2 a = pts[0], b = pts[1];
    Vec2 c = pts[2], d = pts[3];
    const double fx = double(c.x) - a.x, fy = double(c.y) - a.y, ex = double(d.x) - b.x, ey = double(d.y) - b.y;
    const double mx = double(b.x) - a.x, my = double(b.y) - a.y;
    const double cross = fx * ey - fy * ex;
    if (cross != 0.0) {
        // Solves a + f * t = b + e * s. Both factors at 1 or more mean the lines meet at or beyond
        // both ends, and only then do they run on to the apex: (0, 0) to (10, 10) and (0, 40) to
        // (10, 30) give t = s = 2 and meet at (20, 20).
        const double t = (mx * ey - my * ex) / cross, s = (mx * fy - my * fx) / cross;
        const Vec2 apex{float(a.x + fx * t), float(a.y + fy * t)};
        if (t >= 1.0 && s >= 1.0 && std::isfinite(apex.x) && std::isfinite(apex.y)) c = d = apex;
    }
    return TwoSegments{{a, c}, {b, d}};
}

std::optional<std::array<Vec2, 4>> rotated_rectangle_geometry(std::span<const Vec2> pts) {
    if (pts.size() < 3) return std::nullopt;
    const Vec2 a = pts[0], b = pts[1], d = b - a;
    const float len2 = d.x * d.x + d.y * d.y;
    // Written as a negation so that a NaN length is turned away along with a base that is too
    // short.
    if (!(len2 >= 1e-6f)) return std::nullopt;
    const float len = std::sqrt(len2);
    const Vec2 n{-d.y / len, d.x / len};
    const Vec2 rel = pts[2] - a;
    const Vec2 off = n * (rel.x * n.x + rel.y * n.y);
    // The corners run round the outline, so neighbours in the array share an edge.
    return std::array<Vec2, 4>{a, b, b + off, a + off};
}

std::optional<PositionGeometry> position_tool_geometry(std::span<const Anchor> anchors, std::span<const Vec2> pts) {
    if (anchors.size() < 3 || pts.size() < 2) return std::nullopt;
    const float left = pts[0].x;
    return PositionGeometry{anchors[0].p, anchors[1].p, anchors[2].p, left, std::max(left + 4.0f, pts[1].x)};
}

std::optional<FibChannelBase> fib_channel_geometry(std::span<const Vec2> pts) {
    if (pts.size() < 2) return std::nullopt;
    const Vec2 p0 = pts[0], p1 = pts[1];
    float offset = 0.0f;
    // The offset is the height of the third point over the base line at the same x: base (0, 0) to
    // (10, 10) and a point (4, 10) give 6. It stays 0 with two points or a nearly vertical base.
    if (pts.size() >= 3 && std::fabs(p1.x - p0.x) >= kNearlyVertical)
        offset = pts[2].y - (p0.y + (pts[2].x - p0.x) * (p1.y - p0.y) / (p1.x - p0.x));
    return FibChannelBase{{p0, p1}, offset};
}

bool near_segment(Vec2 p, Vec2 a, Vec2 b, float tolerance) {
    // Squared distances: the hit test runs over every segment of every
    // drawing on each hover, and a square root per segment shows.
    if (p.x < std::min(a.x, b.x) - tolerance || p.x > std::max(a.x, b.x) + tolerance ||
        p.y < std::min(a.y, b.y) - tolerance || p.y > std::max(a.y, b.y) + tolerance)
        return false;
    const Vec2 d = b - a;
    const float len2 = d.x * d.x + d.y * d.y;
    float dx = p.x - a.x, dy = p.y - a.y;
    if (len2 >= 1e-6f) {
        // Clamping keeps the nearest point on the segment, so beyond an end the distance is
        // measured to that end.
        const float t = std::clamp((dx * d.x + dy * d.y) / len2, 0.0f, 1.0f);
        dx = p.x - (a.x + t * d.x);
        dy = p.y - (a.y + t * d.y);
    }
    return dx * dx + dy * dy <= tolerance * tolerance;
}

bool near_path(Vec2 p, std::span<const Vec2> path, float tolerance) {
    for (std::size_t i = 1; i < path.size(); ++i)
        if (near_segment(p, path[i - 1], path[i], tolerance)) return true;
    return false;
}

bool point_in_polygon(Vec2 p, std::span<const Vec2> poly) {
    if (poly.size() < 3) return false;
    bool inside = false;
    // j trails i and starts at the last vertex, so the closing edge is covered and callers need
    // not repeat the first point.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 a = poly[i], b = poly[j];
        // Comparing with > on both ends counts a vertex shared by two edges once and skips level
        // edges, which would divide by zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

bool in_box(Vec2 p, Vec2 a, Vec2 b) {
    // Needed because std::min and std::max can drop a NaN: std::min(1, NaN) gives 1, and the box
    // would shrink to one corner instead of failing.
    if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y)) return false;
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

}  // namespace orv::app
