/*
 * Turns two drawing tools into runs of candles and paints each run as a single mesh. A geometry
 * function first fills a CandleRun with anchor, spacing, count, width and the slice of candles
 * near the pane, or gives nothing when the drawing cannot form a run. The painter then walks that
 * slice and asks run_candle for one candle at a time, so no candle list is stored. Prices stay
 * offsets from the first anchor's price until candle_geometry adds the base and maps them to the
 * screen.
 */
#include "app/chart/draw/candles.hpp"

#include "app/chart/view/primitives.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr double kWobble[8] = {0.12, -0.55, 0.3, 0.56, -0.42, 0.16, -0.26, 0.47};

// Needs first_index, step, count and half_width set first, and a step other than zero. The pane is
// widened by half a candle so that bodies cut by its edge still count, and min/max cover a run
// that goes leftwards. With a = -2.3, b = 5.7 and count 4 the slice is 0 to 4, end excluded.
void visible_range(CandleRun& run, const PaneMapping& m) {
    const double a = (m.view.x_to_index(m.rect.min.x - run.half_width) - run.first_index) / run.step;
    const double b = (m.view.x_to_index(m.rect.max.x + run.half_width) - run.first_index) / run.step;
    const double lo = std::max(std::ceil(std::min(a, b)), 0.0);
    const double hi = std::max(std::floor(std::max(a, b)) + 1.0, lo);
    // Clamped to count while still a double, because converting a double too large for size_t is
    // undefined.
    run.first = std::size_t(std::min(lo, double(run.count)));
    run.end = std::size_t(std::min(hi, double(run.count)));
}

}  // namespace

// Smaller y is higher on the screen. The body is at least one pixel tall, so an open equal to the
// close still shows, and it counts as rising.
CandleGeometry candle_geometry(float x, double base, const PatternBar& o, const ScaleWindow& scale, float half_width) {
    const float yo = scale.price_to_y(base + o.open), yc = scale.price_to_y(base + o.close);
    const float top = std::min(yo, yc);
    return {x,
            scale.price_to_y(base + o.high),
            scale.price_to_y(base + o.low),
            top,
            std::max(std::max(yo, yc), top + 1.0f),
            half_width,
            o.open <= o.close};
}

// Bar k's close uses the same formula as bar k + 1's open, so neighbours join without gaps; the
// first open is exactly 0 and the last close exactly dp. For k = 1, n = 4, dp = 8, a = 1: open 2 -
// 0.55 = 1.45, close 4 + 0.3 = 4.3, high 4.825, low 0.99.
PatternBar ghost_candle(std::size_t k, std::size_t n, double dp, double a) {
    const double nn = double(n);
    const double open = double(k) / nn * dp + (k == 0 ? 0.0 : a * kWobble[k % 8]);
    const double close = double(k + 1) / nn * dp + (k + 1 == n ? 0.0 : a * kWobble[(k + 1) % 8]);
    const double high = std::max(open, close) + a * (std::fabs(kWobble[k % 8]) * 0.5 + 0.25);
    const double low = std::min(open, close) - a * (std::fabs(kWobble[(k + 3) % 8]) * 0.5 + 0.25);
    return {open, high, low, close};
}

std::optional<CandleRun> bars_pattern_geometry(const Drawing& d, const PaneMapping& m) {
    if (d.pts.empty() || pattern_bars(d).empty()) return std::nullopt;
    CandleRun run;
    run.first_index = m.time_to_bar_index(d.pts[0].t);
    run.base = d.pts[0].p;
    run.count = pattern_bars(d).size();
    run.half_width = std::max(0.32f * m.view.bar_spacing, 0.5f);
    visible_range(run, m);
    return run;
}

std::optional<CandleRun> ghost_feed_geometry(const Drawing& d, const PaneMapping& m) {
    if (d.pts.size() < 2) return std::nullopt;
    const double dp = d.pts[1].p - d.pts[0].p;
    const double i0 = m.time_to_bar_index(d.pts[0].t), di = m.time_to_bar_index(d.pts[1].t) - i0;
    // A zero distance would make step 0, by which visible_range divides.
    if (!std::isfinite(dp) || !std::isfinite(di) || di == 0.0) return std::nullopt;
    const double r = std::max(std::round(std::fabs(di)), 1.0);
    CandleRun run;
    run.ghost = true;
    run.first_index = i0;
    // The step is stretched so the last candle lands on the second anchor: di = -10.4 gives r =
    // 10, step -1.04 and 11 candles.
    run.step = di / r;
    run.base = d.pts[0].p;
    run.dp = dp;
    run.count = std::size_t(r) + 1;
    const double by_price = 0.001 * std::fabs(d.pts[0].p);
    run.amplitude = std::max(std::isnan(by_price) ? std::fabs(dp) / double(run.count)
                                                  : std::max(std::fabs(dp) / double(run.count), by_price),
                             1e-9);
    run.half_width = std::max(float(std::min(std::fabs(run.step), 1.0)) * m.view.bar_spacing * 0.32f, 0.5f);
    visible_range(run, m);
    return run;
}

CandleGeometry run_candle(const CandleRun& run, const Drawing& d, const PaneMapping& m, std::size_t k) {
    const float x = m.view.index_to_x(double(k) * run.step + run.first_index);
    const PatternBar o = run.ghost ? ghost_candle(k, run.count, run.dp, run.amplitude) : pattern_bars(d)[k];
    return candle_geometry(x, run.base, o, m.scale, run.half_width);
}

void paint_candle_run(Painter& painter, const CandleRun& run, const Drawing& d, const PaneMapping& m,
                      DrawStroke stroke) {
    const Rgba faded = fade_colour(stroke.colour, 0.45f);
    const bool visible = stroke.colour != Rgba{0, 0, 0, 0};
    Mesh mesh;
    for (std::size_t k = run.first; k < run.end; ++k) {
        const CandleGeometry c = run_candle(run, d, m, k);
        const float wick = std::min(stroke.width * 0.5f, c.half_width);
        if (wick > 0.0f && visible) {
            // The wick is drawn in two parts around the body, so it does not show through the
            // faded body of a rising candle.
            if (c.high < c.body_top) mesh_fill_rect(mesh, c.x - wick, c.high, c.x + wick, c.body_top, stroke.colour);
            if (c.body_bottom < c.low)
                mesh_fill_rect(mesh, c.x - wick, c.body_bottom, c.x + wick, c.low, stroke.colour);
        }
        mesh_fill_rect(mesh, c.x - c.half_width, c.body_top, c.x + c.half_width, c.body_bottom,
                       c.rising ? faded : stroke.colour);
    }
    if (!mesh.empty()) painter.mesh(mesh);
}

std::span<const Bar> bars_pattern_source(const Drawing& d, std::span<const Bar> bars) {
    if (d.pts.size() < 2 || bars.empty()) return {};
    const std::int64_t a = std::min(d.pts[0].t, d.pts[1].t), b = std::max(d.pts[0].t, d.pts[1].t);
    // The bars must be sorted by time. Both end times are included: bars at 10, 20, 30, 40 with
    // anchors at 30 and 20 give 20 and 30. The result is a view into the caller's bars.
    auto from = std::lower_bound(bars.begin(), bars.end(), a, [](const Bar& x, std::int64_t t) { return x.time < t; });
    auto to = std::upper_bound(bars.begin(), bars.end(), b, [](std::int64_t t, const Bar& x) { return t < x.time; });
    if (from >= to) return {};
    return bars.subspan(std::size_t(from - bars.begin()), std::size_t(to - from));
}

}  // namespace orv::app
