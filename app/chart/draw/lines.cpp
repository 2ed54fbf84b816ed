// Straight lines, rays, horizontal and vertical lines, the angle line, the
// channels and the free-hand strokes.
#include "app/chart/draw/figures.hpp"
#include "app/chart/draw/geometry.hpp"
#include "app/chart/draw/paint.hpp"
#include "app/chart/draw/polygon.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/widgets/panel_display.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

// Needs the drawing's own anchors as well as p.points: the text is the stored price of the first
// anchor, not one read back from y, so screen rounding can't alter it. The empty check guards that
// pts[0].
void paint_price_pill(const DrawPaint& p, float y) {
    if (!p.drawing.style.labels || p.drawing.pts.empty()) return;
    paint_anchored_label(p.painter, {p.pane().max.x - 4.0f, y - 2.0f}, kAlignRightBottom,
                         drawing_price_text(p.drawing.pts[0].p, p.mapping.decimals), Rgba{255, 255, 255, 255},
                         p.stroke.colour);
}

// The caller has checked that there are two points. They are sorted left to right first, so the
// same line reads the same angle whichever end was placed first, and the angle stays between -90
// and 90 degrees.
void paint_trend_angle(const DrawPaint& p) {
    const Vec2 a = p.points[0], b = p.points[1];
    const Vec2 l = a.x <= b.x ? a : b, r = a.x <= b.x ? b : a;
    const Segment s = extended_segment(l, r, p.drawing.style.extend_left, p.drawing.style.extend_right, p.pane());
    p.styled(s.a, s.b);
    const Vec2 d = r - l;
    // The negated comparison also stops on NaN, which a plain "less or equal" test would let
    // through. Coincident anchors have no direction to measure.
    if (!p.drawing.style.labels || !(d.x * d.x + d.y * d.y > 0.000001f)) return;
    // Screen y grows downwards, so dy is negated to make a rising line positive: from (100, 200)
    // to (200, 100) d is (100, -100) and the angle 45 degrees.
    const float angle = std::atan2(-d.y, d.x);
    // A quarter of the line's length within limits: 40 px gives 10, raised to 12; 100 px gives 25;
    // 200 px gives 50, cut to 32.
    const float radius = std::clamp(0.25f * length(d), 12.0f, 32.0f);
    const Rgba faded = fade_colour(p.stroke.colour, 0.7f);
    p.painter.line(l, {l.x + radius + 5.0f, l.y}, faded, 1.0f);
    std::vector<Vec2>& arc = p.scratch.path;
    trend_angle_arc_points(angle, l, radius, 0, 12, arc);
    p.painter.polyline(arc, faded, 1.0f, false);
    float degrees = angle * 57.29578f;
    // Without this a tiny negative angle such as -0.04 would print as "-0.0" and its label would
    // drop below the baseline.
    if (std::fabs(degrees) < 0.05f) degrees = 0.0f;
    paint_anchored_label(p.painter, {l.x + radius + 5.0f, l.y}, degrees < 0.0f ? kAlignLeftTop : kAlignLeftBottom,
                         fmt::format("{:.1f}\u00b0", degrees), p.stroke.colour, p.background);
}

void paint_parallel_channel(const DrawPaint& p) {
    const Vec2 p0 = p.points[0], p1 = p.points[1];
    const float o = p.points.size() >= 3 ? p.points[2].y - p0.y : 0.0f;
    const Vec2 off{0.0f, o}, half{0.0f, o * 0.5f};
    // The corners run round the outline, back along the second line, because convex_filled needs a
    // shape that doesn't cross itself.
    const Vec2 quad[4] = {p0, p1, p1 + off, p0 + off};
    if (p.has_fill) p.painter.convex_filled(quad, p.fill);
    p.styled(p0, p1);
    p.styled(p0 + off, p1 + off);
    stroke_dashed(p.painter, p0 + half, p1 + half, 5.0f, 4.0f, {1.0f, fade_colour(p.stroke.colour, 0.6f)});
}

