/*
 * Turns a drawing's anchors, the pane mapping and screen points into the points, segments and
 * labels that represent the figure in pixels. Figures tied to bars are worked out in fractional
 * bar indexes and prices first and mapped to the screen last, while the purely geometric ones
 * start from screen points. Nothing is kept between calls: an output vector is cleared or
 * overwritten first, so its storage can be reused. Many guards are written as !(x > limit) so that
 * a NaN fails them too. Some helpers are shared to keep results in step, such as the control
 * points used both for drawing a curve and for storing its anchors.
 */
#include "app/chart/draw/figures.hpp"

#include "app/chart/draw/measure_text.hpp"
#include "app/format.hpp"
#include "series/bar_fields.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::app {

namespace {

// Lengths and angles at or below this count as zero, which protects the divisions and logarithms
// that follow such checks.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Each coordinate is halved before the sum, so two very large values cannot overflow on the way.
Vec2 half_way(Vec2 a, Vec2 b) { return {0.5f * a.x + 0.5f * b.x, 0.5f * a.y + 0.5f * b.y}; }

// Brings an angle into one positive turn. fmod keeps the sign of its input, so a negative
// remainder needs one turn added: -90 degrees becomes 270.
double wrap_angle(double x) {
    double r = std::fmod(x, kTwoPi);
    if (r < 0.0) r += kTwoPi;
    return r;
}

}  // namespace

// Picks a start s and a direction d for the median, then runs three parallel lines along d to just
// beyond the pane edge that d points to. With only two points p2 repeats p1, so m12 is p1 and the
// upper and lower lines coincide.
std::optional<Pitchfork> pitchfork_geometry(DrawTool tool, std::span<const Vec2> pts, float left, float right) {
    if (pts.size() < 2) return std::nullopt;
    const Vec2 p0 = pts[0], p1 = pts[1], p2 = pts.size() > 2 ? pts[2] : pts[1];
    const Vec2 m01 = half_way(p0, p1), m12 = half_way(p1, p2);
    Vec2 s, d;
    switch (tool) {
        case DrawTool::SchiffPitchfork:
            s = {p0.x, m01.y};
            d = m12 - s;
            break;
        case DrawTool::ModifiedSchiffPitchfork:
            s = m01;
            d = m12 - s;
            break;
        case DrawTool::InsidePitchfork:
            s = m12;
            d = p2 - m01;
            break;
        default:
            s = p0;
            d = m12 - p0;
            break;
    }
    // A nearly vertical direction would make the division by d.x below blow up, so the median
    // stops at m12 and the other two lines shrink to their anchor points.
    if (std::fabs(d.x) < 0.001f) return Pitchfork{{s, m12}, {p1, p1}, {p2, p2}};
    const float x = d.x > 0.0f ? right + kExtendMargin : left - kExtendMargin;
    // Scales d so that the line ends at x. From (200, 100) with d = (100, 50) and x = 700 the
    // factor is 5 and the end is (700, 350). A start already past x would give a negative factor;
    // the floor of 0 leaves it in place instead of running backwards.
    auto reach = [&](Vec2 from) { return from + d * std::max((x - from.x) / d.x, 0.0f); };
    return Pitchfork{{s, reach(m12)}, {p1, reach(p1)}, {p2, reach(p2)}};
}

void price_segment_points(float x0, float x1, double a, double b, const ScaleWindow& scale, std::vector<Vec2>& out) {
    out.clear();
    const float ya = scale.price_to_y(a), yb = scale.price_to_y(b);
    out.push_back({x0, ya});
    // Equal prices need no bend, and they would make the division by b - a below fail.
    if (scale.log && a != b) {
        // One step per 12 pixels of height: 60 pixels give n = 5, so 4 inner points and 6 in all.
        const int n = std::clamp(int(std::ceil(std::fabs(yb - ya) / 12.0f)), 1, 128);
        for (int i = 1; i < n; ++i) {
            const float f = float(i) / float(n);
            const float y = f * yb + (1.0f - f) * ya;
            // Steps are even in y, and x follows from the price at that y. Between 100 and 400 the
            // middle height on a log scale is 200, so u is 1/3 and the point sits a third of the
            // way across. The clamp keeps rounding from pushing x outside the segment.
            const double u = std::clamp((scale.y_to_price(y) - a) / (b - a), 0.0, 1.0);
            out.push_back({float(u * x1 + (1.0 - u) * x0), y});
        }
    }
    out.push_back({x1, yb});
}

