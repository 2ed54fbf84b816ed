/*
 * Turns lines and paths in a line style into painter calls, and places labels against a point.
 * Solid strokes go to the painter whole; styled ones are first cut to the clip rectangle by
 * clip_axis, one axis after the other, so that a line running far off screen costs no shapes out
 * there. stroke_dashed takes no clip and limits its number of dashes instead. The text functions
 * measure first and then share aligned_corner for the position.
 */
#include "app/chart/draw/strokes.hpp"

#include "app/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv::app {

namespace {

// Liang–Barsky on one axis: narrows [t0, t1]; false when the segment misses.
bool clip_axis(double p, double d, double lo, double hi, double& t0, double& t1) {
    // Without movement along this axis the start alone decides. With movement the function returns
    // true even on a miss, which then shows as t0 > t1, so callers must test that too. For p = 0,
    // d = 10 and a range of 2 to 5, t is narrowed to 0.2..0.5.
    if (d == 0.0) return p >= lo && p <= hi;
    double a = (lo - p) / d, b = (hi - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return true;
}

}  // namespace

// Cuts a-b to the clip, then steps back from the cut to the last place where the pattern begins,
// counted from `a`, and lays the dashes or dots from there.
void stroke_styled_polyline(Painter& painter, Rect clip, Vec2 a, Vec2 b, DrawStroke stroke, series::LineStyle style) {
    if (style == series::LineStyle::Solid) {
        painter.line(a, b, stroke.colour, stroke.width);
        return;
    }
    const bool dashed = style == series::LineStyle::Dashed;
    const double step = dashed ? 12.0 : 4.0;
    const double grow = stroke.width;
    double t0 = 0.0, t1 = 1.0;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    if (!clip_axis(a.x, dx, clip.min.x - grow, clip.max.x + grow, t0, t1)) return;
    if (!clip_axis(a.y, dy, clip.min.y - grow, clip.max.y + grow, t0, t1)) return;
    // Negated so that a NaN, for which <= is false, also ends here.
    if (!(t0 <= t1)) return;
    const Vec2 s{float(std::fma(t0, dx, double(a.x))), float(std::fma(t0, dy, double(a.y)))};
    const Vec2 e{float(std::fma(t1, dx, double(a.x))), float(std::fma(t1, dy, double(a.y)))};
    // A visible part that begins 30 from `a`, with a step of 12, has phase 6: `start` lies 24 from
    // `a` and the first dash covers 24 to 31. Starting at the cut itself would make the dashes
    // crawl as the chart is panned.
    double phase = std::fmod(std::hypot(double(s.x) - a.x, double(s.y) - a.y), step);
    if (phase < 0.0) phase += step;
    const float ex = e.x - s.x, ey = e.y - s.y;
    const float el = std::hypot(ex, ey);
    // A visible part of no length gets the direction (0, 0) instead of a division by zero; `total`
    // is then 0 and nothing is painted.
    const Vec2 u = el > 0.0f ? Vec2{ex / el, ey / el} : Vec2{ex, ey};
    const Vec2 start{s.x - u.x * float(phase), s.y - u.y * float(phase)};
    const float total = std::hypot(e.x - start.x, e.y - start.y);
    if (!(total > 0.0f)) return;
    const Vec2 w{(e.x - start.x) / total, (e.y - start.y) / total};
    if (dashed) {
        for (float d = 0.0f; d < total; d += 12.0f) {
            const float end = std::min(d + 7.0f, total);
            painter.line({start.x + w.x * d, start.y + w.y * d}, {start.x + w.x * end, start.y + w.y * end},
                         stroke.colour, stroke.width);
        }
    } else {
        const float r = 0.6f * stroke.width;
        for (float d = 0.0f; d < total; d += 4.0f)
            painter.circle_filled({start.x + w.x * d, start.y + w.y * d}, r, stroke.colour);
    }
}

namespace {

// Dashes of 7 on and 5 off, or dots every 4, continuing along the run.
void paint_dashed_run(Painter& painter, std::span<const Vec2> run, DrawStroke stroke, bool dotted) {
    // Also takes the empty run that stroke_clipped_path hands over after a miss.
    if (run.size() < 2) return;
    const float step = dotted ? 4.0f : 12.0f;
    float along = 0.0f;  // distance from the run's start to the segment's start
    for (std::size_t i = 1; i < run.size(); ++i) {
        const Vec2 a = run[i - 1], b = run[i];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        if (!(len > 0.0f)) continue;
        const Vec2 u{(b.x - a.x) / len, (b.y - a.y) / len};
        // The first pattern start at or after this segment's start.
        float d = std::ceil(along / step) * step - along;
        if (!dotted) {
            // A dash begun on the previous segment goes on here.
            const float into = along - std::floor(along / step) * step;
            // With along = 15 a dash is 3 in, so 4 more are painted here and the next starts at d
            // = 9. With along = 20 the segment starts in a gap and the next dash is at d = 4.
            if (into > 0.0f && into < 7.0f) {
                const float e = std::min(7.0f - into, len);
                painter.line(a, {a.x + u.x * e, a.y + u.y * e}, stroke.colour, stroke.width);
            }
        }
        for (; d < len; d += step) {
            const Vec2 s{a.x + u.x * d, a.y + u.y * d};
            if (dotted) {
                painter.circle_filled(s, 0.6f * stroke.width, stroke.colour);
            } else {
                const float e = std::min(d + 7.0f, len);
                painter.line(s, {a.x + u.x * e, a.y + u.y * e}, stroke.colour, stroke.width);
            }
        }
        along += len;
    }
}

}  // namespace

// Gathers clipped segments in `run` for as long as they join up, and paints the run when a segment
// misses the clip or the chain breaks.
void stroke_clipped_path(Painter& painter, Rect clip, std::span<const Vec2> path, DrawStroke stroke,
                         series::LineStyle style) {
    if (path.size() < 2) return;
    if (style == series::LineStyle::Solid) {
        if (stroke.width > 0.0f && stroke.colour != Rgba{0, 0, 0, 0})
            painter.polyline(path, stroke.colour, stroke.width, false);
        return;
    }
    const bool dotted = style != series::LineStyle::Dashed;
    const double grow = stroke.width;
    std::vector<Vec2> run;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const Vec2 p = path[i - 1], q = path[i];
        double t0 = 0.0, t1 = 1.0;
        const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
        const bool kept = clip_axis(p.x, dx, clip.min.x - grow, clip.max.x + grow, t0, t1) &&
                          clip_axis(p.y, dy, clip.min.y - grow, clip.max.y + grow, t0, t1) && t0 <= t1;
        if (!kept) {
            paint_dashed_run(painter, run, stroke, dotted);
            run.clear();
            continue;
        }
        const Vec2 a{float(p.x + t0 * dx), float(p.y + t0 * dy)}, b{float(p.x + t1 * dx), float(p.y + t1 * dy)};
        // A segment cut at its far end leaves the run's last point short of where the next one
        // starts. Joining the two would dash straight across the hidden part.
        if (run.empty() || !(run.back() == a)) {
            paint_dashed_run(painter, run, stroke, dotted);
            run.clear();
            run.push_back(a);
        }
        run.push_back(b);
    }
    // The loop paints a run when it breaks, so the last one is still waiting here.
    paint_dashed_run(painter, run, stroke, dotted);
}

