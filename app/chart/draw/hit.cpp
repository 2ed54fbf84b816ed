/*
 * Finds the drawing under the pointer and tells whether a handle or the body was met.
 * hit_test_drawing maps the anchors of one drawing at a time into scratch.points, tries its
 * handles, and then lets drawing_body_hit choose a test by tool. That function reads
 * scratch.points instead of mapping the anchors itself, so the points must belong to the same
 * drawing when it runs. The helpers rebuild the figure with the shared geometry functions and
 * measure against it, using scratch.path as a throwaway buffer for outlines. Where a test can rule
 * the pointer out early, it does so before laying out points.
 */
#include "app/chart/draw/hit.hpp"

#include "app/chart/draw/candles.hpp"
#include "app/chart/draw/figures.hpp"
#include "app/chart/draw/geometry.hpp"
#include "app/chart/draw/labels.hpp"
#include "app/chart/draw/profile.hpp"
#include "app/chart/draw/text_box.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::app {

namespace {

// Only the two extend flags of the style matter here, which is why callers may pass a changed or
// default style.
bool near_extended(Vec2 p, Vec2 a, Vec2 b, const DrawStyle& s, Rect pane) {
    const Segment seg = extended_segment(a, b, s.extend_left, s.extend_right, pane);
    return near_segment(p, seg.a, seg.b);
}

// Checks the point count itself, since the switch calls it without doing so.
bool rectangle_box_hit(Vec2 p, std::span<const Vec2> pts) { return pts.size() >= 2 && in_box(p, pts[0], pts[1]); }

bool fib_extension_hit(const Drawing& d, const PaneMapping& m, Vec2 p, std::span<const Vec2> pts) {
    // With two points the width runs between them; once there is a third, it runs from the first
    // to the third and the second has no say in it. The caller guarantees at least two.
    const Vec2 a = pts[0], b = pts.size() == 2 ? pts[1] : pts[2];
    if (!(std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x))) return false;
    if (d.pts.size() < 3)
        return std::min(pts[0].y, pts[1].y) - 4.0f <= p.y && p.y <= std::max(pts[0].y, pts[1].y) + 4.0f;
    // Each level is computed as a price and then mapped, and the extremes are gathered over all of
    // them, so nothing depends on which way the scale runs. Anchors at 100, 120 and 110 put level
    // 1.618 at 110 + 1.618 * 20 = 142.36.
    float lo = INFINITY, hi = -INFINITY;
    for (const double r : kFibLevels) {
        const float y = m.scale.price_to_y(d.pts[2].p + r * (d.pts[1].p - d.pts[0].p));
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    return lo <= p.y && p.y <= hi;
}

bool fib_channel_hit(const Drawing& d, Vec2 p, std::span<const Vec2> pts, Rect pane) {
    const auto g = fib_channel_geometry(pts);
    if (!g) return false;
    for (const double r : kFibLevels) {
        // Without an offset every level lies on the base line, which level 0 has already tested.
        // This relies on 0 being the first entry of the table.
        if (r != 0.0 && std::fabs(g->offset) < 0.001f) break;
        // Levels move straight down or up the screen: an offset of 40 px puts level 0.5 at 20 px
        // below the base.
        const Vec2 off{0.0f, float(r) * g->offset};
        if (near_extended(p, g->base.a + off, g->base.b + off, d.style, pane)) return true;
    }
    return false;
}

bool polyline_hit(const Drawing& d, const PaneMapping& m, Vec2 p, std::span<const Vec2> pts, DrawScratch& scratch) {
    if (near_path(p, pts)) return true;
    if (!d.closed) return false;
    // near_path treats the points as an open path, so the edge from the last point back to the
    // first needs its own test.
    if (near_segment(p, pts.back(), pts.front())) return true;
    // The inside counts only when the low byte of the fill is not zero; otherwise a closed
    // polyline can be hit only near its edges.
    if ((d.style.fill & 0xFF) == 0 || !point_in_polygon(p, pts)) return false;
    // Asked last, so the fill is requested only for a pointer already inside the outline. A null
    // result means no hit.
    return scratch.polygons.fill(d, m, pts) != nullptr;
}

bool label_box_hit(const Drawing& d, const PaneMapping& m, Vec2 p, const Painter& text) {
    const auto label = info_line_label(d, m, text);
    return label && in_box(p, label->box.min, label->box.max);
}

Segment fan_ray(Vec2 o, Vec2 d, Rect pane) {
    // A nearly vertical ray would divide by almost zero below, so it ends at its defining point
    // and is not carried to an edge.
    if (std::fabs(d.x) < 0.001f) return {o, o + d};
    const float edge = d.x > 0.0f ? pane.max.x : pane.min.x;
    // The factor stretches d up to the side edge, with no margin: from x = 100 with d.x = 50 and
    // an edge at 800 it is 14. The lower bound of 1 keeps the ray reaching its defining point when
    // that already lies past the edge.
    return {o, o + d * std::max((edge - o.x) / d.x, 1.0f)};
}

bool near_ray(Vec2 p, Vec2 o, Vec2 d, Rect pane) {
    const Segment r = fan_ray(o, d, pane);
    return near_segment(p, r.a, r.b);
}

bool fan_hit(const Drawing& d, Vec2 p, std::span<const Vec2> pts, Rect pane) {
    const Vec2 o = pts[0];
    if (d.tool == DrawTool::FibSpeedResistanceFan) {
        const Vec2 dd = pts[1] - o;
        if (near_ray(p, o, dd, pane)) return true;
        // If either extent vanishes, the level rays fall onto the main ray just tested. The
        // negated form also stops on NaN.
        if (!(std::fabs(dd.x) >= 0.001f && std::fabs(dd.y) >= 0.001f)) return false;
        for (const double r : kFibLevels) {
            if (!(r > 0.0 && r < 1.0)) continue;
            // Each level gives two rays: at 0.5, one passes through half the height at full width
            // and the other through half the width at full height.
            if (near_ray(p, o, {dd.x, float(r) * dd.y}, pane) || near_ray(p, o, {float(r) * dd.x, dd.y}, pane))
                return true;
        }
        return false;
    }
    // Until a third point exists both ends are the same, and the loop then tests just the one ray
    // at r = 0.
    const Vec2 p1 = pts[1], p2 = pts.size() > 2 ? pts[2] : pts[1];
    for (const double r : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        if (p1 == p2 && r != 0.0) continue;
        // Maps r from -1..1 to a place between the two points: -1 is p1, 0 the midpoint and 1 is
        // p2.
        const Vec2 q = p1 + (p2 - p1) * float((r + 1.0) / 2.0);
        if (near_ray(p, o, q - o, pane)) return true;
    }
    return pts.size() >= 3 && near_segment(p, p1, p2);
}

bool circles_hit(const Drawing& d, Vec2 p, std::span<const Vec2> pts, DrawScratch& scratch) {
    if (near_segment(p, pts[0], pts[1])) return true;
    const bool arcs = d.tool == DrawTool::FibSpeedResistanceArcs;
    // Arcs are centred on the second point and circles on the first; the radius unit is the
    // distance between the two in both cases.
    const Vec2 c = arcs ? pts[1] : pts[0];
    const float big_r = length(pts[1] - pts[0]);
    // Coincident points leave no radius to scale; NaN is turned away by the same test.
    if (!(big_r > 0.0f)) return false;
    // Picks the half of the circle facing the first point: 1 when that point is lower on the
    // screen than the second, -1 otherwise.
    const float s = pts[0].y > pts[1].y ? 1.0f : -1.0f;
    const float dist = length(p - c);
    // Runs one step past the table to add a ring at 4.618.
    for (std::size_t i = 0; i <= kFibLevels.size(); ++i) {
        const double r = i < kFibLevels.size() ? kFibLevels[i] : 4.618;
        if (r <= 0.0) continue;
        const float rho = float(r) * big_r;
        if (!arcs) {
            // A full circle needs no outline: comparing the distance from the centre with the
            // radius is enough.
            if (std::fabs(dist - rho) <= kBodyHitDistance) return true;
            continue;
        }
        // Passes over arcs when the pointer is more than 7 px on the far side of the centre.
        if ((p.y - c.y) * s < -kBodyHitDistance) continue;
        // The chords of a laid-out arc dip slightly inside its radius, so the inner bound is
        // scaled down. For a radius of 1000, only distances from about 991.8 to 1007 go on to the
        // path test.
        if (dist < 0.99879545f * rho - kBodyHitDistance || dist > rho + kBodyHitDistance) continue;
        arc_points(c, rho, std::numbers::pi * s, scratch.path);
        if (near_path(p, scratch.path)) return true;
    }
    return false;
}

bool pitchfork_hit(const Drawing& d, Vec2 p, std::span<const Vec2> pts, Rect pane) {
    // The triangle of the three anchors counts as body even where no fork line is near. Taking the
    // subspan needs three points, which the caller has checked.
    if (point_in_polygon(p, pts.subspan(0, 3)) || near_segment(p, pts[1], pts[2])) return true;
    const auto g = pitchfork_geometry(d.tool, pts, pane.min.x, pane.max.x);
    return g && (near_segment(p, g->median.a, g->median.b) || near_segment(p, g->upper.a, g->upper.b) ||
                 near_segment(p, g->lower.a, g->lower.b));
}

bool regression_hit(const Drawing& d, const PaneMapping& m, Vec2 p) {
    const auto g = regression_trend_geometry(d, m);
    if (!g) return false;
    const Rect pane = m.rect;
    const bool l = d.style.extend_left, r = d.style.extend_right;
    const Segment mid = extended_segment(g->middle.a, g->middle.b, l, r, pane);
    const Segment up = extended_segment(g->upper.a, g->upper.b, l, r, pane);
    const Segment low = extended_segment(g->lower.a, g->lower.b, l, r, pane);
    // The corners go along the upper line and back along the lower one. In another order the sides
    // would cross and the even-odd test would miss part of the band. Since the lines are already
    // extended, the inside grows with them.
    const Vec2 quad[4] = {up.a, up.b, low.b, low.a};
    return point_in_polygon(p, quad) || near_segment(p, mid.a, mid.b) || near_segment(p, up.a, up.b) ||
           near_segment(p, low.a, low.b);
}

bool time_lines_hit(const Drawing& d, const PaneMapping& m, Vec2 p, std::span<const Vec2> pts) {
    std::vector<TimeLine> lines;
    time_lines_geometry(d, m, lines);
    // The lines are compared by x alone, so they can be hit at any height of the pane.
    for (const TimeLine& l : lines)
        if (std::fabs(p.x - l.x) <= kBodyHitDistance) return true;
    return d.tool == DrawTool::TrendBasedFibTime && near_path(p, pts);
}

bool wedge_hit(const Drawing& d, Vec2 p, std::span<const Vec2> pts, DrawScratch& scratch) {
    const auto w = fib_wedge_geometry(pts);
    // Without a wedge the line between the first two points stays as something to hit.
    if (!w) return near_segment(p, pts[0], pts[1]);
    if (near_segment(p, w->centre, w->first) || near_segment(p, w->centre, w->far)) return true;
    std::vector<Vec2>& arc = scratch.path;
    if ((d.style.fill & 0xFF) != 0) {
        wedge_arc_points(*w, w->radius, arc);
        // Putting the centre in front of the outer arc turns it into a closed slice for the inside
        // test.
        arc.insert(arc.begin(), w->centre);
        if (point_in_polygon(p, arc)) return true;
    }
    // An arc's chords lie between its radius times the cosine of half a step
    // (1/64 of the sweep) and its radius: arcs out of the pointer's reach are
    // not laid out (a little spare for the rounding of the points).
    const float from_centre = length(p - w->centre);
    const float inner = float(std::cos(double(w->sweep) / 64.0));
    for (const double r : kFibLevels) {
        // Level 0 has no length and levels above 1 would lie outside the wedge, so neither gets an
        // arc.
        if (!(r > 0.0 && r <= 1.0)) continue;
        const float rho = float(r) * w->radius;
        const float spare = 0.01f + 1e-5f * rho;
        if (from_centre > rho + kBodyHitDistance + spare || from_centre < rho * inner - kBodyHitDistance - spare)
            continue;
        wedge_arc_points(*w, rho, arc);
        if (near_path(p, arc)) return true;
    }
    return false;
}

// Only the candles within 7 px of the pointer's x are generated.
bool candles_hit(const Drawing& d, const PaneMapping& m, Vec2 p, std::optional<CandleRun> run) {
    if (!run) return false;
    // Turns the 14 px window around the pointer into positions counted in candles of the run.
    // Taking the smaller and larger of the two below copes with a window that comes out reversed.
    const double a = (m.view.x_to_index(p.x - kBodyHitDistance) - run->first_index) / run->step;
    const double b = (m.view.x_to_index(p.x + kBodyHitDistance) - run->first_index) / run->step;
    // Rounds inwards and clamps to the run: a first index of 100, a step of 2 and a window from
    // 103 to 107 give 1.5 to 3.5, so candles 2 and 3 are tested. A window outside the run leaves
    // lo above hi and the loop does not start.
    const double lo = std::max(std::ceil(std::min(a, b)), 0.0),
                 hi = std::min(std::floor(std::max(a, b)), double(run->count) - 1.0);
    for (double k = lo; k <= hi; ++k) {
        const CandleGeometry c = run_candle(*run, d, m, std::size_t(k));
        // The body is widened by 7 px on each side, so one with no height can still be hit; the
        // wick is measured as a segment from high to low.
        if (in_box(p, {c.x - c.half_width - kBodyHitDistance, c.body_top - kBodyHitDistance},
                   {c.x + c.half_width + kBodyHitDistance, c.body_bottom + kBodyHitDistance}) ||
            near_segment(p, {c.x, c.high}, {c.x, c.low}))
            return true;
    }
    return false;
}

}  // namespace