std::vector<GannFanLine> gann_fan_geometry(const Drawing& d, const PaneMapping& m) {
    if (d.pts.size() < 2) return {};
    const double p0 = d.pts[0].p, i0 = m.time_to_bar_index(d.pts[0].t);
    const double di = m.time_to_bar_index(d.pts[1].t) - i0;
    // Price change per bar. Both points on the same bar make di zero and the slope infinite or
    // NaN, which the next check turns into an empty fan.
    const double slope = (d.pts[1].p - p0) / di;
    if (!std::isfinite(slope)) return {};
    // The fan opens from its anchor towards its second point only.
    const double il = m.view.x_to_index(m.rect.min.x), ir = m.view.x_to_index(m.rect.max.x);
    // The pane's edges as bar indexes are cut at the anchor: a fan opening right starts no earlier
    // than i0, one opening left ends no later. Screen y grows downward, so rect.max.y gives the
    // price at the bottom edge.
    const FanWindow window{.x0 = i0,
                           .p0 = p0,
                           .slope = slope,
                           .xl = di > 0 ? std::max(il, i0) : il,
                           .xr = di > 0 ? ir : std::min(ir, i0),
                           .pb = m.scale.y_to_price(m.rect.max.y),
                           .pt = m.scale.y_to_price(m.rect.min.y),
                           .direction = di,
                           .bars = m.view};
    static constexpr FanLevel kRatios[] = {{"1\u00d78", 0.125}, {"1\u00d74", 0.25}, {"1\u00d73", 1.0 / 3.0},
                                           {"1\u00d72", 0.5},   {"1\u00d71", 1.0},  {"2\u00d71", 2.0},
                                           {"3\u00d71", 3.0},   {"4\u00d71", 4.0},  {"8\u00d71", 8.0}};
    return fan_line_segments(window, m.scale, kRatios);
}

// Places a level at fraction c between the two ends. The fixed square interpolates pixels from y0
// to y1, the other tools interpolate prices and then map them, so c = 0.25 between 100 and 200
// lies at price 125 even on a log scale. The price branch needs a drawing with two points.
float gann_level_y(const Drawing& d, const PaneMapping& m, float y0, float y1, double c) {
    if (d.tool == DrawTool::GannSquareFixed) return float(c * y1 + (1.0 - c) * y0);
    return m.scale.price_to_y(c * d.pts[1].p + (1.0 - c) * d.pts[0].p);
}

// Width is that of the widest line, height the sum of all lines. Empty text is measured as one
// empty line, and a trailing newline adds another: start then equals the text's size, which find
// and substr both accept.
Vec2 lines_size(const Painter& painter, FontSpec font, std::string_view text) {
    Vec2 size{};
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        const Vec2 s = painter.text_size(font, text.substr(start, nl == std::string_view::npos ? nl : nl - start));
        size.x = std::max(size.x, s.x);
        size.y += s.y;
        if (nl == std::string_view::npos) return size;
        start = nl + 1;
    }
}

// Splits and advances exactly as lines_size does, so the painted text fills the height measured
// there. The two must change together.
void paint_lines(Painter& painter, Vec2 at, FontSpec font, Rgba colour, std::string_view text) {
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        painter.text(at, font, colour, line);
        at.y += painter.text_size(font, line).y;
        if (nl == std::string_view::npos) return;
        start = nl + 1;
    }
}

// Builds the label only when the midpoint of the two anchors is inside the pane; a figure whose
// middle is scrolled out gets none, even if an end is still visible.
std::optional<MeasureLabel> info_line_label(const Drawing& d, const PaneMapping& m, const Painter& painter) {
    if (d.pts.size() < 2 || !d.style.labels) return std::nullopt;
    const Vec2 a = m.time_price_to_screen(d.pts[0].t, d.pts[0].p), b = m.time_price_to_screen(d.pts[1].t, d.pts[1].p);
    const Vec2 mid = half_way(a, b);
    const Rect pane = m.rect;
    if (!(mid.x >= pane.min.x && mid.x <= pane.max.x && mid.y >= pane.min.y && mid.y <= pane.max.y))
        return std::nullopt;
    const double p0 = d.pts[0].p, p1 = d.pts[1].p, diff = p1 - p0, pct = diff / p0 * 100.0;
    // Anchors can map to fractional bar indexes, so the distance is rounded to a whole count. It
    // is also unsigned: dragging right to left gives the same number.
    const double n = std::round(std::fabs(m.time_to_bar_index(d.pts[1].t) - m.time_to_bar_index(d.pts[0].t)));
    const std::string percent = format_signed_percent(pct);
    const std::string price = format_decimals(diff, m.decimals);
    std::string text = fmt::format("{}{} ({}) \u00b7 {} {}", diff > 0 ? "+" : "", price, percent, std::int64_t(n),
                                   n == 1.0 ? "bar" : "bars");
    // The forecast keeps the plain label as its second line, under entry and target, and appends
    // the time span. The new string is complete before it replaces the old text it reads.
    if (d.tool == DrawTool::PositionForecast)
        text = fmt::format("Entry {} \u2192 Target {}\n{} \u00b7 {}", format_decimals(p0, m.decimals),
                           format_decimals(p1, m.decimals), text, span_duration_text(d.pts[0].t, d.pts[1].t));
    const Vec2 ts = lines_size(painter, kMeasureFont, text);
    const Vec2 size{ts.x + 12.0f, ts.y + 6.0f};
    // Centred on the midpoint and held inside the pane. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires; a label wider than the pane then
    // starts at the left edge.
    const float left = std::clamp(mid.x - size.x / 2.0f, pane.min.x, std::max(pane.min.x, pane.max.x - size.x));
    // Goes 6 pixels below the midpoint if it fits, otherwise above it, but never over the pane's
    // top. With the bottom at 400, the midpoint at 390 and a height of 20, the box would end at
    // 416, so it moves up to 364.
    const float top = pane.max.y >= mid.y + 6.0f + size.y ? mid.y + 6.0f : std::max(pane.min.y, mid.y - 6.0f - size.y);
    return MeasureLabel{std::move(text), {{left, top}, {left + size.x, top + size.y}}};
}

