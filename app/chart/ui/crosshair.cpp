/*
 * Draws the crosshair with its readouts and records what is under the pointer in ChartUiState.
 * With the pointer outside the plot, paint_crosshair clears the hovered values, points the legend
 * at the newest bar and draws at most the vertical line for state.synced_time. With it inside, the
 * pointer's x is rounded to a bar slot that drives the vertical line, the time label and the
 * state, while its y drives the price labels. Both paths write the hovered values, so none
 * outlives its hover.
 */
#include "app/chart/ui/crosshair.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/axis_values.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/pane_state.hpp"
#include "app/chart/view/primitives.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

std::optional<std::int64_t> crosshair_time(const Chart& chart, double idx) {
    const auto& bars = chart.bars;
    if (bars.empty() || idx < 0.0) return std::nullopt;
    const double last = double(bars.size() - 1);
    if (idx <= last) return bars[std::size_t(idx)].time;
    if (chart.tf.unit == core::TimeUnit::Month) return std::nullopt;
    // Slots past the newest bar step evenly by the interval, with no closed hours or weekends
    // skipped: with last = 99 on one-hour bars, slot 102 reads 3 hours after the newest bar.
    return bars.back().time + saturate_ms((idx - last) * double(chart.tf.length_ms()));
}

void paint_crosshair(Painter& painter, const Chart& chart, const PaneFrame& frame, const ChartColors& colors,
                     std::optional<Vec2> pointer, ChartUiState& state) {
    const Rect plot = frame.plot;
    const BarView& view = frame.view;
    const float ppp = frame.pixels_per_point;
    const LineStyle style = chart.style.crosshair_style;
    const auto& bars = chart.bars;
    const bool shown = pointer && pointer->x >= plot.min.x && pointer->x <= plot.max.x && pointer->y >= plot.min.y &&
                       pointer->y <= plot.max.y;
    if (!shown) {
        state.hovered_time.reset();
        state.hovered_bar.reset();
        state.legend_bar = bars.empty() ? std::nullopt : std::optional<std::size_t>(bars.size() - 1);
        if (!state.synced_time || bars.empty()) return;
        const double idx = std::round(time_to_bar_index(
            bars, chart.tf.unit == core::TimeUnit::Month ? core::unit_ms(core::TimeUnit::Month) : chart.tf.length_ms(),
            *state.synced_time));
        const float x =
            snap_to_pixel(float(double(view.right_x) - (view.right_bar - idx) * double(view.bar_spacing)), ppp);
        // The synced time may belong to a bar scrolled out of this chart's view, so the line is
        // drawn only when it falls inside the plot.
        if (x >= plot.min.x && x <= plot.max.x)
            paint_dashed_vertical(painter, x, plot.min.y, plot.max.y, 1.0f, colors.crosshair, style);
        return;
    }
    const Vec2 p = *pointer;
    // Inverts the slot-to-x formula and rounds to a whole slot. With right_bar 99, right_x 800 and
    // a spacing of 10, a pointer at 763 gives 95.3, so slot 95, and the next line puts the
    // crosshair at 760.
    const double idx = std::round(view.right_bar - double(view.right_x - p.x) / double(view.bar_spacing));
    const float x = snap_to_pixel(float(double(view.right_x) - (view.right_bar - idx) * double(view.bar_spacing)), ppp);
    paint_dashed_vertical(painter, x, plot.min.y, plot.max.y, 1.0f, colors.crosshair, style);

    const PaneLayout* under = nullptr;
    // The edges are inclusive, so on a shared border the earlier pane wins. With no pane under the
    // pointer the price labels are skipped, but the time label and the state are still updated.
    for (const PaneLayout& pane : frame.panes)
        if (p.x >= pane.rect.min.x && p.x <= pane.rect.max.x && p.y >= pane.rect.min.y && p.y <= pane.rect.max.y) {
            under = &pane;
            break;
        }
    const float axis_left = frame.price_axis_left();
    if (under) {
        const float y = snap_to_pixel(p.y, ppp);
        paint_dashed_segment(painter, under->rect.min.x, under->rect.max.x, y, 1.0f, colors.crosshair, style);
        // The price comes from the raw pointer height, not the snapped y, so pixel alignment does
        // not alter the value shown.
        const double price = under->scale.y_to_price(p.y);
        std::string text;
        if (under->percent && under->percent_base > 0.0) {
            text = format_percent_change(true, under->percent_base, price, 2);
        } else {
            text = format_pane_value(price_decimals_for(chart, under->value_kind, under->own_decimals), price);
        }
        // The label keeps to its own pane's stretch of the axis, off the next pane's value labels.
        const float label_y =
            std::clamp(p.y, under->rect.min.y + 9.0f, std::max(under->rect.min.y + 9.0f, under->rect.max.y - 9.0f));
        // The inner max in label_y keeps the upper bound from falling below the lower one, which
        // std::clamp forbids: a pane from 100 to 110 gives 109 for both.
        paint_label_box(painter,
                        {{axis_left + 1.0f, label_y - 9.0f}, {axis_left + frame.axis_width - 1.0f, label_y + 9.0f}},
                        text, colors.crosshair_label, frame.axis_font);
        if (under == &frame.panes.front()) {
            for (const OwnScaleAxis& a : frame.own_axes) {
                // An axis names its compare by index, so the index is checked against the current
                // list before use.
                if (a.compare >= chart.compares.size()) continue;
                const ChartCompare& c = chart.compares[a.compare];
                const double v = a.window().y_to_price(p.y);
                const PercentBase pb = compare_percent_base(bars, c, frame.first);
                const std::string t =
                    format_percent_change(pb.in_percent, pb.base, v, tick_decimals(c.symbol.tick_size));
                paint_label_box(painter, {{a.left + 1.0f, label_y - 9.0f}, {a.right - 1.0f, label_y + 9.0f}}, t,
                                colors.crosshair_label, frame.axis_font);
            }
        }
    }
    const std::optional<std::int64_t> t = crosshair_time(chart, idx);
    if (t) {
        const std::string text = format_bar_time(*t, chart.tf.unit, chart.display_zone);
        const FontSpec font{FontFamily::Proportional, 11.5f};
        const float w = painter.text_size(font, text).x + 16.0f;
        const float mid = (frame.time_axis.min.y + frame.time_axis.max.y) * 0.5f;
        // Centred on the bar, but held inside the plot's width: at the first
        // or last bar in view a centred label would be cut by the chart's edge.
        const float left = std::max(plot.min.x, std::min(x - w * 0.5f, plot.max.x - w));
        // If the label is wider than the plot, the outer max wins and the label starts at the
        // plot's left edge.
        paint_label_box(painter, {{left, mid - 10.0f}, {left + w, mid + 10.0f}}, text, colors.crosshair_label, font);
    }
    state.hovered_time = t;
    state.hovered_bar.reset();
    // Past the newest bar hovered_time can hold a value while hovered_bar stays empty, and the
    // legend then falls back to the newest bar.
    if (idx >= 0.0 && idx < double(bars.size())) state.hovered_bar = std::size_t(idx);
    if (idx >= 0.0 && idx < double(bars.size())) state.legend_bar = std::size_t(idx);
    else state.legend_bar = bars.empty() ? std::nullopt : std::optional<std::size_t>(bars.size() - 1);
}

}  // namespace orv::app
