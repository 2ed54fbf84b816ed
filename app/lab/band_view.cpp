/*
 * Paints a value curve with its grid, reference line, optional band and hover read-out into one
 * rectangle. The value range is taken from the finite numbers first, and from it come two linear
 * maps, value to y and x to pixels, which every later shape goes through, so curve, band and hover
 * mark line up. Thinning, the hovered point and the read-out's place are worked out by functions
 * that paint nothing. Shapes are painted back to front, with the read-out over the curve.
 */
#include "app/lab/band_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/report_format.hpp"

namespace orv::app {

namespace {

constexpr FontSpec kBandLabelFont{FontFamily::Proportional, 11.0f};
constexpr FontSpec kBandReadoutFont{FontFamily::Proportional, 11.5f};

}  // namespace

std::vector<std::size_t> band_thin_indices(std::size_t n, float width) {
    std::vector<std::size_t> out;
    if (n == 0) return out;
    // A width of zero, below zero or NaN becomes 0, which makes the stride n, so just the first
    // and last points are kept.
    const std::size_t w = width > 0.0f ? std::size_t(std::floor(width)) : 0;
    // The division rounds down: 1000 points on a width of 100 give stride 5, but 399 points give
    // stride 1 and are all drawn.
    const std::size_t stride = std::max<std::size_t>(1, w == 0 ? n : n / (2 * w));
    for (std::size_t i = 0; i < n; i += stride) out.push_back(i);
    // The stride seldom lands on the last point, and without it the curve would stop short of its
    // end. The test keeps it from being added twice.
    if (out.back() != n - 1) out.push_back(n - 1);
    return out;
}

std::size_t band_hover_index(std::span<const double> xs, std::size_t n, double target) {
    n = std::min(n, xs.size());
    if (n == 0) return 0;
    // Needs ascending xs. With xs 1, 2, 4 a target of 2.5 reads the 4, the next point and not the
    // nearest. A target past the end gives n, which the next line pulls back to n - 1.
    const auto it = std::lower_bound(xs.begin(), xs.begin() + std::ptrdiff_t(n), target);
    return std::min<std::size_t>(std::size_t(it - xs.begin()), n - 1);
}

Rect band_readout_box(Vec2 text_size, float pointer_x, float top, float right) {
    const float w = text_size.x + 14.0f, h = text_size.y + 10.0f;
    float left = pointer_x + 10.0f;
    // Text 60 wide makes a box of 74: at pointer 300 with right 350 it would end at 384, so it
    // starts at 216 instead.
    if (left + w > right) left = pointer_x - 10.0f - w;
    return {{left, top}, {left + w, top + h}};
}

void lab_band_view(Painter& painter, const ThemePalette& palette, Rect rect, const BandSeries& s,
                   const std::function<std::string(double)>& x_label) {
    painter.rect_filled(rect, palette[kRaised], 8.0f);
    painter.rect_stroke(rect, palette[kBorder], 8.0f, 1.0f);
    const std::size_t n = std::min(s.xs.size(), s.values.size());
    if (n <= 1) return;
    // Both edges must cover all n points, since they are indexed up to n - 1 below.
    const bool band = s.lower.size() >= n && s.upper.size() >= n;
    const float left = rect.min.x + 10.0f, right = rect.max.x - 84.0f;
    const float top = rect.min.y + 10.0f, bottom = rect.max.y - 22.0f;
    const float w = right - left, h = bottom - top;
    if (w <= 0.0f || h <= 0.0f) return;
    // Starting at the reference keeps its dashed line inside the plot when all values lie on one
    // side of it.
    double lo = s.reference, hi = s.reference;
    auto widen = [&](std::span<const double> v) {
        for (std::size_t i = 0; i < n && i < v.size(); ++i)
            if (std::isfinite(v[i])) {
                lo = std::min(lo, v[i]);
                hi = std::max(hi, v[i]);
            }
    };
    widen(s.values);
    if (band) {
        widen(s.lower);
        widen(s.upper);
    }
    // A flat series gets a range of 1, as y_of divides by the span.
    if (hi <= lo) hi = lo + 1.0;
    // A range of 0 to 100 gets 6 on either side: base -6, span 112, grid lines at -6, 22, 50, 78
    // and 106.
    const double pad = (hi - lo) * 0.06;
    const double base = lo - pad, span = hi - lo + 2.0 * pad;
    const double x0 = s.xs[0], sx = std::max(s.xs[n - 1] - x0, 1e-9);
    auto y_of = [&](double v) { return float(bottom - (v - base) / span * h); };
    auto x_of = [&](double u) { return float(left + (u - x0) / sx * w); };
    const Rgba grid = fade(palette[kBorder], 0.5f);
    for (int k = 0; k <= 4; ++k) {
        const double v = base + k * span / 4.0;
        const float y = y_of(v);
        painter.line({left, y}, {right, y}, grid, 1.0f);
        const std::string t = engine::format_signed_grouped(v, 0);
        const Vec2 ts = painter.text_size(kBandLabelFont, t);
        painter.text({right + 8.0f, y - ts.y * 0.5f}, kBandLabelFont, palette[kFaintText], t);
    }
    const float ry = y_of(s.reference);
    for (float x = left; x < right; x += 8.0f)
        painter.line({x, ry}, {std::min(x + 4.0f, right), ry}, palette[kFaintText], 1.0f);
    const std::vector<std::size_t> drawn = band_thin_indices(n, w);
    if (band) {
        const Rgba fill = fade(palette[kAccent], 0.15f);
        for (std::size_t k = 1; k < drawn.size(); ++k) {
            const std::size_t a = drawn[k - 1], b = drawn[k];
            // A missing edge value leaves a gap in the band here, while the curve below joins the
            // finite points on either side of a gap.
            if (!std::isfinite(s.lower[a]) || !std::isfinite(s.upper[a]) || !std::isfinite(s.lower[b]) ||
                !std::isfinite(s.upper[b]))
                continue;
            const Vec2 quad[4] = {{x_of(s.xs[a]), y_of(s.lower[a])},
                                  {x_of(s.xs[a]), y_of(s.upper[a])},
                                  {x_of(s.xs[b]), y_of(s.upper[b])},
                                  {x_of(s.xs[b]), y_of(s.lower[b])}};
            painter.convex_filled(quad, fill);
        }
    }
    std::vector<Vec2> line;
    line.reserve(drawn.size());
    for (std::size_t i : drawn)
        if (std::isfinite(s.values[i])) line.push_back({x_of(s.xs[i]), y_of(s.values[i])});
    if (line.size() >= 2) painter.polyline(line, s.colour, 1.6f, false);
    if (s.pointer && s.pointer->x >= left && s.pointer->x <= right && s.pointer->y >= top && s.pointer->y <= bottom) {
        // The inverse of x_of. The search then runs over all n points, so the read-out can show
        // one that thinning left out of the curve.
        const double target = x0 + (s.xs[n - 1] - x0) * double(s.pointer->x - left) / double(w);
        const std::size_t i = band_hover_index(s.xs, n, target);
        const float hx = x_of(s.xs[i]);
        painter.line({hx, top}, {hx, bottom}, palette[kFaintText], 1.0f);
        std::vector<std::string> lines;
        lines.push_back(x_label ? x_label(s.xs[i]) : std::string());
        lines.push_back(engine::format_signed_grouped(s.values[i], 2));
        if (band)
            lines.push_back("5\u201395%: " + engine::format_signed_grouped(s.lower[i], 0) + " \u2013 " +
                            engine::format_signed_grouped(s.upper[i], 0));
        Vec2 size{0.0f, 0.0f};
        std::vector<Vec2> sizes;
        for (const auto& l : lines) {
            sizes.push_back(painter.text_size(kBandReadoutFont, l));
            size.x = std::max(size.x, sizes.back().x);
            size.y += sizes.back().y;
        }
        const Rect box = band_readout_box(size, s.pointer->x, top + 6.0f, rect.max.x);
        painter.rect_filled(box, palette[kFloating], 6.0f);
        painter.rect_stroke(box, palette[kBorder], 6.0f, 1.0f);
        // The insets of 5 and 7 are half of the 10 and 14 that band_readout_box adds to the text's
        // size.
        float y = box.min.y + 5.0f;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            painter.text({box.min.x + 7.0f, y}, kBandReadoutFont, palette[kStrongText], lines[k]);
            y += sizes[k].y;
        }
    }
    if (x_label) {
        const std::string a = x_label(s.xs[0]), b = x_label(s.xs[n - 1]);
        const Vec2 as = painter.text_size(kBandLabelFont, a), bs = painter.text_size(kBandLabelFont, b);
        painter.text({left, rect.max.y - 6.0f - as.y}, kBandLabelFont, palette[kFaintText], a);
        painter.text({right - bs.x, rect.max.y - 6.0f - bs.y}, kBandLabelFont, palette[kFaintText], b);
    }
}

}  // namespace orv::app