// Outlines the arrow as a four-point shaft and a triangular head with its tip at `to`; the shaft
// ends at the head's base. Ends that nearly coincide give no direction to normalise, so there is
// no marker.
std::optional<ArrowMarker> arrow_marker_geometry(Vec2 from, Vec2 to, float width) {
    const Vec2 d = to - from;
    const float len = std::hypot(d.x, d.y);
    if (!(len > kEpsilon) || !std::isfinite(len)) return std::nullopt;
    // Head length grows with the stroke but takes at most 60% of the arrow. Width 2 over 100
    // pixels gives 16; over 10 pixels it gives 6.
    const float r = std::min(3.0f * width + 10.0f, 0.6f * len);
    const Vec2 u = d * (1.0f / len), n{-u.y, u.x};
    const Vec2 base = to - u * r;
    // Half the shaft's width. The cap of 0.3 r keeps it narrower than the head, whose half width
    // is 0.55 r, however short the arrow is.
    const float a = std::min(width + 1.0f, 0.3f * r);
    return ArrowMarker{{from + n * a, base + n * a, base - n * a, from - n * a},
                       {to, base - n * (0.55f * r), base + n * (0.55f * r)}};
}

// Clamping p into the rectangle yields its nearest point, so the distance is 0 for a point inside.
// The farthest point of a rectangle is one of its corners, so testing the four is enough.
std::pair<float, float> rect_distance_range(Vec2 p, Rect r) {
    const Vec2 c{std::clamp(p.x, r.min.x, r.max.x), std::clamp(p.y, r.min.y, r.max.y)};
    const float nearest = std::hypot(c.x - p.x, c.y - p.y);
    float farthest = 0.0f;
    for (const Vec2 k : {r.min, r.max, Vec2{r.min.x, r.max.y}, Vec2{r.max.x, r.min.y}})
        farthest = std::max(farthest, std::hypot(k.x - p.x, k.y - p.y));
    return {nearest, farthest};
}

void curve_control_points(DrawTool tool, Vec2 p0, Vec2 p1, std::vector<Vec2>& out) {
    out.clear();
    const Vec2 d = p1 - p0;
    const float len = std::hypot(d.x, d.y);
    // Perpendicular to the chord; for a chord running right it points up on the screen. With
    // coinciding ends it stays zero, so the controls fall on the points themselves.
    Vec2 n{d.y, -d.x};
    if (len > 0.0f) n = n * (1.0f / len);
    // The bulge is a quarter of the chord within 10 to 80 pixels: 200 pixels give 50, 20 pixels
    // give 10.
    const Vec2 o = n * std::clamp(len / 4.0f, 10.0f, 80.0f);
    if (tool == DrawTool::DoubleCurve) {
        // Controls at one third and two thirds of the chord, pushed to opposite sides, give an S
        // shape.
        out.push_back(p0 * (2.0f / 3.0f) + p1 * (1.0f / 3.0f) + o);
        out.push_back(p0 * (1.0f / 3.0f) + p1 * (2.0f / 3.0f) - o);
    } else {
        out.push_back(half_way(p0, p1) + o);
    }
}

