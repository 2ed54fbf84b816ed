/*
 * Turns gestures and range requests into two numbers on the chart: bar_spacing, the points per
 * bar, and right_bar, the fractional bar index at the plot's right edge; the left edge lies plot
 * width / bar_spacing bars lower. The gesture functions do not hold right_bar to the bars, so
 * clamp_view has to run after them. A date range is stored by ask_date_range and waits until
 * fit_date_range finds bars and a plot.
 */
#include "app/chart/ui/navigation.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/ui/price_scale.hpp"
#include "series/civil_date.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::app {

float clamp_spacing(float spacing) { return std::clamp(spacing, kMinBarSpacing, kMaxBarSpacing); }

void pan_view(Chart& chart, float dx) { chart.right_bar -= double(dx) / double(chart.bar_spacing); }

// Both ends are shifted on screen and turned back into prices, so the drag follows the pointer
// even where y is not linear in price. Both conversions use the copy w, whose ends stay put while
// scale is overwritten.
void pan_range(PaneScale& scale, const ScaleWindow& window, float dy) {
    ScaleWindow w = window;
    w.lo = scale.lo;
    w.hi = scale.hi;
    const float ylo = w.price_to_y(scale.lo) + dy, yhi = w.price_to_y(scale.hi) + dy;
    const double lo = w.y_to_price(ylo), hi = w.y_to_price(yhi);
    scale.lo = lo;
    scale.hi = hi;
    scale.autoscale = false;
}

void zoom_at(Chart& chart, float plot_right, float pointer_x, float z) {
    const float old = chart.bar_spacing;
    const double anchor = chart.right_bar - double(plot_right - pointer_x) / double(old);
    // The ratio below uses the clamped spacing, so at a limit the view stays still. With right_bar
    // 100, spacing 8 and the pointer 80 points from the right edge the anchor is bar 90; z = 2
    // gives spacing 16 and right_bar 95, again 80 points away.
    const float spacing = clamp_spacing(old * z);
    chart.right_bar = anchor + (chart.right_bar - anchor) * double(old) / double(spacing);
    chart.bar_spacing = spacing;
}

void wheel_view(Chart& chart, float plot_right, float pointer_x, float scroll_x, float scroll_y, float pinch) {
    float z = pinch;
    if (scroll_y != 0.0f) z *= std::exp(scroll_y * 0.003f);
    if (z != 1.0f) zoom_at(chart, plot_right, pointer_x, z);
    if (scroll_x != 0.0f) chart.right_bar -= double(scroll_x) / double(chart.bar_spacing);
}

void time_axis_zoom(Chart& chart, float dx) {
    // right_bar is left alone, so the right edge stays in place while the bars widen or narrow.
    chart.bar_spacing = clamp_spacing(chart.bar_spacing * std::exp(dx * 0.006f));
}

void zoom_to_box(Chart& chart, float plot_right, float plot_width, float x0, float x1) {
    const float left = std::min(x0, x1), right = std::max(x0, x1);
    // Read before bar_spacing changes, since the box was drawn at the old spacing. A box 160
    // points wide at spacing 8 holds 20 bars; an 800-point plot then gives them spacing 40.
    const double right_bar = chart.right_bar - double(plot_right - right) / double(chart.bar_spacing);
    const double count = double(right - left) / double(chart.bar_spacing);
    if (count < 2.0) return;
    chart.bar_spacing = clamp_spacing(float(double(plot_width) / count));
    chart.right_bar = right_bar;
}

void step_view(Chart& chart, double bars) { chart.right_bar += bars; }

void reset_view(Chart& chart) {
    chart.right_bar = double(chart.bars.size()) - 1.0 + kRightMarginBars;
    chart.bar_spacing = 8.0f;
    // A range still waiting for its bars would otherwise override this reset in a later frame.
    chart.pending_range_days.reset();
    all_scales_automatic(chart);
}

void ask_date_range(Chart& chart, std::int64_t days) { chart.pending_range_days = days; }

