/*
 * Turns a strategy's equity values and its bars into equity, buy-and-hold and drawdown series, and
 * paints them as a chart with a legend and a pointer read-out. equity_series must fill the
 * EquitySeries before paint_equity_chart reads it, and the bars given to the painter must match
 * those it was built from, as both are read by the same index. Long series are thinned by
 * equity_drawn_indices before drawing, while the pointer reads the full ones. The `shown` and
 * `points` buffers and the mesh are scratch space refilled several times in one paint, so the
 * order of the drawing steps matters.
 */
#include "app/strategy/equity_chart.hpp"

#include "app/chart/mod/time_texts.hpp"
#include "app/theme.hpp"
#include "core/markets.hpp"
#include "engine/report_format.hpp"
#include "engine/trade_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {

namespace {

constexpr FontSpec kEquityLabelFont{FontFamily::Proportional, 11.0f};

// The corners must go round the outline in order, as the quad is split into triangles a-b-c and
// a-c-d. Indices are offset by the vertices already present, so many quads can share one mesh.
void equity_quad(Mesh& m, Vec2 a, Vec2 b, Vec2 c, Vec2 d, Rgba colour) {
    const auto base = std::uint32_t(m.vertices.size());
    for (Vec2 p : {a, b, c, d}) m.vertices.push_back({p, colour});
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

// `at` is the left end and the vertical middle of the text, so a label lines up with the grid line
// whose y it is given.
void equity_label(Painter& painter, Vec2 at, Rgba colour, std::string_view text) {
    const Vec2 size = painter.text_size(kEquityLabelFont, text);
    painter.text({at.x, at.y - size.y * 0.5f}, kEquityLabelFont, colour, text);
}

}  // namespace

// Writes rising indices without duplicates. Up to four values per column are all kept, so 800
// columns thin a series only beyond 3,200 values. Callers pass at least one column; with 0 a
// series longer than four values would give nothing.
void equity_drawn_indices(std::span<const double> values, std::size_t columns, std::vector<std::uint32_t>& out) {
    out.clear();
    const std::size_t n = values.size();
    if (n <= 4 * std::max<std::size_t>(columns, 1)) {
        for (std::size_t i = 0; i < n; ++i) out.push_back(std::uint32_t(i));
        return;
    }
    for (std::size_t c = 0; c < columns; ++c) {
        // Integer bounds split the series without gaps or overlaps: 10 values in 2 columns give 0
        // to 4 and 5 to 9.
        const std::size_t a = c * n / columns, b = (c + 1) * n / columns;
        if (a >= b) continue;
        // Both start at the column's first value, which may be NaN; the first real number then
        // replaces it. A column of NaN alone keeps its first index for both.
        std::size_t lo = a, hi = a;
        for (std::size_t i = a; i < b; ++i) {
            if (std::isnan(values[i])) continue;
            if (std::isnan(values[lo]) || values[i] < values[lo]) lo = i;
            if (std::isnan(values[hi]) || values[i] > values[hi]) hi = i;
        }
        // Sorted by position, not by value, so the line runs left to right. Picks that coincide
        // are dropped by the check against the last index: lowest at 5 and highest at 7 in the
        // column 5 to 9 give 5, 7, 9.
        std::size_t picks[4]{a, std::min(lo, hi), std::max(lo, hi), b - 1};
        for (std::size_t k = 0; k < 4; ++k)
            if (out.empty() || out.back() < picks[k]) out.push_back(std::uint32_t(picks[k]));
    }
}

void equity_series(std::span<const double> equity, std::span<const series::Bar> bars, double capital,
                   EquitySeries& out) {
    // Only the length common to both inputs is used. Below two values the series stay empty and
    // the painter draws nothing.
    const std::size_t n = std::min(equity.size(), bars.size());
    out.equity.clear();
    out.buy_hold.clear();
    out.drawdown.clear();
    out.max_drawdown = 0.0;
    if (n < 2) return;
    out.equity.assign(equity.begin(), equity.begin() + std::ptrdiff_t(n));
    out.buy_hold.resize(n);
    out.drawdown.resize(n);
    const double open0 = bars[0].open;
    // Until the first real equity value the peak is NaN, and so is the drawdown; NaN fails the
    // comparison with the maximum and leaves it alone.
    double peak = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < n; ++i) {
        // Capital invested at the first open: 10,000 with an open of 50 is worth 11,000 at a close
        // of 55. An open of 0 or less cannot be divided by, so the line stays at the capital.
        out.buy_hold[i] = open0 > 0 ? capital * bars[i].close / open0 : capital;
        const double e = out.equity[i];
        if (!std::isnan(e) && (std::isnan(peak) || e > peak)) peak = e;
        // The fall from the highest equity so far, kept as a positive amount: equity 100, 120, 90
        // gives 0, 0, 30.
        out.drawdown[i] = peak - e;
        if (out.drawdown[i] > out.max_drawdown) out.max_drawdown = out.drawdown[i];
    }
}