// Samples a Bezier curve, cubic for the double curve and quadratic otherwise. Points 0 and 1 are
// the ends and the rest are controls; while those are missing the default ones stand in. `pts`
// must not view the storage of `out`, which is cleared before `pts` is read.
void curve_geometry(DrawTool tool, std::span<const Vec2> pts, std::vector<Vec2>& out) {
    out.clear();
    if (pts.size() < 2) return;
    const Vec2 p0 = pts[0], p1 = pts[1];
    const std::size_t needed = tool == DrawTool::DoubleCurve ? 4 : 3;
    std::vector<Vec2> controls;
    if (pts.size() >= needed) controls.assign(pts.begin() + 2, pts.end());
    else curve_control_points(tool, p0, p1, controls);
    for (int k = 0; k < 64; ++k) {
        const float t = float(k) / 64.0f, s = 1.0f - t;
        if (tool == DrawTool::DoubleCurve && controls.size() >= 2)
            out.push_back(p0 * (s * s * s) + controls[0] * (3 * t * s * s) + controls[1] * (3 * t * t * s) +
                          p1 * (t * t * t));
        else out.push_back(p0 * (s * s) + controls[0] * (2 * t * s) + p1 * (t * t));
    }
    // Adds the exact end as the 65th point, since the loop stops at t = 63/64.
    out.push_back(p1);
}

void complete_curve_anchors(Drawing& d, const PaneMapping& m) {
    // Requiring exactly two points makes a repeated call harmless, as the first one leaves three
    // or four.
    if ((d.tool != DrawTool::Curve && d.tool != DrawTool::DoubleCurve) || d.pts.size() != 2) return;
    const Vec2 p0 = m.time_price_to_screen(d.pts[0].t, d.pts[0].p), p1 = m.time_price_to_screen(d.pts[1].t, d.pts[1].p);
    std::vector<Vec2> controls;
    curve_control_points(d.tool, p0, p1, controls);
    // The controls are chosen in pixels but stored as time and price, so from then on the shape
    // follows the chart instead of being derived again from the current zoom.
    for (const Vec2 c : controls)
        d.pts.push_back({m.fractional_index_to_time(m.view.x_to_index(c.x)), m.scale.y_to_price(c.y)});
}

// The 64 points stop one step short of a full turn and the first is not repeated, so the outline
// has to be drawn closed.
void ellipse_points(Vec2 c, float rx, float ry, std::vector<Vec2>& out) {
    out.clear();
    for (int k = 0; k < 64; ++k) {
        const float a = float(k) / 64.0f * 6.2831855f;
        out.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
    }
}

// The first point is the centre and the second lies on the rim. On false `out` is empty.
bool circle_geometry(std::span<const Vec2> pts, std::vector<Vec2>& out) {
    out.clear();
    if (pts.size() < 2) return false;
    const float r = std::hypot(pts[0].x - pts[1].x, pts[0].y - pts[1].y);
    if (!(r > 0.0f) || !std::isfinite(r)) return false;
    ellipse_points(pts[0], r, r, out);
    return true;
}

// Gives 33 points from angle 0, the point directly right of the centre, through `sweep` radians; a
// negative sweep runs the other way.
void arc_points(Vec2 c, float r, double sweep, std::vector<Vec2>& out) {
    out.clear();
    for (int k = 0; k <= 32; ++k) {
        const double a = k == 32 ? sweep : double(k) / 32.0 * sweep;
        out.push_back({float(std::fma(double(r), std::cos(a), double(c.x))),
                       float(std::fma(double(r), std::sin(a), double(c.y)))});
    }
}