// A coarse test on the bounding box: true can still mean that the shape itself misses the pane,
// but false means none of it is in view. Touching edges count as meeting. The points must not be
// empty.
bool box_meets_pane(std::span<const Vec2> pts, Rect pane) {
    float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
    for (const Vec2 v : pts) {
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    return x0 <= pane.max.x && x1 >= pane.min.x && y0 <= pane.max.y && y1 >= pane.min.y;
}

void paint_polyline_tool(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    // The box test comes before the polygon cache is asked, so a closed shape that is out of view
    // costs no triangulation. The fill is painted before the outline, which then lies on top of
    // it.
    if (d.closed && p.has_fill && box_meets_pane(p.points, p.pane())) {
        const PolygonFill* fill = p.scratch.polygons.fill(d, p.mapping, p.points);
        if (fill && !fill->triangles.empty()) {
            Mesh mesh;
            // The triangles index into p.points, so the mesh needs one vertex for each point, in
            // the same order.
            for (const Vec2 v : p.points) mesh.vertices.push_back({v, p.fill});
            mesh.indices = fill->triangles;
            p.painter.mesh(mesh);
        }
    }
    std::vector<Vec2>& path = p.scratch.path;
    path.assign(p.points.begin(), p.points.end());
    // Repeating the first point makes the closing edge part of the same path, so the dash pattern
    // runs on into it.
    if (d.closed) path.push_back(p.points.front());
    stroke_clipped_path(p.painter, p.pane(), path, p.stroke, p.line());
}

void paint_info_label(const DrawPaint& p) {
    const auto label = info_line_label(p.drawing, p.mapping, p.painter);
    if (!label) return;
    p.painter.rect_filled(label->box, p.stroke.colour, 4.0f);
    paint_lines(p.painter, label->box.min + Vec2{6.0f, 3.0f}, kMeasureFont, Rgba{255, 255, 255, 255}, label->text);
}

// The four pitchfork kinds share this painter; the tool passed to the geometry tells them apart.
// Without a geometry nothing is painted.
void paint_pitchfork(const DrawPaint& p) {
    const auto& pts = p.points;
    const auto g = pitchfork_geometry(p.drawing.tool, pts, p.pane().min.x, p.pane().max.x);
    if (!g) return;
    p.styled(g->median.a, g->median.b);
    p.styled(g->upper.a, g->upper.b);
    p.styled(g->lower.a, g->lower.b);
    // The geometry may exist before the third point does, and the guide lines below read pts[2].
    if (pts.size() < 3) return;
    const Rgba faded = fade_colour(p.stroke.colour, 0.7f);
    p.painter.line(pts[1], pts[2], faded, 1.0f);
    if (p.drawing.tool == DrawTool::InsidePitchfork) {
        p.painter.line(pts[0], pts[1], faded, 1.0f);
        p.painter.line((pts[0] + pts[1]) * 0.5f, pts[2], faded, 1.0f);
    }
}

// The channel is worked out from the drawing and the mapping, not from p.points, so the caller
// checks no point count. The three lines are extended by the same flags before the fill is built,
// so the band also covers the extended parts.
void paint_regression(const DrawPaint& p) {
    const auto g = regression_trend_geometry(p.drawing, p.mapping);
    if (!g) return;
    const bool left = p.drawing.style.extend_left, right = p.drawing.style.extend_right;
    const Segment mid = extended_segment(g->middle.a, g->middle.b, left, right, p.pane());
    const Segment up = extended_segment(g->upper.a, g->upper.b, left, right, p.pane());
    const Segment low = extended_segment(g->lower.a, g->lower.b, left, right, p.pane());
    if (p.has_fill) {
        const Vec2 quad[4] = {up.a, up.b, low.b, low.a};
        p.painter.convex_filled(quad, p.fill);
    }
    p.styled(mid.a, mid.b);
    p.styled(up.a, up.b);
    p.styled(low.a, low.b);
}

void paint_curve(const DrawPaint& p) {
    const auto& pts = p.points;
    // Guide lines from point 0 to 2 and from 1 to 3, shown only while the drawing is emphasised.
    // Each has its own count check because a curve may have two, three or four points here.
    if (p.emphasised) {
        const Rgba faded = fade_colour(p.stroke.colour, 0.45f);
        if (pts.size() > 2) p.painter.line(pts[0], pts[2], faded, 1.0f);
        if (pts.size() > 3) p.painter.line(pts[1], pts[3], faded, 1.0f);
    }
    curve_geometry(p.drawing.tool, pts, p.scratch.path);
    stroke_clipped_path(p.painter, p.pane(), p.scratch.path, p.stroke, p.line());
}

}  // namespace