// Expects scratch.points to hold the anchor_screen_points of this same drawing. Because pts refers
// to that buffer, helpers called from here must write to scratch.path and leave the points alone.
// A drawing may have fewer points than its tool needs, so an index into pts has to be covered by a
// count check in the case or by its caller.
bool drawing_body_hit(const Drawing& d, const PaneMapping& m, Vec2 p, const Painter& text, DrawScratch& scratch) {
    const std::vector<Vec2>& pts = scratch.points;
    const std::size_t n = pts.size();
    const Rect pane = m.rect;
    const DrawStyle& s = d.style;
    switch (d.tool) {
        case DrawTool::TrendLine:
        case DrawTool::Arrow:
        case DrawTool::TrendAngle: return n >= 2 && near_extended(p, pts[0], pts[1], s, pane);
        case DrawTool::InfoLine:
            return n >= 2 && (near_extended(p, pts[0], pts[1], s, pane) || label_box_hit(d, m, p, text));
        case DrawTool::PositionForecast:
            // A default style replaces the drawing's own, so its extend flags have no influence on
            // this tool.
            return n >= 2 && (near_extended(p, pts[0], pts[1], DrawStyle{}, pane) || label_box_hit(d, m, p, text));
        case DrawTool::Pitchfork:
        case DrawTool::SchiffPitchfork:
        case DrawTool::ModifiedSchiffPitchfork:
        case DrawTool::InsidePitchfork: return n >= 3 && pitchfork_hit(d, p, pts, pane);
        case DrawTool::FibSpeedResistanceFan:
        case DrawTool::Pitchfan: return n >= 2 && fan_hit(d, p, pts, pane);
        case DrawTool::GannFan:
            for (const GannFanLine& line : gann_fan_geometry(d, m))
                if (near_path(p, line.points)) return true;
            return false;
        case DrawTool::FibCircles:
        case DrawTool::FibSpeedResistanceArcs: return n >= 2 && circles_hit(d, p, pts, scratch);
        case DrawTool::FixedRangeVolumeProfile:
        case DrawTool::AnchoredVolumeProfile: {
            // The horizontal extent is tested first, so the full profile is worked out only when
            // the pointer is within it.
            const auto extent = range_volume_profile_extent(d, m);
            if (!extent || p.x < extent->first || p.x > extent->second) return false;
            const auto range = range_volume_profile_geometry(d, m);
            if (!range) return false;
            const auto [top, bottom] = profile_y_span(*range, m.scale);
            return range->left <= p.x && p.x <= range->right && top <= p.y && p.y <= bottom;
        }
        case DrawTool::BarsPattern: return candles_hit(d, m, p, bars_pattern_geometry(d, m));
        case DrawTool::GhostFeed: return candles_hit(d, m, p, ghost_feed_geometry(d, m));
        case DrawTool::FibWedge: return n >= 2 && wedge_hit(d, p, pts, scratch);
        case DrawTool::FibSpiral:
            if (n < 2) return false;
            if (near_segment(p, pts[0], pts[1])) return true;
            {
                // Only the turns that pass within reach of the pointer.
                const float from_centre = length(p - pts[0]);
                fib_spiral_geometry_within(pts[0], pts[1], pane, s.counterclockwise, from_centre - kBodyHitDistance,
                                           from_centre + kBodyHitDistance, scratch.path);
                return near_path(p, scratch.path);
            }
        case DrawTool::FibTimeZones:
        case DrawTool::TrendBasedFibTime:
        case DrawTool::CyclicLines:
        case DrawTool::TimeCycles: return time_lines_hit(d, m, p, pts);
        case DrawTool::RegressionTrend: return regression_hit(d, m, p);
        case DrawTool::Curve:
        case DrawTool::DoubleCurve: curve_geometry(d.tool, pts, scratch.path); return near_path(p, scratch.path);
        case DrawTool::SineLine:
            // Just the stretch within 7 px of the pointer's x is requested, since nothing further
            // away could pass near_path.
            sine_line_geometry(d, m, scratch.path, p.x - kBodyHitDistance, p.x + kBodyHitDistance);
            return near_path(p, scratch.path);
        case DrawTool::Arc:
            arc_geometry(pts, scratch.path);
            // The inside test closes the arc with its chord, so a filled arc can be hit anywhere
            // between the two, while the chord has no tolerance of its own.
            return near_path(p, scratch.path) ||
                   ((s.fill & 0xFF) != 0 && scratch.path.size() > 2 && point_in_polygon(p, scratch.path));
        case DrawTool::Circle: {
            if (!circle_geometry(pts, scratch.path)) return false;
            if ((s.fill & 0xFF) != 0 && point_in_polygon(p, scratch.path)) return true;
            // The outline is open, so the first point is repeated to let near_path see the last
            // edge. This comes after the inside test, which closes the shape by itself.
            scratch.path.push_back(scratch.path.front());
            return near_path(p, scratch.path);
        }
        case DrawTool::Sector: {
            if (n < 2) return false;
            if (!sector_geometry(pts, scratch.path)) return near_segment(p, pts[0], pts[1]);
            // near_path does not close the outline; the edge from its last point back to the
            // centre is measured separately.
            if (near_path(p, scratch.path) || near_segment(p, scratch.path.back(), pts[0])) return true;
            return (s.fill & 0xFF) != 0 && point_in_polygon(p, scratch.path);
        }
        case DrawTool::ArrowMarker: {
            if (n < 2) return false;
            if (near_segment(p, pts[0], pts[1])) return true;
            // The stroke width goes into the marker's shape, so a wider style also has a larger
            // area to hit.
            const auto g = arrow_marker_geometry(pts[0], pts[1], float(s.width));
            return g && (point_in_polygon(p, g->shaft) || point_in_polygon(p, g->head));
        }
        case DrawTool::AnchoredVwap: anchored_vwap_geometry(d, m, scratch.path); return near_path(p, scratch.path);
        case DrawTool::Ray: return n >= 2 && near_segment(p, pts[0], ray_end(pts[0], pts[1], pane));
        case DrawTool::ExtendedLine: {
            if (n < 2) return false;
            // Works on a copy of the style, so forcing both flags does not touch the drawing.
            DrawStyle both = s;
            both.extend_left = both.extend_right = true;
            return near_extended(p, pts[0], pts[1], both, pane);
        }
        case DrawTool::HorizontalLine: return n >= 1 && std::fabs(p.y - pts[0].y) <= kBodyHitDistance;
        case DrawTool::HorizontalRay:
            // Runs to the right without end and starts 7 px before the anchor, so the tip has the
            // usual tolerance.
            return n >= 1 && std::fabs(p.y - pts[0].y) <= kBodyHitDistance && p.x >= pts[0].x - kBodyHitDistance;
        case DrawTool::VerticalLine: return n >= 1 && std::fabs(p.x - pts[0].x) <= kBodyHitDistance;
        case DrawTool::CrossLine:
            return n >= 1 &&
                   (std::fabs(p.x - pts[0].x) <= kBodyHitDistance || std::fabs(p.y - pts[0].y) <= kBodyHitDistance);
        case DrawTool::ParallelChannel: {
            if (n < 3) return false;
            // Only the height of the third point matters: with the first at y = 100 and the third
            // at 130, the far edge is the base moved down by 30. The test is for the inside alone,
            // without a margin round the edges.
            const Vec2 off{0.0f, pts[2].y - pts[0].y};
            const Vec2 quad[4] = {pts[0], pts[1], pts[1] + off, pts[0] + off};
            return point_in_polygon(p, quad);
        }
        case DrawTool::Rectangle:
        case DrawTool::Ellipse:
        case DrawTool::PriceRange:
        case DrawTool::DateRange:
        case DrawTool::DatePriceRange:
        case DrawTool::GannBox:
        case DrawTool::GannSquare:
        case DrawTool::GannSquareFixed:
        case DrawTool::Table:
        // These all use the plain box between the first two points, so the corners around an
        // ellipse count as hits too.
        case DrawTool::Image: return rectangle_box_hit(p, pts);
        case DrawTool::FibRetracement:
            // The 4 px above and below keep a flat retracement hittable: two points at y = 200
            // still give a band from 196 to 204.
            return n >= 2 && in_box(p, {pts[0].x, std::min(pts[0].y, pts[1].y) - 4.0f},
                                    {pts[1].x, std::max(pts[0].y, pts[1].y) + 4.0f});
        case DrawTool::FibExtension: return n >= 2 && fib_extension_hit(d, m, p, pts);
        case DrawTool::FibChannel: return n >= 2 && fib_channel_hit(d, p, pts, pane);
        case DrawTool::Path:
        case DrawTool::Brush:
        case DrawTool::ElliottImpulseWave:
        case DrawTool::ElliottCorrectionWave:
        case DrawTool::ElliottTriangleWave:
        case DrawTool::ElliottWxy:
        case DrawTool::ElliottTripleComboWave:
        case DrawTool::AbcdPattern:
        case DrawTool::XabcdPattern: return n >= 2 && near_path(p, pts);
        case DrawTool::ThreeDrivesPattern:
            // Besides the path, the lines joining the second to the fourth and the fourth to the
            // sixth point count, each as soon as its end point exists.
            return n >= 2 && (near_path(p, pts) || (n >= 4 && near_segment(p, pts[1], pts[3])) ||
                              (n >= 6 && near_segment(p, pts[3], pts[5])));
        case DrawTool::CypherPattern: {
            if (n < 2) return false;
            if (near_path(p, pts)) return true;
            if ((s.fill & 0xFF) == 0) return false;
            // The two triangles share the third point: the first uses points one to three, the
            // second points three to five.
            return (n >= 3 && point_in_polygon(p, std::span(pts).subspan(0, 3))) ||
                   (n >= 5 && point_in_polygon(p, std::span(pts).subspan(2, 3)));
        }
        // Half the stroke is added to the tolerance, so a 20 px stroke can be hit up to 17 px from
        // its centre line.
        case DrawTool::Highlighter: return n >= 2 && near_path(p, pts, kBodyHitDistance + float(s.width) * 0.5f);
        case DrawTool::Polyline: return n >= 2 && polyline_hit(d, m, p, pts, scratch);
        case DrawTool::Triangle: return n >= 3 && point_in_polygon(p, pts);
        case DrawTool::Text:
            // The box the painter lays out, not an estimate from the character count.
            return n >= 1 && in_box(p, text_tool_box(text, d, pts[0]).min, text_tool_box(text, d, pts[0]).max);
        case DrawTool::PriceLabel:
        case DrawTool::Note:
        case DrawTool::Comment:
        case DrawTool::SocialPost: {
            const auto label = drawing_label_layout(d, m, text);
            return label && in_box(p, label->box.min, label->box.max);
        }
        case DrawTool::PriceNote:
        case DrawTool::Callout:
        case DrawTool::Signpost: {
            if (n < 2) return false;
            const auto label = drawing_label_layout(d, m, text);
            if (!label) return near_segment(p, pts[0], pts[1]);
            // The leader ends at the point of the box closest to the anchor: for (50, 50) and a
            // box from (100, 80) to (200, 120) that is (100, 80). An anchor inside the box gives a
            // leader without length.
            const Vec2 nearest{std::clamp(pts[0].x, label->box.min.x, label->box.max.x),
                               std::clamp(pts[0].y, label->box.min.y, label->box.max.y)};
            return in_box(p, label->box.min, label->box.max) || near_segment(p, pts[0], nearest);
        }
        case DrawTool::ArrowUp:
        case DrawTool::ArrowDown: return n >= 1 && std::hypot(p.x - pts[0].x, p.y - pts[0].y) <= 16.0f;
        case DrawTool::Pin:
            // The area sits mostly above the anchor, from 20 px over it to 2 px under it and 12 px
            // to each side.
            return n >= 1 && pts[0].x - 12.0f <= p.x && p.x <= pts[0].x + 12.0f && pts[0].y - 20.0f <= p.y &&
                   p.y <= pts[0].y + 2.0f;
        case DrawTool::Icon: {
            // The font size serves as the side of the square: a size of 24 reaches 12 px from the
            // anchor each way.
            const float half = float(s.font) * 0.5f;
            return n >= 1 && std::fabs(p.x - pts[0].x) <= half && std::fabs(p.y - pts[0].y) <= half;
        }
        case DrawTool::DisjointChannel: {
            if (n < 2) return false;
            const auto g = disjoint_channel_geometry(pts, s.extend_left, s.extend_right, pane);
            // With just two points, or a nearly vertical base, there is no channel yet, and the
            // first line alone can be hit.
            if (!g) return near_segment(p, pts[0], pts[1]);
            const Vec2 quad[4] = {g->first.a, g->first.b, g->second.b, g->second.a};
            return near_segment(p, g->first.a, g->first.b) || near_segment(p, g->second.a, g->second.b) ||
                   point_in_polygon(p, quad);
        }
        case DrawTool::FlatTopBottom: {
            const auto g = flat_top_bottom_geometry(pts, s.extend_left, s.extend_right, pane);
            // With fewer than three points there is no figure and no body; only the handles
            // remain.
            if (!g) return false;
            const Vec2 quad[4] = {g->first.a, g->first.b, g->second.b, g->second.a};
            return near_segment(p, g->first.a, g->first.b) || near_segment(p, g->second.a, g->second.b) ||
                   point_in_polygon(p, quad);
        }
        case DrawTool::HeadAndShoulders: {
            if (near_path(p, pts)) return true;
            const auto g = head_and_shoulders_geometry(pts, s.extend_left, s.extend_right, pane);
            return g && near_segment(p, g->a, g->b);
        }
        case DrawTool::TrianglePattern: {
            if (near_path(p, pts)) return true;
            const auto g = triangle_pattern_geometry(pts);
            // The lines may have been run on to a common apex beyond the anchors, where the path
            // test above does not reach.
            return g && (near_segment(p, g->first.a, g->first.b) || near_segment(p, g->second.a, g->second.b));
        }
        case DrawTool::RotatedRectangle: {
            if (n < 2) return false;
            const auto g = rotated_rectangle_geometry(pts);
            if (!g) return near_segment(p, pts[0], pts[1]);
            if (point_in_polygon(p, *g)) return true;
            // Adds the tolerance outside the edges. The modulo pairs the fourth corner with the
            // first to close the outline.
            for (std::size_t k = 0; k < 4; ++k)
                if (near_segment(p, (*g)[k], (*g)[(k + 1) % 4])) return true;
            return false;
        }
        case DrawTool::LongPosition:
        case DrawTool::ShortPosition: {
            const auto g = position_tool_geometry(d.pts, pts);
            if (!g) return false;
            const PriceToY py(m.scale);
            const float ye = py(g->entry), yt = py(g->target), ys = py(g->stop);
            // Taking the extremes of all three prices makes one test serve both tools, whichever
            // side of the entry the target lies on.
            return g->left <= p.x && p.x <= g->right && std::min({ye, yt, ys}) <= p.y && p.y <= std::max({ye, yt, ys});
        }
        default:
            // The pointer tools (cross, eraser, zoom, measure) have no body:
            // only their handles can be hit.
            return false;
    }
}