// Draws the circular arc from p0 to p1 that passes through p2. `out` gets a usable fallback before
// each early return: the given points when there are fewer than three, then the polyline p0, p2,
// p1.
void arc_geometry(std::span<const Vec2> pts, std::vector<Vec2>& out) {
    out.assign(pts.begin(), pts.end());
    if (pts.size() < 3) return;
    const Vec2 p0 = pts[0], p1 = pts[1], p2 = pts[2];
    const std::vector<Vec2> straight{p0, p2, p1};
    const double d1x = double(p1.x) - p0.x, d1y = double(p1.y) - p0.y, d2x = double(p2.x) - p0.x,
                 d2y = double(p2.y) - p0.y;
    const double cross = d1x * d2y - d2x * d1y;
    const double l1 = d1x * d1x + d1y * d1y, l2 = d2x * d2x + d2y * d2y;
    out = straight;
    // The cross product is compared with the product of the side lengths, so the test for nearly
    // collinear points depends on the angle and not on the figure's size. Coinciding points give 0
    // >= 0 and also stop here, before the division by cross.
    if (std::sqrt(l1 * l2) * 1e-6 >= std::fabs(cross)) return;
    // Centre of the circle through the three points, relative to p0.
    const double ux = (d2y * l1 - d1y * l2) / (2.0 * cross), uy = (d1x * l2 - d2x * l1) / (2.0 * cross);
    const double radius = std::hypot(ux, uy), cx = p0.x + ux, cy = p0.y + uy;
    if (!std::isfinite(radius) || !std::isfinite(cx) || !std::isfinite(cy)) return;
    const double a0 = std::atan2(p0.y - cy, p0.x - cx), a1 = std::atan2(p1.y - cy, p1.x - cx),
                 a2 = std::atan2(p2.y - cy, p2.x - cx);
    // Chooses the turning direction that meets p2 before p1. With p0 at 0, p1 at 90 and p2 at 45
    // degrees it is +1 and both parts sweep 45. With p2 at 180 it is -1: the parts sweep -180 and
    // -90, ending at -270, which is p1's 90.
    const double w = wrap_angle(a1 - a0) >= wrap_angle(a2 - a0) ? 1.0 : -1.0;
    const double s1 = w * wrap_angle(w * (a2 - a0)), s2 = w * wrap_angle(w * (a1 - a2));
    std::vector<Vec2> arc;
    for (int k = 0; k <= 32; ++k) {
        const double a = k == 32 ? a0 + s1 : a0 + double(k) / 32.0 * s1;
        arc.push_back({float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a))});
    }
    // Starts at 1 because p2, the end of the first half, is already in the list. The total is 65
    // points.
    for (int k = 1; k <= 32; ++k) {
        const double a = k == 32 ? a2 + s2 : a2 + double(k) / 32.0 * s2;
        arc.push_back({float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a))});
    }
    for (const Vec2 v : arc)
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
    // The three input points replace their computed copies at the joints, so the arc meets its
    // anchors without rounding error.
    arc[0] = p0;
    arc[32] = p2;
    arc[64] = p1;
    out = std::move(arc);
}

// Produces the centre followed by 33 rim points, starting directly right of the centre.
bool sector_geometry(std::span<const Vec2> pts, std::vector<Vec2>& out) {
    out.clear();
    if (pts.size() < 3) return false;
    const Vec2 c = pts[0];
    // Only the horizontal distance to the second point counts, and that point must lie right of
    // the centre.
    const float r = pts[1].x - c.x;
    // A third point left of the centre is treated as straight above or below it, which limits the
    // angle to 90 degrees either way.
    const float angle = std::atan2(pts[2].y - c.y, std::max(pts[2].x - c.x, 0.0f));
    if (std::fabs(angle) <= kEpsilon || !(r > 0.0f) || !std::isfinite(r) || !std::isfinite(angle)) return false;
    out.push_back(c);
    for (int k = 0; k <= 32; ++k) {
        const double a = double(k) / 32.0 * double(angle);
        out.push_back({float(c.x + double(r) * std::cos(a)), float(c.y + double(r) * std::sin(a))});
    }
    return true;
}

// Draws a cosine with one extreme at the earlier anchor and the opposite one at the later anchor,
// continued to the pane's right edge. Nothing is drawn left of the earlier anchor.
void sine_line_geometry(const Drawing& d, const PaneMapping& m, std::vector<Vec2>& out, float from_x, float to_x) {
    out.clear();
    if (d.pts.size() < 2 || m.bars.empty()) return;
    const Anchor e = d.pts[0].t <= d.pts[1].t ? d.pts[0] : d.pts[1];
    const Anchor l = d.pts[0].t <= d.pts[1].t ? d.pts[1] : d.pts[0];
    const double ie = m.time_to_bar_index(e.t), half = m.time_to_bar_index(l.t) - ie;
    if (!(half > 0.0)) return;
    const float start = m.view.index_to_x(ie);
    const float u = std::isnan(start) ? m.rect.min.x : std::max(start, m.rect.min.x), r = m.rect.max.x;
    if (!(u < r)) return;
    // Prices 110 and then 90 give a middle of 100 and an amplitude of 10. A rise gives a negative
    // amplitude, so the wave starts at its low.
    const double mid = (e.p + l.p) / 2.0, amplitude = (e.p - l.p) / 2.0;
    const double period = 2.0 * half * m.view.bar_spacing;
    // Waves this narrow cannot be resolved in pixels, so a flat line at the middle price replaces
    // them, whatever window was asked for.
    if (period < 3.9999998807907104) {
        const float y = m.scale.price_to_y(mid);
        out = {{u, y}, {r, y}};
        return;
    }
    const PriceToY py(m.scale);
    // Aims at 48 samples per period, spaced 1 to 6 pixels: a period of 96 pixels steps by 2, one
    // of 480 by 6.
    const double step = std::min(std::max(period / 48.0, 1.0), 6.0);
    const int n = std::clamp(int(std::ceil((r - u) / step)), 1, 4096);
    const double per_sample = double(r - u) / double(n);
    // The window selects indexes from the full grid and does not shift it, so each sample matches
    // the whole wave's. Infinite or distant limits are bounded before the cast to int, where they
    // would be undefined.
    const int k_from = std::max(0, int(std::floor(std::max(double(from_x - u) / per_sample, -1.0))) - 1);
    const int k_to = std::min(n, int(std::ceil(std::min(double(to_x - u) / per_sample, double(n) + 1.0))) + 1);
    for (int k = k_from; k <= k_to; ++k) {
        const float f = float(k) / float(n);
        const float x = k == n ? r : f * r + (1.0f - f) * u;
        // Counts half periods from the earlier anchor and folds them into 0 to 2, so the cosine's
        // argument stays small far from the anchor.
        double phase = std::fmod((m.view.x_to_index(x) - ie) / half, 2.0);
        if (phase < 0.0) phase += 2.0;
        out.push_back({x, py(mid + amplitude * std::cos(std::numbers::pi * phase))});
    }
}

