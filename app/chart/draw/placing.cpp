/*
 * Builds the anchors a drawing starts with and then moves them frame by frame during a drag. Both
 * parts work on the same list of time and price anchors, and the pane mapping turns times into bar
 * indexes and back, so sideways steps count bars rather than milliseconds. A drag without a handle
 * shifts all anchors by the step between two frames. A drag with a handle writes the current point
 * into the list under the tool's own rule.
 */
#include "app/chart/draw/placing.hpp"

#include <cmath>

namespace orv::app {

Drawing initial_drawing_points(std::uint64_t id, DrawTool tool, std::int64_t t, double p, const DrawStyle& style,
                               const PaneMapping& mapping, double price_span) {
    Drawing d;
    d.id = id;
    d.tool = tool;
    d.style = style;
    if (tool == DrawTool::LongPosition || tool == DrawTool::ShortPosition) {
        const double sign = tool == DrawTool::LongPosition ? 1.0 : -1.0;
        const std::int64_t end = mapping.bar_index_to_time(mapping.time_to_bar_index(t) + 20.0);
        // The stop distance is the larger of 0.2 % of the price and 8 % of the visible range, and
        // the target lies twice as far on the other side. For a long at 100 with a range of 10, e
        // is 0.8, which puts the target at 101.6 and the stop at 99.2.
        const double by_price = 0.002 * std::fabs(p), by_span = 0.08 * price_span;
        const double e = (std::isnan(by_price) ? by_span : std::fmax(by_price, by_span)) * sign;
        d.pts = {{t, p}, {end, p + 2.0 * e}, {end, p - e}};
    } else if (drawing_tool_points(tool) == 1) {
        d.pts = {{t, p}};
    } else {
        d.pts = {{t, p}, {t, p}};
    }
    if (tool == DrawTool::Table) d.table = new_chart_table();
    return d;
}

namespace {

// The time of `t` moved by `bars` bar slots; fractional for the tools whose
// anchors sit between bars.
std::int64_t moved_time(const PaneMapping& m, std::int64_t t, double bars, bool fractional) {
    const double i = m.time_to_bar_index(t) + bars;
    return fractional ? m.fractional_index_to_time(i) : m.bar_index_to_time(i);
}

}  // namespace

void drag_drawing(Drawing& d, DragTarget target, ChartPoint previous, ChartPoint current, const PaneMapping& m) {
    const std::size_t n = d.pts.size();
    if (!target.handle) {
        const double step = m.time_to_bar_index(current.t) - m.time_to_bar_index(previous.t);
        const double dp = current.p - previous.p;
        const bool fractional =
            d.tool == DrawTool::Highlighter || d.tool == DrawTool::Curve || d.tool == DrawTool::DoubleCurve;
        for (Anchor& a : d.pts) {
            a.p += dp;
            // Without bars no time can be placed on a bar slot: the anchors
            // keep their times and move in price only.
            if (!m.bars.empty()) a.t = moved_time(m, a.t, step, fractional);
        }
        return;
    }
    const std::size_t h = *target.handle;
    const auto [t, p] = current;
    switch (d.tool) {
        case DrawTool::HorizontalLine:
            if (n > 0) d.pts[0].p = p;
            return;
        case DrawTool::VerticalLine:
            if (n > 0) d.pts[0].t = t;
            return;
        case DrawTool::ParallelChannel:
            if (h == 2 && n >= 3) {
                // The pointer's price is taken as the middle of a line parallel to the first two
                // anchors, and what is stored is that line's price at the first anchor's time.
                // With anchors at 100 and 110 and the pointer at 120 it stores 115: 115 to 125 has
                // 120 halfway.
                d.pts[2] = {d.pts[0].t, p + (d.pts[0].p - d.pts[1].p) / 2.0};
                return;
            }
            break;
        case DrawTool::LongPosition:
        case DrawTool::ShortPosition:
            if (n < 3) break;
            if (h == 0) {
                // Computed before pts[0] is overwritten, because it needs the old entry time: the
                // right edge moves by as many bars as the entry does. The target and stop prices
                // stay where they are.
                const std::int64_t end = m.bar_index_to_time(m.time_to_bar_index(t) - m.time_to_bar_index(d.pts[0].t) +
                                                             m.time_to_bar_index(d.pts[1].t));
                d.pts[0] = {t, p};
                d.pts[1].t = d.pts[2].t = end;
            } else if (h == 1) {
                d.pts[1].p = p;
            } else if (h == 2) {
                d.pts[2].p = p;
            } else {
                d.pts[1].t = d.pts[2].t = t;
            }
            return;
        case DrawTool::FlatTopBottom:
            if (h == 2 && n >= 3) {
                d.pts[2].p = p;
                return;
            }
            break;
        case DrawTool::Signpost:
            if (n < 2) break;
            if (h == 0) d.pts[0] = {t, p};
            else if (h == 1) d.pts[1].p = p;
            // Both anchors share one time whichever handle moved, so dragging the second one
            // changes its price alone.
            d.pts[1].t = d.pts[0].t;
            return;
        default: break;
    }
    // A handle index past the last anchor is ignored.
    if (h < n) d.pts[h] = {t, p};
}

}  // namespace orv::app
