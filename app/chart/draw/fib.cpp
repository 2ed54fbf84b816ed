// Fibonacci retracement and extension levels with their bands, and the
// Fibonacci channel.
#include "app/chart/draw/figures.hpp"
#include "app/chart/draw/geometry.hpp"
#include "app/chart/draw/paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace orv::app {

namespace {

// Matched to kFibLevels by position, so the two tables must change together; a level added without
// a colour here would get 0, black.
constexpr std::uint32_t kFibColours[kFibLevels.size()] = {0x787B86, 0xF23645, 0xFF9800, 0x4CAF50, 0x089981, 0x00BCD4,
                                                          0x787B86, 0x2962FF, 0xF23645, 0x9C27B0, 0xE91E63};

Rgba fib_colour(std::size_t i, std::uint8_t alpha = 255) { return color_from_rgba_word((kFibColours[i] << 8) | alpha); }

// Where the levels' labels stand: beside the bars the drawing spans, never
// on them. Left of the levels (right-aligned 4 px before their start), or,
// when the pane's left edge would cut the widest label there, just right of
// the last anchor. A drawing that leaves room on neither side, or ends left
// of the pane with its levels drawn on, keeps its labels inside the pane,
// just right of the levels' start.
struct LevelLabelPlace {
    float x;
    std::uint16_t align;
};

// With a pane from 0 to 800, left = 30 and widest = 60, the left side is too narrow (30 - 4 - 60 <
// 0). A span_right of 200 then puts the labels at 204; a span_right of 780 would need 844, so they
// go inside at 34.
LevelLabelPlace level_label_place(Rect pane, float left, float span_right, float widest) {
    if (left - 4.0f - widest >= pane.min.x) return {left - 4.0f, kAlignRightCentre};
    if (span_right >= pane.min.x && span_right + 4.0f + widest <= pane.max.x)
        return {span_right + 4.0f, kAlignLeftCentre};
    return {std::max(left + 4.0f, pane.min.x + 3.0f), kAlignLeftCentre};
}

std::string fib_label_text(double level, double price, int decimals) {
    return level_value_text(level) + " (" + drawing_price_text(price, decimals) + ")";
}

// Needs two points at least, which paint_fib_body checks. Labels are measured before anything is
// painted, because all of them share one x that depends on the widest.
void paint_fib_levels(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const auto& pts = p.points;
    const bool extension = d.tool == DrawTool::FibExtension;
    const float left = std::min(pts.front().x, pts.back().x);
    const float right = d.style.extend_right ? p.pane().max.x : std::max(pts.front().x, pts.back().x);
    const double p0 = d.pts[0].p, p1 = d.pts[1].p;
    const bool three = extension && d.pts.size() >= 3;
    // A retracement counts back from the second anchor: prices 100 and 200 give 200 at level 0,
    // 175 at 0.25 and 100 at 1. An extension adds the first move to the third anchor: with that at
    // 150, level 0.5 is 200. An extension that has only two anchors so far uses the retracement
    // formula.
    auto level_price = [&](double v) { return three ? d.pts[2].p + v * (p1 - p0) : p1 + v * (p0 - p1); };
    LevelLabelPlace place{0.0f, kAlignLeftCentre};
    if (d.style.labels) {
        float widest = 0.0f, span_right = pts.front().x;
        for (const double v : kFibLevels) {
            // The same filter as in the painting loop below, so that a label which is never
            // painted cannot widen the column.
            if (!extension && v > 1.0) continue;
            const std::string text = fib_label_text(v, level_price(v), p.mapping.decimals);
            widest = std::max(widest, p.painter.text_size(kLevelLabelFont, text).x);
        }
        // Covers the middle anchor of an extension too, which may lie further right than the last
        // one.
        for (const Vec2 q : pts) span_right = std::max(span_right, q.x);
        place = level_label_place(p.pane(), left, span_right, widest);
    }
    // An extension's guide goes under the bands and follows all its anchors; a retracement's guide
    // is drawn last, over the bands.
    if (extension) {
        const DrawStroke guide{1.0f, fade_colour(p.stroke.colour, 0.7f)};
        stroke_dashed(p.painter, pts, 5.0f, 4.0f, guide);
    }
    const PriceToY py(p.mapping.scale);
    float previous_y = 0.0f;
    // An index past the table means that no level has been painted yet, so the first level gets no
    // band.
    std::size_t previous = kFibLevels.size();
    std::optional<float> label_y;  // where the last label was painted
    for (std::size_t i = 0; i < kFibLevels.size(); ++i) {
        const double v = kFibLevels[i];
        if (!extension && v > 1.0) continue;
        const double price = level_price(v);
        const float y = py(price);
        // The band between two neighbouring levels takes the earlier level's colour, nearly
        // transparent. min and max are needed because the levels may run up or down the screen.
        if (previous < kFibLevels.size())
            p.painter.rect_filled({{left, std::min(previous_y, y)}, {right, std::max(previous_y, y)}},
                                  fib_colour(previous, 0x1F), 0.0f);
        p.painter.line({left, y}, {right, y}, fib_colour(i), 1.0f);
        if (d.style.labels) {
            const std::string text = fib_label_text(v, price, p.mapping.decimals);
            // Levels closer together than a label's height would print their
            // labels over each other: the later ones are left out.
            if (!label_y || std::fabs(y - *label_y) >= p.painter.text_size(kLevelLabelFont, text).y) {
                // label_y moves on only when a label is painted, so each distance is measured from
                // the last label shown and not from a level that was left out.
                paint_aligned_text(p.painter, {place.x, y}, place.align, kLevelLabelFont, fib_colour(i), text);
                label_y = y;
            }
        }
        previous = i;
        previous_y = y;
    }
    if (!extension) stroke_dashed(p.painter, pts[0], pts[1], 5.0f, 4.0f, {1.0f, fade_colour(p.stroke.colour, 0.7f)});
}

void paint_fib_channel(const DrawPaint& p) {
    const auto g = fib_channel_geometry(p.points);
    if (!g) return;
    const Drawing& d = p.drawing;
    const Rect pane = p.pane();
    bool have_label = false;
    float label_y = 0.0f;
    for (const double v : kFibLevels) {
        // With almost no offset all levels would fall on the base line, so just level 0 is drawn,
        // once.
        if (std::fabs(g->offset) < 0.001f && v != 0.0) continue;
        // Levels are shifted straight down or up in pixels and not at right angles to the base, so
        // every line of the channel stays parallel to it.
        const Vec2 off{0.0f, float(v) * g->offset};
        const Segment s =
            extended_segment(g->base.a + off, g->base.b + off, d.style.extend_left, d.style.extend_right, pane);
        p.styled(s.a, s.b);
        if (!d.style.labels) continue;
        // The label sits at the line's start, or 3 px inside the pane when the start is further
        // left, with y taken from the line at that x. A line from (-100, 50) to (100, 150) in a
        // pane starting at 0 gets its label at (3, 101.5). A vertical line has no such slope and
        // keeps its start's y.
        const float x = std::max(s.a.x, pane.min.x + 3.0f);
        const float y = s.a.x < s.b.x ? s.a.y + (s.b.y - s.a.y) * (x - s.a.x) / (s.b.x - s.a.x) : s.a.y;
        // Written as a negated test so that a NaN position is skipped as well.
        if (!(x <= pane.max.x && y >= pane.min.y && y <= pane.max.y)) continue;
        if (have_label && std::fabs(y - label_y) < 13.0f) continue;
        paint_aligned_text(p.painter, {x, y}, kAlignLeftBottom, kLevelLabelFont, p.stroke.colour, level_value_text(v));
        have_label = true;
        label_y = y;
    }
}

// A ray from o through its defining point, to the pane's side edge.
Vec2 fan_ray_end(Vec2 o, Vec2 through, Rect pane) {
    const Vec2 d = through - o;
    // A nearly vertical ray would divide by almost zero below, so it simply ends at its defining
    // point.
    if (std::fabs(d.x) < 0.001f) return through;
    const float edge = d.x > 0.0f ? pane.max.x : pane.min.x;
    // The factor is at least 1, so a ray never stops short of its defining point, even one beyond
    // the pane's edge. From (100, 100) through (200, 150) to an edge at 500 the factor is 4 and
    // the end (500, 300).
    return o + d * std::max(1.0f, (edge - o.x) / d.x);
}

// Both fan tools first reduce to pairs of label value and defining point; the loop at the end then
// extends, strokes and labels them alike. Needs two points.
void paint_fan(const DrawPaint& p) {
    const auto& pts = p.points;
    const Rect pane = p.pane();
    const Vec2 o = pts[0];
    std::vector<std::pair<double, Vec2>> rays;
    if (p.drawing.tool == DrawTool::FibSpeedResistanceFan) {
        const Vec2 d = pts[1] - o;
        rays.push_back({1.0, o + d});
        for (const double m : kFibLevels) {
            // Level 1 is already in the list as the diagonal. Every level between gives two rays,
            // one with the height scaled and one with the width: for d = (100, 80), level 0.5 goes
            // through (100, 40) and (50, 80) from the origin.
            if (!(m > 0.0 && m < 1.0)) continue;
            rays.push_back({m, o + Vec2{d.x, float(m) * d.y}});
            rays.push_back({m, o + Vec2{float(m) * d.x, d.y}});
        }
    } else {
        // Until the third anchor exists both ends are the same point, and the loop keeps just the
        // middle ray.
        const Vec2 p1 = pts[1], p2 = pts.size() > 2 ? pts[2] : pts[1];
        if (pts.size() > 2) p.painter.line(p1, p2, fade_colour(p.stroke.colour, 0.7f), 1.0f);
        for (const double v : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
            if (p1 == p2 && v != 0.0) continue;
            // Maps -1..1 to a weight of 0..1 between the two anchors: -0.5 gives 0.25, a quarter
            // of the way from p1 to p2, and 0 gives the midpoint.
            const float w = float((v + 1.0) / 2.0);
            rays.push_back({v, p1 * (1.0f - w) + p2 * w});
        }
    }
    std::vector<Vec2> labels;
    for (const auto& [value, through] : rays) {
        const Vec2 e = fan_ray_end(o, through, pane);
        p.styled(o, e);
        if (!p.drawing.style.labels) continue;
        Vec2 at = e;
        if (std::fabs(e.x - o.x) >= 0.001f) {
            // Moving the label 3 px inside the pane also means taking y from the ray at the new x,
            // or the label would leave its line. The inner max keeps the upper bound from falling
            // below the lower one in a very narrow pane, which std::clamp does not allow.
            const float x = std::clamp(e.x, pane.min.x + 3.0f, std::max(pane.max.x - 3.0f, pane.min.x + 3.0f));
            at = {x, o.y + (e.y - o.y) * (x - o.x) / (e.x - o.x)};
        }
        if (!(at.x >= pane.min.x && at.x <= pane.max.x && at.y >= pane.min.y && at.y <= pane.max.y)) continue;
        // Compared with every label so far, since neighbouring rays in the list need not end next
        // to each other.
        if (std::any_of(labels.begin(), labels.end(), [&](Vec2 l) { return length(l - at) < 14.0f; })) continue;
        labels.push_back(at);
        paint_aligned_text(p.painter, at, e.x - o.x >= 0.0f ? kAlignRightBottom : kAlignLeftBottom, kLevelLabelFont,
                           p.stroke.colour, level_value_text(value));
    }
}

void paint_circles(const DrawPaint& p) {
    const auto& pts = p.points;
    const Rect pane = p.pane();
    stroke_styled_polyline(p.painter, pane, pts[0], pts[1], {1.0f, fade_colour(p.stroke.colour, 0.7f)},
                           series::LineStyle::Dashed);
    const bool arcs = p.drawing.tool == DrawTool::FibSpeedResistanceArcs;
    // Arcs are centred on the second anchor, circles on the first; the distance between the
    // anchors is the radius of level 1 for both.
    const Vec2 c = arcs ? pts[1] : pts[0];
    // Arcs open towards the first anchor: downwards (+1) when it lies lower on the screen than the
    // second.
    const float s = pts[0].y > pts[1].y ? 1.0f : -1.0f;
    const float base = length(pts[1] - pts[0]);
    const auto [near, far] = rect_distance_range(c, pane);
    bool have_label = false;
    float label_y = 0.0f;
    for (double v : kFibLevels) {
        if (v <= 0.0) continue;
        // The last level takes a second pass that draws 4.618 as well. v is a copy, so overwriting
        // it leaves the table alone, and the loop ends after that pass.
        for (int pass = 0; pass < (v == kFibLevels.back() ? 2 : 1); ++pass) {
            if (pass == 1) v = 4.618;
            const float r = float(v) * base;
            // A curve is skipped when it lies wholly nearer to the centre than the pane, or when
            // the whole pane lies inside it. Arcs are given a little slack before the second case
            // applies.
            if (near > r || (arcs ? r * 0.99879545f : r) > far) continue;
            if (arcs) {
                arc_points(c, r, std::numbers::pi * s, p.scratch.path);
                p.painter.polyline(p.scratch.path, p.stroke.colour, p.stroke.width, false);
            } else {
                ellipse_points(c, r, r, p.scratch.path);
                p.painter.polyline(p.scratch.path, p.stroke.colour, p.stroke.width, true);
            }
            if (!p.drawing.style.labels || !(c.x >= pane.min.x && c.x <= pane.max.x)) continue;
            // The label stands where the curve crosses the vertical through the centre, which is
            // why the centre's x must be within the pane.
            const float y = arcs ? c.y + s * r : c.y + r;
            if (!(y >= pane.min.y && y <= pane.max.y)) continue;
            if (have_label && std::fabs(y - label_y) < 14.0f) continue;
            paint_aligned_text(p.painter, {c.x, y}, kAlignCentreBottom, kLevelLabelFont, p.stroke.colour,
                               level_value_text(v));
            have_label = true;
            label_y = y;
        }
    }
}

// Draws three lines from the first corner, to half the height, the full corner and half the width,
// then five quarter arcs around that corner. The fixed tool works in straight screen distances;
// the other interpolates prices and maps them through the scale, so its lines follow a scale that
// is not linear.
void paint_gann_square(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const Vec2 a = p.points[0], b = p.points[1];
    const float xm = (a.x + b.x) / 2.0f;
    const bool fixed = d.tool == DrawTool::GannSquareFixed;
    auto level_y = [&](double c) { return gann_level_y(d, p.mapping, a.y, b.y, c); };
    std::vector<Vec2>& path = p.scratch.path;
    // Guards the direct polyline calls below, so an invisible stroke adds nothing to the painter.
    const bool stroked = p.stroke.width > 0.0f && p.stroke.colour != Rgba{0, 0, 0, 0};
    if (fixed) {
        p.styled(a, {b.x, level_y(0.5)});
        p.styled(a, {b.x, level_y(1.0)});
        p.styled(a, {xm, level_y(1.0)});
    } else {
        const double p0 = d.pts[0].p, p1 = d.pts[1].p;
        const std::pair<float, double> ends[] = {{b.x, (p0 + p1) / 2.0}, {b.x, p1}, {xm, p1}};
        for (const auto& [x, price] : ends) {
            price_segment_points(a.x, x, p0, price, p.mapping.scale, path);
            if (stroked) p.painter.polyline(path, p.stroke.colour, p.stroke.width, false);
        }
    }
    for (const double level : {0.2, 0.4, 0.6, 0.8, 1.0}) {
        // The path is scratch space shared with the lines above and the previous arc, so each arc
        // must start by clearing it.
        path.clear();
        for (int k = 0; k < 32; ++k) {
            const double ang = k * (std::numbers::pi / 2.0) / 32.0;
            // The arc starts level with a, at the fraction level of the width, and turns towards
            // the vertical. In the fixed tool with a = (0, 0), b = (100, 200) and level 1, k = 16
            // is 45 degrees and gives about (70.7, 141.4).
            const float x = a.x + float(std::max(std::cos(ang) * level, 0.0)) * (b.x - a.x);
            const float y =
                fixed ? float(a.y + std::sin(ang) * level * (b.y - a.y))
                      : p.mapping.scale.price_to_y(d.pts[0].p + std::sin(ang) * level * (d.pts[1].p - d.pts[0].p));
            path.push_back({x, y});
        }
        // The loop stops one step before the quarter turn; the end point is added here at exactly
        // a.x, so rounding in the cosine cannot move it.
        path.push_back({a.x, level_y(level)});
        if (fixed) stroke_clipped_path(p.painter, p.pane(), path, p.stroke, p.line());
        else if (stroked) p.painter.polyline(path, p.stroke.colour, p.stroke.width, false);
    }
    if (fixed || !d.style.labels) return;
    const double span = p.mapping.time_to_bar_index(d.pts[1].t) - p.mapping.time_to_bar_index(d.pts[0].t);
    // Both anchors on one bar have no price per bar, and the label divides by span.
    if (span == 0.0 || std::isnan(span)) return;
    // Both numbers lose their sign: 20 bars from price 100 to 110, in either direction, read 20
    // bars and 0.500000 per bar.
    paint_anchored_label(
        p.painter, {(std::min(a.x, b.x) + std::max(a.x, b.x)) / 2.0f, std::min(a.y, b.y) - 6.0f}, kAlignCentreBottom,
        fmt::format("{:.0f} bars \u00b7 {:.6f} / bar", std::fabs(span), std::fabs((d.pts[1].p - d.pts[0].p) / span)),
        p.stroke.colour, p.background);
}

void paint_gann_box(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const Vec2 a = p.points[0], b = p.points[1];
    // The anchors may be any two opposite corners, so the edges are sorted for the fill and the
    // grid. The levels below still run from a to b.
    const Rect r{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    if (p.has_fill) p.painter.rect_filled(r, p.fill, 0.0f);
    static constexpr double kBox[] = {0, 0.25, 0.382, 0.5, 0.618, 0.75, 1};
    static constexpr double kSquare[] = {0, 0.2, 0.4, 0.6, 0.8, 1};
    const std::span<const double> levels =
        d.tool == DrawTool::GannBox ? std::span<const double>(kBox) : std::span<const double>(kSquare);
    std::vector<float> row, column;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double c = levels[i];
        // Level 0 is at the first anchor and level 1 at the second, whichever is further left: a.x
        // = 300 and b.x = 100 put level 0.25 at x = 250.
        const float x = float((1.0 - c) * a.x + c * b.x), y = gann_level_y(d, p.mapping, a.y, b.y, c);
        p.styled({x, r.min.y}, {x, r.max.y});
        p.styled({r.min.x, y}, {r.max.x, y});
        if (!d.style.labels) continue;
        const std::string text = d.tool == DrawTool::GannSquareFixed ? fmt::format("{}", i) : level_value_text(c);
        // The labels above the box and those beside it are thinned out separately, since a box can
        // be narrow and tall or wide and flat. The lines themselves are all drawn.
        if (std::none_of(row.begin(), row.end(), [&](float v) { return std::fabs(v - x) < 30.0f; })) {
            paint_aligned_text(p.painter, {x, r.min.y - 3.0f}, kAlignCentreBottom, kLevelLabelFont, p.stroke.colour,
                               text);
            row.push_back(x);
        }
        if (std::none_of(column.begin(), column.end(), [&](float v) { return std::fabs(v - y) < 14.0f; })) {
            paint_aligned_text(p.painter, {r.max.x + 4.0f, y}, kAlignLeftCentre, kLevelLabelFont, p.stroke.colour,
                               text);
            column.push_back(y);
        }
    }
    // A box without width or height gets its grid lines but no inner square.
    if (d.tool != DrawTool::GannBox && r.width() > 0.0f && r.height() > 0.0f) paint_gann_square(p);
}

void paint_gann_fan(const DrawPaint& p) {
    const Rect pane = p.pane();
    std::vector<Vec2> labels;
    for (const GannFanLine& line : gann_fan_geometry(p.drawing, p.mapping)) {
        stroke_clipped_path(p.painter, pane, line.points, p.stroke, p.line());
        if (!p.drawing.style.labels || line.points.empty()) continue;
        const Vec2 end = line.points.back();
        // The label is kept 2 px inside the sides and at least 14 px below the top, because its
        // text stands above the point and would otherwise be cut off.
        const Vec2 at{std::clamp(end.x, pane.min.x + 2.0f, std::max(pane.max.x - 2.0f, pane.min.x + 2.0f)),
                      std::max(end.y, pane.min.y + 14.0f)};
        if (std::any_of(labels.begin(), labels.end(), [&](Vec2 l) { return length(l - at) < 16.0f; })) continue;
        labels.push_back(at);
        // In the right half of the pane the text runs to the left of its point and in the left
        // half to the right, so it reads towards the middle.
        paint_aligned_text(p.painter, at, at.x >= pane.center().x ? kAlignRightBottom : kAlignLeftBottom,
                           kLevelLabelFont, p.stroke.colour, line.label);
    }
}

void paint_time_lines(const DrawPaint& p) {
    const Drawing& d = p.drawing;
    const Rect pane = p.pane();
    const auto& pts = p.points;
    // Shades every second cycle, counted from the earlier anchor, whichever was placed first.
    if (d.tool == DrawTool::TimeCycles && p.has_fill && d.pts.size() >= 2 && !p.mapping.bars.empty()) {
        const double ia = p.mapping.time_to_bar_index(std::min(d.pts[0].t, d.pts[1].t));
        const double ib = p.mapping.time_to_bar_index(std::max(d.pts[0].t, d.pts[1].t));
        const float w = float((ib - ia) * p.mapping.view.bar_spacing), x0 = p.mapping.view.index_to_x(ia);
        // Stripes narrower than 2 px are not drawn, which also keeps the division by w sound and
        // bounds the number of loop turns.
        if (w >= 2.0f && pane.max.x > x0) {
            // Only cycles touching the pane are visited, and none before the earlier anchor. With
            // x0 = 50, w = 100 and a pane from 200 to 600, c runs from 1 to 5, and the even ones
            // fill 250 to 350 and 450 to 550.
            const double first = std::max(double(std::floor((pane.min.x - x0) / w)), 0.0);
            const double last = std::floor((pane.max.x - x0) / w);
            for (double c = first; c <= last; ++c) {
                if (std::fmod(c, 2.0) != 0.0) continue;
                const float l = std::max(x0 + float(c) * w, pane.min.x),
                            r = std::min(x0 + float(c + 1) * w, pane.max.x);
                if (r > l) p.painter.rect_filled({{l, pane.min.y}, {r, pane.max.y}}, p.fill, 0.0f);
            }
        }
    }
    if (d.tool == DrawTool::TrendBasedFibTime && pts.size() >= 2)
        stroke_dashed(p.painter, pts, 5.0f, 4.0f, {p.stroke.width, fade_colour(p.stroke.colour, 0.65f)});
    std::vector<TimeLine> lines;
    time_lines_geometry(d, p.mapping, lines);
    const bool labelled = d.style.labels && (d.tool == DrawTool::FibTimeZones || d.tool == DrawTool::TrendBasedFibTime);
    const float gap = d.tool == DrawTool::TrendBasedFibTime ? 34.0f : 18.0f;
    std::optional<float> last_label;
    for (const TimeLine& l : lines) {
        p.styled({l.x, pane.min.y}, {l.x, pane.max.y});
        // The gap is measured from the last label painted; a line too close to it is still drawn,
        // without its label.
        if (!labelled || (last_label && std::fabs(l.x - *last_label) < gap)) continue;
        paint_aligned_text(p.painter, {l.x + 3.0f, pane.max.y - 3.0f}, kAlignLeftBottom, kLevelLabelFont,
                           p.stroke.colour, level_value_text(l.ratio));
        last_label = l.x;
    }
}

void paint_wedge(const DrawPaint& p) {
    const auto w = fib_wedge_geometry(p.points);
    // When the points give no wedge, the first two are joined by a plain line so the drawing stays
    // visible.
    if (!w) {
        p.styled(p.points[0], p.points[1]);
        return;
    }
    std::vector<Vec2>& arc = p.scratch.path;
    if (p.has_fill) {
        // A fan of triangles from the centre: the slice may open wider than a half turn.
        wedge_arc_points(*w, w->radius, arc);
        Mesh mesh;
        mesh.vertices.push_back({w->centre, p.fill});
        for (const Vec2 v : arc) mesh.vertices.push_back({v, p.fill});
        // Vertex 0 is the centre and the arc follows it, so each triangle joins the centre to two
        // neighbouring arc points; an arc of n points gives n - 1 triangles.
        for (std::uint32_t k = 1; k + 1 < mesh.vertices.size(); ++k)
            mesh.indices.insert(mesh.indices.end(), {0u, k, k + 1});
        p.painter.mesh(mesh);
    }
    p.styled(w->centre, w->first);
    p.styled(w->centre, w->far);
    std::optional<Vec2> last_label;
    // Runs one index past the table, and that extra turn draws 4.618.
    for (std::size_t i = 0; i <= kFibLevels.size(); ++i) {
        const double v = i < kFibLevels.size() ? kFibLevels[i] : 4.618;
        if (v <= 0.0) continue;
        // Refills the same scratch path that held the fill's outline, which the mesh has already
        // copied.
        wedge_arc_points(*w, float(v) * w->radius, arc);
        stroke_clipped_path(p.painter, p.pane(), arc, p.stroke, p.line());
        if (!p.drawing.style.labels) continue;
        const Vec2 end = arc.back();
        if (!p.pane().contains(end) || (last_label && length(end - *last_label) < 18.0f)) continue;
        paint_anchored_label(p.painter, end, kAlignCentreCentre, level_value_text(v), p.stroke.colour, p.background);
        last_label = end;
    }
}

void paint_spiral(const DrawPaint& p) {
    fib_spiral_geometry(p.points[0], p.points[1], p.pane(), p.drawing.style.counterclockwise, p.scratch.path);
    // Without at least two path points nothing is painted, not even the guide between the anchors.
    if (p.scratch.path.size() < 2) return;
    p.painter.line(p.points[0], p.points[1], fade_colour(p.stroke.colour, 0.6f), 1.0f);
    p.painter.polyline(p.scratch.path, p.stroke.colour, p.stroke.width, false);
}

}  // namespace