namespace {

// Points kmin..kmax of the spiral through p1 about p0, cut to the turns
// whose segments can come between reach_lo and reach_hi from p0.
void spiral_points(Vec2 p0, Vec2 p1, Rect pane, bool counterclockwise, float reach_lo, float reach_hi,
                   std::vector<Vec2>& out) {
    out.clear();
    const float r0 = std::hypot(p1.x - p0.x, p1.y - p0.y);
    if (!(r0 > kEpsilon) || !std::isfinite(r0)) return;
    const auto [dmin, dmax] = rect_distance_range(p0, pane.expanded(10.0f));
    constexpr float b = 0.03007574f, step = 0.09817477f;
    // Casting NaN or an out-of-range float to int is undefined, so both are dealt with first. The
    // upper bound is the largest float below 2^31.
    auto to_int = [](float v) {
        if (std::isnan(v)) return 0;
        return int(std::clamp(v, -2147483648.0f, 2147483520.0f));
    };
    // Solves r0 * exp(k * b) = distance for k. With r0 = 50 and p0 inside the pane, dmin is raised
    // to 0.5 and kmin is -154; a dmax of 500 gives kmax 77. The floor of 0.5 avoids the logarithm
    // of zero and ends the inward winding.
    int kmin = to_int(std::floor((std::log(std::max(dmin, 0.5f)) - std::log(r0)) / b));
    int kmax = to_int(std::ceil((std::log(std::max(dmax, 0.5f)) - std::log(r0)) / b));
    // A segment lies between the smaller of its ends' radii times cos(step)
    // and the larger; two turns more either way cover the rounding.
    if (reach_lo > 0.0f) kmin = std::max(kmin, to_int(std::floor((std::log(reach_lo) - std::log(r0)) / b)) - 3);
    if (reach_hi < INFINITY)
        kmax = std::min(kmax, to_int(std::ceil((std::log(reach_hi / std::cos(step)) - std::log(r0)) / b)) + 3);
    if (kmax < kmin) return;
    // Screen y grows downward, so increasing angles turn clockwise and the other direction needs
    // the negative sign.
    const float base = std::atan2(p1.y - p0.y, p1.x - p0.x), s = counterclockwise ? -1.0f : 1.0f;
    for (int k = kmin; k <= kmax; ++k) {
        // Step 0 is the anchor itself, emitted unchanged to avoid the rounding of log and exp.
        if (k == 0) {
            out.push_back(p1);
            continue;
        }
        const float radius = std::exp(std::log(r0) + float(k) * b), a = base + s * float(k) * step;
        out.push_back({p0.x + radius * std::cos(a), p0.y + radius * std::sin(a)});
    }
}

}  // namespace

void fib_spiral_geometry(Vec2 p0, Vec2 p1, Rect pane, bool counterclockwise, std::vector<Vec2>& out) {
    // A lower reach of 0 and an infinite upper one switch off both cuts, leaving the pane alone to
    // set the range.
    spiral_points(p0, p1, pane, counterclockwise, 0.0f, INFINITY, out);
}

void fib_spiral_geometry_within(Vec2 p0, Vec2 p1, Rect pane, bool counterclockwise, float reach_lo, float reach_hi,
                                std::vector<Vec2>& out) {
    spiral_points(p0, p1, pane, counterclockwise, reach_lo, reach_hi, out);
}