// True ends the search for a painter in paint_drawings, even where nothing was drawn: the
// regression, pitchfork and sine cases answer true without a point count, so they get no fallback
// legs.
bool paint_line_body(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const auto& pts = p.points;
    const std::size_t n = pts.size();
    const Rect pane = p.pane();
    switch (d.tool) {
        case DrawTool::TrendLine:
        case DrawTool::ExtendedLine:
        case DrawTool::Arrow:
        case DrawTool::InfoLine: {
            if (n < 2) return false;
            const bool both = d.tool == DrawTool::ExtendedLine;
            const Segment s =
                extended_segment(pts[0], pts[1], both || d.style.extend_left, both || d.style.extend_right, pane);
            p.styled(s.a, s.b);
            if (d.tool == DrawTool::InfoLine) paint_info_label(p);
            if (d.tool == DrawTool::Arrow) {
                const Vec2 dd = pts[1] - pts[0];
                const float len = length(dd);
                // Coincident anchors leave u at zero instead of dividing by zero; the head then
                // shrinks to a single point.
                const Vec2 u = len > 0.0f ? dd * (1.0f / len) : dd;
                const Vec2 nn{-u.y, u.x};
                // Sized from the style's width, not p.stroke.width, so the head doesn't grow when
                // the drawing is emphasised. Width 2 gives a head 12 px long and 12 px across. Its
                // tip stays on the second anchor even if the line is extended past it.
                const float l = 2.0f * float(d.style.width) + 8.0f;
                const Vec2 tri[3] = {pts[1], pts[1] - u * l + nn * (l / 2.0f), pts[1] - u * l - nn * (l / 2.0f)};
                p.painter.convex_filled(tri, p.stroke.colour);
            }
            return true;
        }
        case DrawTool::Ray:
            if (n < 2) return false;
            p.styled(pts[0], ray_end(pts[0], pts[1], pane));
            return true;
        case DrawTool::HorizontalLine:
        case DrawTool::HorizontalRay: {
            if (n < 1) return false;
            // Both kinds run to the pane's right edge; only the start differs, at the left edge
            // for the line and at the anchor for the ray.
            const float x0 = d.tool == DrawTool::HorizontalLine ? pane.min.x : pts[0].x;
            paint_dashed_segment(p.painter, x0, pane.max.x, pts[0].y, p.stroke.width, p.stroke.colour, d.style.line);
            paint_price_pill(p, pts[0].y);
            return true;
        }
        case DrawTool::VerticalLine:
        case DrawTool::CrossLine:
            if (n < 1) return false;
            p.styled({pts[0].x, pane.min.y}, {pts[0].x, pane.max.y});
            if (d.tool == DrawTool::CrossLine) p.styled({pane.min.x, pts[0].y}, {pane.max.x, pts[0].y});
            return true;
        case DrawTool::TrendAngle:
            if (n < 2) return false;
            paint_trend_angle(p);
            return true;
        case DrawTool::ParallelChannel:
            if (n < 2) return false;
            paint_parallel_channel(p);
            return true;
        case DrawTool::DisjointChannel: {
            if (n < 2) return false;
            const auto g = disjoint_channel_geometry(pts, d.style.extend_left, d.style.extend_right, pane);
            // Without a channel geometry the first leg alone is drawn. This still answers true,
            // otherwise the fallback legs would be painted over it.
            if (!g) {
                p.styled(pts[0], pts[1]);
                return true;
            }
            if (p.has_fill) {
                const Vec2 quad[4] = {g->first.a, g->first.b, g->second.b, g->second.a};
                p.painter.convex_filled(quad, p.fill);
            }
            p.styled(g->first.a, g->first.b);
            p.styled(g->second.a, g->second.b);
            return true;
        }
        case DrawTool::FlatTopBottom: {
            if (n < 2) return false;
            const auto g = flat_top_bottom_geometry(pts, d.style.extend_left, d.style.extend_right, pane);
            if (!g) {
                p.styled(pts[0], pts[1]);
                return true;
            }
            const Segment t = g->first, f = g->second;
            // The sloped and the flat line may cross inside the shape, where a plain quad would
            // fold over itself, so the mesh is split at the crossing. The fill needs the sloped
            // line to run from left to right; a vertical one gets none.
            if (p.has_fill && t.a.x < t.b.x) {
                Mesh mesh;
                paint_split_at_crossing(mesh, t.a.x, t.a.y, f.a.y, t.b.x, t.b.y, f.b.y, p.fill);
                p.painter.mesh(mesh);
            }
            p.styled(t.a, t.b);
            p.styled(f.a, f.b);
            return true;
        }
        // Free-hand strokes go out as one plain polyline: the line style is not consulted, so they
        // are not dashed.
        case DrawTool::Path:
        case DrawTool::Brush:
        case DrawTool::Highlighter:
            if (n < 2) return false;
            p.painter.polyline(pts, p.stroke.colour, p.stroke.width, false);
            return true;
        case DrawTool::RegressionTrend: paint_regression(p); return true;
        case DrawTool::Pitchfork:
        case DrawTool::SchiffPitchfork:
        case DrawTool::ModifiedSchiffPitchfork:
        case DrawTool::InsidePitchfork: paint_pitchfork(p); return true;
        case DrawTool::Curve:
        case DrawTool::DoubleCurve:
            if (n < 2) return false;
            paint_curve(p);
            return true;
        case DrawTool::SineLine:
            sine_line_geometry(d, p.mapping, p.scratch.path);
            // The geometry can leave fewer than two points in the path, and then there is nothing
            // to stroke.
            if (p.scratch.path.size() > 1) stroke_clipped_path(p.painter, pane, p.scratch.path, p.stroke, p.line());
            return true;
        case DrawTool::Polyline:
            if (n < 2) return false;
            paint_polyline_tool(p);
            return true;
        default: return false;
    }
}

}  // namespace orv::app