// Returns false for a tool not handled here, and for most of the tools that lack their second
// point. The two fans return true in that case and paint nothing. The channel, the Gann fan and
// the time tools are called whatever the point count, so their own functions must cope with too
// few points.
bool paint_fib_body(const DrawPaint& p) {
    switch (p.drawing.tool) {
        case DrawTool::FibRetracement:
        case DrawTool::FibExtension:
            if (p.points.size() < 2) return false;
            paint_fib_levels(p);
            return true;
        case DrawTool::FibChannel: paint_fib_channel(p); return true;
        case DrawTool::FibSpeedResistanceFan:
        case DrawTool::Pitchfan:
            if (p.points.size() >= 2) paint_fan(p);
            return true;
        case DrawTool::FibCircles:
        case DrawTool::FibSpeedResistanceArcs:
            if (p.points.size() < 2) return false;
            paint_circles(p);
            return true;
        case DrawTool::FibSpiral:
            if (p.points.size() < 2) return false;
            paint_spiral(p);
            return true;
        case DrawTool::GannBox:
        case DrawTool::GannSquare:
        case DrawTool::GannSquareFixed:
            if (p.points.size() < 2) return false;
            paint_gann_box(p);
            return true;
        case DrawTool::GannFan: paint_gann_fan(p); return true;
        case DrawTool::FibWedge:
            if (p.points.size() < 2) return false;
            paint_wedge(p);
            return true;
        case DrawTool::FibTimeZones:
        case DrawTool::TrendBasedFibTime:
        case DrawTool::CyclicLines:
        case DrawTool::TimeCycles: paint_time_lines(p); return true;
        default: return false;
    }
}

}  // namespace orv::app