// Fits a least-squares line to the closes between the anchors, with parallel lines two standard
// deviations away in price.
std::optional<RegressionLines> regression_trend_geometry(const Drawing& d, const PaneMapping& m) {
    if (d.pts.size() < 2 || m.bars.empty()) return std::nullopt;
    const double c = m.time_to_bar_index(d.pts[0].t), dd = m.time_to_bar_index(d.pts[1].t);
    // Takes whole bars between the anchors, limited to those that exist: indexes 2.4 and 7.8 use
    // bars 3 to 7. At least two are needed, or the slope and the deviation would divide by zero.
    const double first = std::max(std::ceil(std::min(c, dd)), 0.0);
    const double last = std::min(std::floor(std::max(c, dd)), double(m.bars.size() - 1));
    if (!(first < last)) return std::nullopt;
    const std::size_t f = std::size_t(first), n = std::size_t(last) - f + 1;
    // Closes are taken relative to the first one to keep the sums small, and positions relative to
    // the middle u, which lets mean and slope be computed separately.
    const double y0 = m.bars[f].close, u = double(n - 1) / 2.0;
    double sum = 0.0, sum_xy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = m.bars[f + i].close - y0;
        sum += y;
        sum_xy += (double(i) - u) * y;
    }
    // The divisor is the sum of squared distances from the middle: for 5 bars, 4 + 1 + 0 + 1 + 4 =
    // 10, and 5 * 24 / 12 is also 10.
    const double nn = double(n), mean = sum / nn, slope = sum_xy / (nn * (nn * nn - 1.0) / 12.0);
    double squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = m.bars[f + i].close - y0 - (slope * (double(i) - u) + mean);
        squares += r * r;
    }
    const double w = 2.0 * std::sqrt(squares / (nn - 1.0));
    if (!std::isfinite(w)) return std::nullopt;
    // Evaluates the fit at any bar index, so the lines end at the anchors themselves even when
    // these lie between bars or beyond the data.
    auto value = [&](double j) { return y0 + mean + slope * ((j - first) - u); };
    const float xa = m.view.index_to_x(c), xb = m.view.index_to_x(dd);
    auto seg = [&](double off) {
        return Segment{{xa, m.scale.price_to_y(value(c) + off)}, {xb, m.scale.price_to_y(value(dd) + off)}};
    };
    return RegressionLines{seg(0.0), seg(w), seg(-w)};
}

std::optional<Wedge> fib_wedge_geometry(std::span<const Vec2> pts) {
    if (pts.size() < 3) return std::nullopt;
    const Vec2 c = pts[0], d = pts[1] - c, f = pts[2] - c;
    const float ld = std::hypot(d.x, d.y), lf = std::hypot(f.x, f.y);
    if (!(ld > kEpsilon) || !(lf > kEpsilon) || !std::isfinite(ld) || !std::isfinite(lf)) return std::nullopt;
    const Vec2 u = d * (1.0f / ld), v = f * (1.0f / lf);
    // The signed angle from the first ray to the second, taken the shorter way round. Rays in the
    // same direction enclose no area and give no wedge.
    const float sweep = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
    if (!(std::fabs(sweep) > kEpsilon)) return std::nullopt;
    // The second ray is lengthened to at least the first one's length so that it reaches the arc:
    // 100 and 60 pixels give 100, while 100 and 150 keep 150.
    return Wedge{c, pts[1], c + v * std::max(ld, lf), std::atan2(u.y, u.x), sweep, ld};
}

void wedge_arc_points(const Wedge& w, float r, std::vector<Vec2>& out) {
    out.clear();
    for (int k = 0; k <= 32; ++k) {
        const double a = k == 32 ? w.start + w.sweep : w.start + (k * 0.03125) * w.sweep;
        out.push_back({float(std::fma(double(r), std::cos(a), double(w.centre.x))),
                       float(std::fma(double(r), std::sin(a), double(w.centre.y)))});
    }
}

