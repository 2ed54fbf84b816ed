// Elliott waves, harmonic patterns, head and shoulders and the triangle
// pattern: zig-zags whose turning points carry letters or numbers, with
// their guide lines, fills and ratio labels.
#include "app/chart/draw/geometry.hpp"
#include "app/chart/draw/paint.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

namespace orv::app {

namespace {

using Labels = std::initializer_list<std::string_view>;

FontSpec pattern_font(const DrawPaint& p) { return {FontFamily::Medium, float(p.drawing.style.font)}; }

// Label i belongs to the end of leg i, which is pts[i + 1]; the first point gets its letter from
// first_letter instead. The number of labels also caps the legs: five labels allow five legs over
// six points, while four points give three legs. An empty label keeps its leg but writes nothing.
void pattern_legs(const DrawPaint& p, Labels labels) {
    const auto& pts = p.points;
    if (pts.size() < 2) return;
    const std::size_t legs = std::min(pts.size() - 1, labels.size());
    for (std::size_t i = 0; i < legs; ++i) p.styled(pts[i], pts[i + 1]);
    if (!p.drawing.style.labels) return;
    for (std::size_t i = 0; i < legs; ++i) {
        const std::string_view label = labels.begin()[i];
        if (label.empty()) continue;
        const Vec2 end = pts[i + 1];
        // Screen y grows downwards, so a start y at or below the end on screen means a rising or
        // level leg. Its label goes above the turning point, and that of a falling leg below,
        // clear of the line.
        const bool rises = pts[i].y >= end.y;
        paint_aligned_text(p.painter, {end.x, rises ? end.y - 7.0f : end.y + 7.0f},
                           rises ? kAlignCentreBottom : kAlignCentreTop, pattern_font(p), p.stroke.colour, label);
    }
}

void vertex_letter_label(const DrawPaint& p, Vec2 at, bool above, std::string_view letter) {
    paint_aligned_text(p.painter, {at.x, above ? at.y - 7.0f : at.y + 7.0f},
                       above ? kAlignCentreBottom : kAlignCentreTop, pattern_font(p), p.stroke.colour, letter);
}

// The first point has no leg leading to it, so its side comes from the second point: above when it
// is the higher of the two or level with it.
void first_letter(const DrawPaint& p, std::string_view letter) {
    if (p.drawing.style.labels && p.points.size() >= 2)
        vertex_letter_label(p, p.points[0], p.points[0].y <= p.points[1].y, letter);
}

// Callers divide without checking for zero; a leg without height gives infinity or NaN, and the
// label is dropped here.
void paint_ratio_label(const DrawPaint& p, Vec2 at, std::uint16_t align, std::string_view name, double value) {
    if (!std::isfinite(value) || !p.drawing.style.labels) return;
    paint_anchored_label(p.painter, at, align, fmt::format("{} {:.3f}", name, value), p.stroke.colour, p.background);
}

Vec2 mid(Vec2 a, Vec2 b) { return {0.5f * a.x + 0.5f * b.x, 0.5f * a.y + 0.5f * b.y}; }

// Ratios are taken from the stored prices, so they don't change with zoom or scale; the screen
// points only place the labels. Both lists share the same indices, and the counts are checked on
// the stored one.
void harmonic_ratios(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const auto& pts = p.points;
    auto price = [&](std::size_t i) { return d.pts[i].p; };
    const Vec2 up{0.0f, -4.0f}, down{0.0f, 4.0f};
    if (d.tool == DrawTool::CypherPattern) {
        if (d.pts.size() < 5) return;
        // XC runs from the first point to the fourth. With prices 100, 110, 105, 112 and 103, XA
        // is 10 and XC is 12, so the labels read AB/XA 0.500, XC/XA 1.200 and CD/XC 0.750.
        const double xa = std::fabs(price(1) - price(0)), xc = std::fabs(price(3) - price(0));
        paint_ratio_label(p, mid(pts[1], pts[2]) + up, kAlignCentreBottom, "AB/XA",
                          std::fabs(price(2) - price(1)) / xa);
        paint_ratio_label(p, mid(pts[2], pts[3]) + up, kAlignCentreBottom, "XC/XA", xc / xa);
        paint_ratio_label(p, mid(pts[3], pts[4]) + down, kAlignCentreTop, "CD/XC", std::fabs(price(4) - price(3)) / xc);
        return;
    }
    const bool xabcd = d.tool == DrawTool::XabcdPattern;
    // The index of point A: the XABCD pattern has X in front of it, so A is point 1 and five
    // points are needed; in the ABCD pattern A is point 0 and four are enough.
    const std::size_t a = xabcd ? 1 : 0;
    if (!d.style.labels || d.pts.size() < a + 4) return;
    const double ab = std::fabs(price(a + 1) - price(a)), bc = std::fabs(price(a + 2) - price(a + 1));
    const double cd = std::fabs(price(a + 3) - price(a + 2));
    paint_ratio_label(p, mid(pts[a + 1], pts[a + 2]) + up, kAlignCentreBottom, "BC/AB", bc / ab);
    paint_ratio_label(p, mid(pts[a + 2], pts[a + 3]) + up, kAlignCentreBottom, "CD/BC", cd / bc);
    // With X 100, A 120, B 110, C 115 and D 105 the labels read BC/AB 0.500, CD/BC 2.000, AB/XA
    // 0.500 and AD/XA 0.750.
    if (xabcd) {
        const double xa = std::fabs(price(1) - price(0));
        paint_ratio_label(p, mid(pts[1], pts[2]) + up, kAlignCentreBottom, "AB/XA", ab / xa);
        paint_ratio_label(p, mid(pts[3], pts[4]) + down, kAlignCentreTop, "AD/XA", std::fabs(price(4) - price(1)) / xa);
    } else {
        // Without an X the two outer legs are compared instead; 1.000 means that they cover the
        // same price distance.
        paint_ratio_label(p, mid(pts[2], pts[3]) + down, kAlignCentreTop, "CD/AB", cd / ab);
    }
}

// Each pass joins two drive tops or bottoms, points 1 and 3, then 3 and 5, and divides the later
// drive by the pullback before it. Prices 110, 105 and 113 at points 1 to 3 give 8 / 5, shown as
// "Drive 2 1.600".
void three_drives(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    for (const std::size_t k : {std::size_t(1), std::size_t(3)}) {
        // The second pass needs six points, so a shorter pattern shows the first ratio only.
        if (k + 2 >= p.points.size()) continue;
        stroke_styled_polyline(p.painter, p.pane(), p.points[k], p.points[k + 2], p.stroke, series::LineStyle::Dotted);
        const double value = std::fabs(d.pts[k + 2].p - d.pts[k + 1].p) / std::fabs(d.pts[k].p - d.pts[k + 1].p);
        if (!d.style.labels || !std::isfinite(value)) continue;
        paint_anchored_label(p.painter, mid(p.points[k], p.points[k + 2]) + Vec2{0.0f, 4.0f}, kAlignCentreTop,
                             fmt::format("Drive {} {:.3f}", k == 1 ? 2 : 3, value), p.stroke.colour, p.background);
    }
}

void head_and_shoulders(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const auto& pts = p.points;
    for (std::size_t i = 1; i < pts.size(); ++i) p.styled(pts[i - 1], pts[i]);
    // The neckline is fainter and dashed to set it apart from the pattern's own legs, and it is
    // left out when the points don't yield one.
    if (const auto neck = head_and_shoulders_geometry(pts, d.style.extend_left, d.style.extend_right, p.pane()))
        stroke_styled_polyline(p.painter, p.pane(), neck->a, neck->b,
                               {p.stroke.width, fade_colour(p.stroke.colour, 0.7f)}, series::LineStyle::Dashed);
    if (!d.style.labels) return;
    const std::size_t n = pts.size();
    // One side for all three labels, so an inverted pattern carries them below. With five points
    // the head is compared with the middle of points 2 and 4: at y 50 against 120 and 140 it lies
    // above 130 on screen, so the labels go above. With fewer points the first turning point is
    // compared with one neighbour.
    const bool above = n >= 5   ? pts[3].y <= (pts[2].y + pts[4].y) / 2.0f
                       : n >= 3 ? pts[1].y <= pts[2].y
                       : n == 2 ? pts[1].y <= pts[0].y
                                : true;
    const std::pair<std::size_t, std::string_view> labels[] = {{1, "LS"}, {3, "Head"}, {5, "RS"}};
    for (const auto& [i, text] : labels)
        if (i < n) vertex_letter_label(p, pts[i], above, text);
}

}  // namespace

// Every kind handled here answers true whatever its point count, so an unfinished pattern shows
// the legs it has and gets no fallback legs.
bool paint_pattern_body(const DrawPaint& p) {
    const auto& pts = p.points;
    switch (p.drawing.tool) {
        case DrawTool::ElliottImpulseWave: pattern_legs(p, {"1", "2", "3", "4", "5"}); return true;
        case DrawTool::ElliottCorrectionWave: pattern_legs(p, {"A", "B", "C"}); return true;
        case DrawTool::ElliottTriangleWave: pattern_legs(p, {"A", "B", "C", "D", "E"}); return true;
        case DrawTool::ElliottWxy: pattern_legs(p, {"W", "X", "Y"}); return true;
        case DrawTool::ElliottTripleComboWave: pattern_legs(p, {"W", "X", "Y", "X", "Z"}); return true;
        case DrawTool::AbcdPattern:
            pattern_legs(p, {"B", "C", "D"});
            first_letter(p, "A");
            harmonic_ratios(p);
            return true;
        case DrawTool::XabcdPattern:
        case DrawTool::CypherPattern:
            // Two triangles, points 0 to 2 and points 2 to 4, which share point 2. Each waits
            // until its three points exist, and both are painted before the legs so that the
            // strokes stay on top.
            if (p.drawing.tool == DrawTool::CypherPattern && p.has_fill) {
                if (pts.size() >= 3) p.painter.convex_filled(std::span(pts).subspan(0, 3), p.fill);
                if (pts.size() >= 5) p.painter.convex_filled(std::span(pts).subspan(2, 3), p.fill);
            }
            pattern_legs(p, {"A", "B", "C", "D"});
            first_letter(p, "X");
            harmonic_ratios(p);
            return true;
        case DrawTool::ThreeDrivesPattern:
            // The empty last label lets a sixth leg be drawn without a letter at its end.
            pattern_legs(p, {"1", "A", "2", "C", "3", ""});
            three_drives(p);
            return true;
        case DrawTool::HeadAndShoulders: head_and_shoulders(p); return true;
        case DrawTool::TrianglePattern:
            pattern_legs(p, {"B", "C", "D"});
            first_letter(p, "A");
            // The two side lines are added to the lettered legs only when the points yield both.
            if (const auto g = triangle_pattern_geometry(pts)) {
                p.styled(g->first.a, g->first.b);
                p.styled(g->second.a, g->second.b);
            }
            return true;
        default: return false;
    }
}

}  // namespace orv::app