std::optional<DrawingHit> hit_test_drawing(std::span<const Drawing> drawings, const PaneMapping& mapping, Vec2 pointer,
                                           const Painter& text, DrawScratch& scratch) {
    // Walks from the last drawing to the first, so where two overlap the later one in the list
    // wins. Each drawing is finished before the next begins: the body of a later drawing beats a
    // handle of an earlier one.
    for (auto it = drawings.rbegin(); it != drawings.rend(); ++it) {
        const Drawing& d = *it;
        if (d.hidden) continue;
        anchor_screen_points(d, mapping, scratch.points);
        const bool same = handles_are_anchors(d.tool);
        // Handles with a layout of their own go into a separate buffer, because the body test
        // below still needs the anchor points in scratch.points.
        if (!same) drawing_screen_points(d, mapping, scratch.handles);
        const std::vector<Vec2>& handles = same ? scratch.points : scratch.handles;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            const Vec2 h = handles[i];
            // The first handle within reach wins, even if a later one is closer. A handle at NaN
            // fails the comparison and is passed over.
            if (std::hypot(pointer.x - h.x, pointer.y - h.y) <= kHandleHitDistance)
                return DrawingHit{HitPart::Handle, i, d.id, d.tool, d.locked};
        }
        // Locked drawings are reported like the others, with the flag passed along for the caller
        // to act on. The index of a body hit is 0.
        if (drawing_body_hit(d, mapping, pointer, text, scratch))
            return DrawingHit{HitPart::Body, 0, d.id, d.tool, d.locked};
    }
    return std::nullopt;
}

std::optional<DrawingHit> drawing_at_pointer(bool hide_drawings, std::span<const Drawing> drawings,
                                             const PaneMapping& mapping, Vec2 pointer, const Painter& text,
                                             DrawScratch& scratch) {
    // Drawings hidden as a whole can't be hit, whatever their own hidden flags say.
    if (hide_drawings) return std::nullopt;
    return hit_test_drawing(drawings, mapping, pointer, text, scratch);
}

}  // namespace orv::app