void time_lines_geometry(const Drawing& d, const PaneMapping& m, std::vector<TimeLine>& out) {
    out.clear();
    if (m.bars.empty()) return;
    const Rect pane = m.rect;
    // Keeps only lines inside the pane; a NaN position fails the comparison and is dropped as
    // well.
    auto add = [&](double ratio, float x) {
        if (x >= pane.min.x && x <= pane.max.x) out.push_back({ratio, x});
    };
    static constexpr double kZones[] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89};
    static constexpr double kTrend[] = {0, 0.382, 0.5, 0.618, 1, 1.382, 1.618, 2, 2.382, 2.618, 3, 3.618, 4.236};
    const std::size_t n = d.pts.size();
    if ((d.tool == DrawTool::FibTimeZones && n >= 2) || (d.tool == DrawTool::TrendBasedFibTime && n >= 3)) {
        const bool zones = d.tool == DrawTool::FibTimeZones;
        // Zones count from the first anchor, the trend tool from the third, both in units of the
        // distance between the first two. Base 10 and unit 5 put ratio 3 on bar 25; a negative
        // unit runs left.
        const double base = m.time_to_bar_index(d.pts[zones ? 0 : 2].t);
        const double unit = m.time_to_bar_index(d.pts[1].t) - m.time_to_bar_index(d.pts[0].t);
        const std::span<const double> table = zones ? std::span<const double>(kZones) : std::span<const double>(kTrend);
        for (const double r : table)
            if (unit != 0.0 || r == 0.0) add(r, m.view.index_to_x(base + r * unit));
        return;
    }
    if ((d.tool != DrawTool::CyclicLines && d.tool != DrawTool::TimeCycles) || n < 2) return;
    const double ia = m.time_to_bar_index(std::min(d.pts[0].t, d.pts[1].t));
    const double ib = m.time_to_bar_index(std::max(d.pts[0].t, d.pts[1].t));
    const double x0 = m.view.index_to_x(ia), period = (ib - ia) * double(m.view.bar_spacing);
    // Handles both anchors on one bar before the divisions by period: a single line remains.
    if (period == 0.0) {
        add(0.0, float(x0));
        return;
    }
    // Lines closer than 2 pixels are thinned to whole multiples of the period, so those left keep
    // their places. A period of 0.5 gives a step of 2, and 0.3 gives 2.1.
    const double step = period * std::max(std::ceil(2.0 / period), 1.0);
    // Starts at the first line inside the pane instead of walking there from the anchor. The floor
    // of 0 leaves out lines before the earlier anchor.
    const double lo = std::max(std::ceil((pane.min.x - x0) / step), 0.0), hi = std::floor((pane.max.x - x0) / step);
    for (double k = lo; k <= hi; ++k) add(0.0, float(x0 + k * step));
}

namespace {

// Snaps the anchor to the nearest bar and holds it within the data, so an anchor before the first
// bar starts at bar 0. The handle and the line both use it and therefore agree on the start.
std::optional<std::size_t> vwap_start_bar(const Drawing& d, const PaneMapping& m) {
    if (m.bars.empty() || d.pts.empty()) return std::nullopt;
    const double last = double(m.bars.size() - 1);
    return std::size_t(std::clamp(std::round(m.time_to_bar_index(d.pts[0].t)), 0.0, last));
}

double typical_price(const Bar& b) { return series::hlc3_of(b.high, b.low, b.close); }

}  // namespace

// A volume-weighted average over one bar is that bar's own typical price, so the line's first
// point needs no sums.
std::optional<Vec2> anchored_vwap_start(const Drawing& d, const PaneMapping& m) {
    const auto start = vwap_start_bar(d, m);
    if (!start) return std::nullopt;
    return Vec2{m.view.index_to_x(double(*start)), m.scale.price_to_y(typical_price(m.bars[*start]))};
}

std::optional<VwapEnds> anchored_vwap_geometry(const Drawing& d, const PaneMapping& m, std::vector<Vec2>& out) {
    out.clear();
    const auto start = vwap_start_bar(d, m);
    if (!start) return std::nullopt;
    const PriceToY py(m.scale);
    double volume = 0.0, weighted = 0.0, vwap = 0.0;
    for (std::size_t i = *start; i < m.bars.size(); ++i) {
        const Bar& b = m.bars[i];
        const double tp = typical_price(b);
        volume += b.volume;
        weighted += b.volume * tp;
        // Until volume appears the bar's typical price stands in, avoiding a division by zero.
        // Volumes 10 at 100 and 30 at 104 give 4120 / 40 = 103.
        vwap = volume > 0.0 ? weighted / volume : tp;
        // Only the visible stretch becomes points: a line anchored long ago
        // must not cost a point per bar every frame.
        const float x = m.view.index_to_x(double(i));
        // Skips only the point, after the sums are updated, because bars left of the pane still
        // count. The loop also goes on past the right edge, as the final value is needed for the
        // last end. One bar of margin keeps the segments that cross the pane's edges.
        if (x < m.rect.min.x - m.view.bar_spacing || x > m.rect.max.x + m.view.bar_spacing) continue;
        out.push_back({x, py(vwap)});
    }
    // The dereference relies on anchored_vwap_start failing only when vwap_start_bar does, which
    // was ruled out above.
    return VwapEnds{*anchored_vwap_start(d, m), {m.view.index_to_x(double(m.bars.size() - 1)), py(vwap)}};
}

}  // namespace orv::app