// Dashes keep the length `on`; when the cap applies, the gaps stretch. With 6 on, 4 off and a path
// of 81920, the period becomes 20 and the gaps 14. Since total is above 0, the period is too, even
// for on = off = 0, so the inner loop moves forward.
void stroke_dashed(Painter& painter, std::span<const Vec2> path, float on, float off, DrawStroke stroke) {
    float total = 0.0f;
    for (std::size_t i = 1; i < path.size(); ++i)
        total += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    if (!(total > 0.0f) || !std::isfinite(total)) return;
    // Long guides off screen would cost one shape per dash: cap their count.
    const float period = std::max(on + off, total / 4096.0f);
    float phase = 0.0f;  // how far into the period each segment starts
    for (std::size_t i = 1; i < path.size(); ++i) {
        const Vec2 a = path[i - 1], b = path[i];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        if (!(len > 0.0f)) continue;
        const Vec2 u{(b.x - a.x) / len, (b.y - a.y) / len};
        // Starting at -phase lets a dash begun before the corner finish after it. With 6 on, 4 off
        // and phase 8, the first dash would end at -2 and is dropped, and the next starts at 2.
        for (float d = -phase; d < len; d += period) {
            const float s = std::max(d, 0.0f), e = std::min(d + on, len);
            if (e > s)
                painter.line({a.x + u.x * s, a.y + u.y * s}, {a.x + u.x * e, a.y + u.y * e}, stroke.colour,
                             stroke.width);
        }
        phase = std::fmod(phase + len, period);
    }
}

Vec2 aligned_corner(Vec2 at, Vec2 size, std::uint16_t align) {
    // 513 is 2 * 256 + 1, so h = 1 and v = 2: a 40 x 20 box at (100, 50) gets its corner at (80,
    // 30).
    const unsigned h = align & 0xFF, v = align >> 8;
    const float x = h == 0 ? at.x : h == 1 ? at.x - size.x * 0.5f : at.x - size.x;
    const float y = v == 0 ? at.y : v == 2 ? at.y - size.y : at.y - size.y * 0.5f;
    return {x, y};
}

void paint_aligned_text(Painter& painter, Vec2 at, std::uint16_t align, FontSpec font, Rgba colour,
                        std::string_view text) {
    if (text.empty()) return;
    painter.text(aligned_corner(at, painter.text_size(font, text), align), font, colour, text);
}

Rect paint_anchored_label(Painter& painter, Vec2 at, std::uint16_t align, std::string_view text, Rgba text_colour,
                          Rgba background) {
    const Vec2 ts = painter.text_size(kDrawPillFont, text);
    const Vec2 size{ts.x + 12.0f, ts.y + 6.0f};
    const Vec2 corner = aligned_corner(at, size, align);
    const Rect box{corner, {corner.x + size.x, corner.y + size.y}};
    painter.rect_filled(box, background, 4.0f);
    // The text starts half the padding in from the corner. An empty text still gets its pill, and
    // the box is returned either way.
    if (!text.empty()) painter.text({corner.x + 6.0f, corner.y + 3.0f}, kDrawPillFont, text_colour, text);
    return box;
}

Rgba fade_colour(Rgba c, float k) {
    // Adding 0.5 before the floor rounds to the nearest byte: 255 at k = 0.5 gives 128. Alpha is
    // scaled with the colours, as premultiplied values need.
    auto ch = [k](std::uint8_t x) { return std::uint8_t(std::clamp(std::floor(float(x) * k + 0.5f), 0.0f, 255.0f)); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

std::string level_value_text(double v) { return fmt::format("{}", v); }

std::string drawing_price_text(double price, std::uint64_t decimals) { return format_decimals(price, decimals); }

}  // namespace orv::app