void paint_equity_chart(Painter& painter, const ThemePalette& palette, const EquityChartInput& in, EquitySeries& s,
                        Mesh& mesh) {
    const std::size_t n = s.equity.size();
    if (n < 2) return;
    const float x0 = in.area.min.x, x1 = in.area.max.x, y0 = in.area.min.y, y1 = in.area.max.y;
    // Leaves 86 points at the right for the value labels. The drawdown strip below takes 22% of
    // the height but at most 70 points: 44 of 200, 70 of 400.
    const float plot_right = x1 - 86.0f;
    const float plot_w = plot_right - x0;
    const float dd_top = y1 - std::min(0.22f * (y1 - y0), 70.0f);
    const float curve_bottom = dd_top - 6.0f;
    const float curve_h = curve_bottom - y0;

    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto* v : {&s.equity, &s.buy_hold})
        for (double x : *v)
            if (!std::isnan(x)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    // True only when no real number was found and the bounds are still infinite; the scale then
    // centres on the capital.
    if (!(lo <= hi)) lo = hi = in.capital;
    // Values from 9,000 to 11,000 get a pad of 120, so the scale starts at 8,880 and spans 2,240.
    // The small floor is for a flat curve, where 6% of nothing would leave a span of 0 to divide
    // by.
    const double pad = std::max((hi - lo) * 0.06, 1e-9);
    const double low = lo - pad;
    const double span = hi + pad - low;
    auto y_of = [&](double v) { return float(double(curve_bottom) - (v - low) / span * double(curve_h)); };
    // The first value lands on the left edge and the last on plot_right; the early return for n <
    // 2 keeps the divisor above 0.
    auto x_of = [&](std::size_t i) { return x0 + float(double(i) * double(plot_w) / double(n - 1)); };

    const Rgba faint = palette[kFaintText];
    const Rgba accent = palette[kAccent];
    const Rgba down = palette[kDown];

    for (int k = 0; k < 4; ++k) {
        const double v = low + double(k) * span * 0.25;
        const float y = y_of(v);
        painter.line({x0, y}, {plot_right, y}, fade(palette[kBorder], 0.6f), 1.0f);
        // The bottom grid line gets no label, as it lies just above the drawdown strip.
        if (k > 0) equity_label(painter, {plot_right + 8.0f, y}, faint, engine::format_signed_grouped(v, 0));
    }
    const float y_cap = y_of(in.capital);
    painter.line({x0, y_cap}, {plot_right, y_cap}, fade(faint, 0.5f), 1.0f);

    // A long history is drawn through the values that shape it on screen:
    // per point of width its first, lowest, highest and last value.
    const auto columns = std::size_t(std::max(1.0f, std::ceil(plot_w)));
    std::vector<Vec2>& points = s.points;
    equity_drawn_indices(s.buy_hold, columns, s.shown);
    points.clear();
    for (std::uint32_t i : s.shown) points.push_back({x_of(i), y_of(s.buy_hold[i])});
    // The buy-and-hold points are built now because `shown` is about to be overwritten, but drawn
    // only after the fill so that the line lies on top of it.
    const std::size_t buy_hold_points = points.size();

    equity_drawn_indices(s.equity, columns, s.shown);
    mesh.clear();
    const Rgba up_fill = fade(palette[kUp], 0.12f), down_fill = fade(down, 0.12f);
    for (std::size_t k = 0; k + 1 < s.shown.size(); ++k) {
        const std::uint32_t i = s.shown[k], j = s.shown[k + 1];
        const float xa = x_of(i), xb = x_of(j);
        // Fills between the curve and the capital line. The left value picks the colour for the
        // whole piece, so one going from 10,100 to 9,900 with a capital of 10,000 is filled as a
        // gain.
        equity_quad(mesh, {xa, y_of(s.equity[i])}, {xb, y_of(s.equity[j])}, {xb, y_cap}, {xa, y_cap},
                    s.equity[i] >= in.capital ? up_fill : down_fill);
    }
    if (!mesh.empty()) painter.mesh(mesh);
    painter.polyline(std::span<const Vec2>(points.data(), buy_hold_points), faint, 1.0f, false);
    points.clear();
    for (std::uint32_t i : s.shown) points.push_back({x_of(i), y_of(s.equity[i])});
    painter.polyline(points, accent, 1.6f, false);

    if (s.max_drawdown > 0) {
        mesh.clear();
        // One bar's share of the width, but at least 1 point, so drawdowns stay visible when there
        // are more bars than points.
        const float w = std::max(plot_w / float(n), 1.0f);
        const Rgba bar = fade(down, 0.55f);
        equity_drawn_indices(s.drawdown, columns, s.shown);
        for (std::uint32_t i : s.shown) {
            // Written as a negation so that NaN is skipped together with 0.
            if (!(s.drawdown[i] > 0)) continue;
            const float x = x_of(i);
            // Bars hang from the top of the strip and the deepest reaches its bottom: with a
            // maximum of 400, a drawdown of 100 fills a quarter.
            const float bottom = dd_top + float(s.drawdown[i] / s.max_drawdown) * (y1 - dd_top);
            equity_quad(mesh, {x - w * 0.5f, dd_top}, {x + w * 0.5f, dd_top}, {x + w * 0.5f, bottom},
                        {x - w * 0.5f, bottom}, bar);
        }
        if (!mesh.empty()) painter.mesh(mesh);
        equity_label(painter, {plot_right + 8.0f, y1 - 6.0f}, down,
                     "\xE2\x88\x92" + engine::format_signed_grouped(s.max_drawdown, 0));
    }
    painter.line({x0, dd_top}, {plot_right, dd_top}, palette[kBorder], 1.0f);

    float lx = x0 + 6.0f;
    for (const auto& [caption, colour] :
         {std::pair<std::string_view, Rgba>{"Equity", accent}, {"Buy & hold", faint}, {"Drawdown", down}}) {
        painter.rect_filled({{lx, y0 + 7.5f}, {lx + 10.0f, y0 + 10.5f}}, colour, 1.0f);
        painter.text({lx + 14.0f, y0 + 2.0f}, kEquityLabelFont, palette[kWeakText], caption);
        // The 28 points cover the 14 from the swatch to its caption and a gap of 14 before the
        // next entry.
        lx += painter.text_size(kEquityLabelFont, caption).x + 28.0f;
    }

    if (in.pointer && in.pointer->x >= x0 && in.pointer->x <= plot_right && in.pointer->y >= y0 &&
        in.pointer->y <= y1) {
        // The inverse of x_of, rounded to the nearest bar: 252 points into a 500-point plot of 101
        // bars gives 50.4, so bar 50.
        const double t = std::round(double(in.pointer->x - x0) / double(plot_w) * double(n - 1));
        const auto i = std::size_t(std::clamp(t, 0.0, double(n - 1)));
        const float x = x_of(i);
        painter.line({x, y0}, {x, y1}, fade(faint, 0.6f), 1.0f);
        painter.circle_filled({x, y_of(s.equity[i])}, 3.5f, accent);
        const std::string text = engine::format_trade_time(in.bars[i].time, in.time_zone) + " " +
                                 zone_offset_at(core::find_zone(in.time_zone), in.bars[i].time) + "\nEquity  " +
                                 engine::format_money_with_suffix(s.equity[i], in.suffix) + "\nBuy & hold  " +
                                 engine::format_money_with_suffix(s.buy_hold[i], in.suffix) + "\nDrawdown  " +
                                 engine::format_money_with_suffix(-s.drawdown[i], in.suffix);
        // Each line is well under the 220-point wrap width, so it lays out as four lines.
        float tw = 0.0f, th = 0.0f;
        // Measures the lines first, since the box must be sized and drawn before its text. With no
        // further line break `stop` becomes the text's end, and stop + 1 then ends the loop.
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t stop = std::min(text.find('\n', start), text.size());
            const Vec2 line = painter.text_size(kEquityLabelFont, std::string_view(text).substr(start, stop - start));
            tw = std::max(tw, std::min(line.x, 220.0f));
            th += line.y;
            start = stop + 1;
        }
        const float bw = tw + 16.0f, bh = th + 12.0f;
        // Puts the box left of the pointer line when it would pass the plot's edge: x 620 and
        // width 150 would end at 782, so with an edge of 700 it starts at 458.
        const float left = x + 12.0f + bw > plot_right ? x - 12.0f - bw : x + 12.0f;
        const Rect box{{left, y0 + 24.0f}, {left + bw, y0 + 24.0f + bh}};
        painter.rect_filled(box, palette[kFloating], 6.0f);
        painter.rect_stroke(box, palette[kBorder], 6.0f, 1.0f);
        float ty = box.min.y + 6.0f;
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t stop = std::min(text.find('\n', start), text.size());
            const std::string_view line = std::string_view(text).substr(start, stop - start);
            painter.text({box.min.x + 8.0f, ty}, kEquityLabelFont, palette[kStrongText], line);
            ty += painter.text_size(kEquityLabelFont, line).y;
            start = stop + 1;
        }
    }
}

}  // namespace orv::app