bool fit_date_range(Chart& chart, float plot_width, std::int64_t now_ms) {
    // The request stays pending through these early returns and is tried again on the next call.
    if (!chart.pending_range_days || chart.bars.empty() || chart.status.kind == ChartStatus::Kind::Loading)
        return false;
    if (!(plot_width > 0.0f)) return false;  // no plot to fit the range to yet
    const std::int64_t days = *chart.pending_range_days;
    std::int64_t start;
    if (days < 0) {
        start = chart.bars.front().time;
    } else if (days == 0) {
        const std::int64_t today = series::floor_days(now_ms);
        const series::CivilDate d = series::civil_from_days(today);
        start = series::days_from_civil(d.year, 1, 1) * 86'400'000;
    } else {
        // Counted back from the newest bar, not from now_ms, so a chart whose data ended long ago
        // still shows bars.
        start = chart.bars.back().time - days * 86'400'000;
    }
    const auto it = std::lower_bound(chart.bars.begin(), chart.bars.end(), start,
                                     [](const Bar& b, std::int64_t t) { return b.time < t; });
    const double n = std::max<double>(double(chart.bars.end() - it), 10.0);
    chart.bar_spacing = clamp_spacing(float(double(plot_width) / (n + kRightMarginBars)));
    chart.right_bar = double(chart.bars.size() - 1) + kRightMarginBars;
    chart.pending_range_days.reset();
    for (Pane& p : chart.panes) p.scale.autoscale = true;
    return true;
}

void show_time_span(Chart& chart, float plot_width, std::int64_t from_ms, std::int64_t to_ms) {
    if (chart.bars.empty() || !(plot_width > 0.0f)) return;
    if (to_ms < from_ms) std::swap(from_ms, to_ms);
    const auto by_time = [](const Bar& b, std::int64_t t) { return b.time < t; };
    const auto first = std::lower_bound(chart.bars.begin(), chart.bars.end(), from_ms, by_time);
    const auto after = std::upper_bound(chart.bars.begin(), chart.bars.end(), to_ms,
                                        [](std::int64_t t, const Bar& b) { return t < b.time; });
    const double n = double(chart.bars.size());
    // A span after the newest bar falls back to that bar; one lying between two bars would put i1
    // below i0, so i1 is raised to i0.
    const double i0 = std::min(double(first - chart.bars.begin()), n - 1.0);
    const double i1 = std::max(i0, double(after - chart.bars.begin()) - 1.0);
    // Ten bars of room around the span; zoomed out only when it would not fit.
    const double wanted = i1 - i0 + 1.0 + 10.0;
    if (double(plot_width) / double(chart.bar_spacing) < wanted)
        chart.bar_spacing = clamp_spacing(float(double(plot_width) / wanted));
    chart.right_bar = (i0 + i1) * 0.5 + 0.5 * double(plot_width) / double(chart.bar_spacing);
    clamp_view(chart, plot_width);
}

void clamp_view(Chart& chart, float plot_width) {
    // A minimised or squeezed-out pane shows nothing: there is no view to keep
    // on the bars, and clamping to it would lose the user's view for good.
    if (!(plot_width > 0.0f)) return;
    const double n = double(chart.bars.size());
    const double lowest = std::min(std::max(n - 1.0, 0.0), 5.0);
    // Taking the maximum with lowest keeps the limits ordered, as std::clamp requires, even with
    // no bars. 101 bars at spacing 8 on 800 points allow right_bar from 5 to 180.
    const double highest = std::max(lowest, n - 1.0 + 0.8 * double(plot_width) / double(chart.bar_spacing));
    chart.right_bar = std::clamp(chart.right_bar, lowest, highest);
}

bool take_older_history_request(Chart& chart, float plot_width) {
    if (chart.no_older_history || chart.older_history_requested || chart.bars.empty()) return false;
    if (chart.replay && !chart.replay->full_bars.empty() && !chart.replay->picking_start) return false;
    // The left edge must come within the first 50 bars; the flag set below then holds back further
    // requests until it is cleared.
    if (std::floor(chart.right_bar - double(plot_width) / double(chart.bar_spacing)) >= 50.0) return false;
    chart.older_history_requested = true;
    return true;
}

}  // namespace orv::app
