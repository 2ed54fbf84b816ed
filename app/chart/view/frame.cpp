/*
 * Lays out a chart pane from the outside in. Axis widths are measured first, because they decide
 * where the plot ends; the plot then gives the visible bars and the height that stack_panes
 * divides among the panes. Own-scale compare axes are placed last, in the room reserved for them
 * on the right.
 */
#include "app/chart/view/frame.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/axis_values.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv::app {

VisibleBars visible_bars(const BarView& view, float plot_width, std::size_t bar_count) {
    if (bar_count == 0) return {};
    // Rounding outwards keeps bars that are partly in view: with right_bar 99.5, 400 points and
    // spacing 8, the left edge is 49.5, so first is 49; with 80 bars last is 79.
    const double left = std::floor(view.right_bar - double(plot_width) / double(view.bar_spacing));
    const double right = std::ceil(view.right_bar);
    const double last_index = double(bar_count - 1);
    const double first = std::max(left, 0.0);
    const double last = std::min(right, last_index);
    // Fails when the view is scrolled wholly past either end of the bars, and, being negated, also
    // when a bound is NaN.
    if (!(first <= last)) return {};
    return {true, std::size_t(first), std::size_t(last)};
}

float price_axis_width(const Painter& painter, FontSpec font, std::span<const Bar> bars, std::uint8_t decimals) {
    double high = 1.0;
    bool finite = true;
    const std::size_t from = bars.size() > 500 ? bars.size() - 500 : 0;
    for (std::size_t i = from; i < bars.size(); ++i) {
        if (std::isnan(bars[i].high)) continue;
        high = std::max(high, bars[i].high);
    }
    const double sample = high * 10.0;
    if (!std::isfinite(sample)) finite = false;
    // Ten times the highest price plus an extra zero leaves spare room: a high of 123.4 with 2
    // decimals is measured as "1234.000". The high starts at 1, so an axis without bars still has
    // a sample.
    const std::string text = finite ? fmt::format("{:.{}f}0", sample, decimals) : std::string(kMissing);
    return std::clamp(painter.text_size(font, text).x + kAxisWidthMargin, kMinAxisWidth, kMaxAxisWidth);
}

void stack_panes(std::span<const float> weights, float top, float bottom, std::span<float> tops,
                 std::span<float> bottoms) {
    const std::size_t n = weights.size();
    double total = 0.0;
    for (float w : weights) total += std::max(w, 0.05f);
    const double height = double(bottom - top);
    std::vector<double> shares(n);
    for (std::size_t i = 0; i < n; ++i) shares[i] = height * double(std::max(weights[i], 0.05f)) / total;
    // In a short cell the price pane keeps a least height, and the panes
    // under it share the rest by weight, none below a strip while the plot
    // has room for the strips and a price pane at least as tall as them.
    if (n > 1) {
        const double strip = double(kSubPaneStrip), strips = double(n - 1) * strip;
        // Including height - strips keeps the lower bound of the clamp below from passing its
        // upper one. Two panes in 300 points give the least of 120, 210 and 278, so 120.
        const double least = std::min({double(kPriceLeastHeight), double(kPriceLeastShare) * height, height - strips});
        if (height >= 2.0 * strips) {
            shares[0] = std::clamp(shares[0], least, height - strips);
            std::vector<bool> at_strip(n, false);
            // Fixing a pane at the strip height leaves less for the others, which may then fall
            // short too, so passes repeat until none is newly fixed. Weights 1, 1 and 0.1 in 200
            // points: the price pane is raised to 120, the third pane's 7.3 becomes 22, and the
            // second pass gives the middle one the remaining 58.
            for (bool moved = true; moved;) {
                moved = false;
                double rest = height - shares[0], free_weight = 0.0;
                for (std::size_t i = 1; i < n; ++i) {
                    if (at_strip[i]) rest -= strip;
                    else free_weight += double(std::max(weights[i], 0.05f));
                }
                for (std::size_t i = 1; i < n; ++i) {
                    if (at_strip[i]) continue;
                    shares[i] = rest * double(std::max(weights[i], 0.05f)) / free_weight;
                    if (shares[i] < strip) {
                        at_strip[i] = moved = true;
                        shares[i] = strip;
                    }
                }
            }
        }
    }
    double y = top;
    for (std::size_t i = 0; i < n; ++i) {
        tops[i] = float(y);
        y += shares[i];
        // The last pane takes the exact bottom, so rounding in the running sum leaves no gap above
        // the time axis.
        bottoms[i] = i + 1 == n ? bottom : float(y);
    }
}

void place_visible_bars(const Chart& chart, PaneFrame& frame) {
    // Reads the plot rectangle, so frame.plot must be set before this call.
    frame.view = BarView{chart.right_bar, frame.plot.max.x, chart.bar_spacing};
    const VisibleBars v = visible_bars(frame.view, frame.plot.width(), chart.bars.size());
    frame.has_bars = v.any;
    frame.first = v.first;
    frame.last = v.last;
}

PaneFrame layout_chart_pane(const Chart& chart, const Painter& painter, Rect area, float pixels_per_point) {
    PaneFrame f;
    f.area = area;
    f.pixels_per_point = pixels_per_point;
    f.axis_font = FontSpec{FontFamily::Proportional, float(chart.style.scale_font) - 0.5f};
    f.axis_width = price_axis_width(painter, f.axis_font, chart.bars, chart_price_decimals(chart));

    // Own-scale compare axes follow the main axis to the right, in compare order.
    struct Column {
        std::size_t compare;
        float width;
    };
    std::vector<Column> columns;
    float own_total = 0.0f;
    for (std::size_t i = 0; i < chart.compares.size(); ++i) {
        const ChartCompare& c = chart.compares[i];
        // Compares that are hidden, use another mode or have no usable bars get no column and take
        // no width from the plot.
        if (!c.visible || c.mode != CompareMode::Scale) continue;
        const auto usable = compare_usable_bars(c);
        if (usable.empty()) continue;
        const float w = price_axis_width(painter, f.axis_font, usable, tick_decimals(c.symbol.tick_size));
        columns.push_back({i, w});
        own_total += w;
    }
    const float plot_right = area.max.x - f.axis_width - own_total;
    const float plot_bottom = area.max.y - kTimeAxisHeight;
    f.plot = Rect{{area.min.x, area.min.y}, {plot_right, plot_bottom}};
    f.time_axis = Rect{{area.min.x, plot_bottom}, {plot_right, area.max.y}};
    place_visible_bars(chart, f);

    const std::size_t n = chart.panes.size();
    std::vector<float> weights(n), tops(n), bottoms(n);
    for (std::size_t i = 0; i < n; ++i) weights[i] = chart.panes[i].weight;
    stack_panes(weights, area.min.y, plot_bottom, tops, bottoms);
    f.panes.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        PaneLayout& p = f.panes[i];
        p.id = chart.panes[i].id;
        p.rect = Rect{{area.min.x, tops[i]}, {plot_right, bottoms[i]}};
        p.scale = ScaleWindow{0.0, 1.0, tops[i], bottoms[i], false};
    }
    // Columns start after the main axis: in an area ending at 1000 with a main axis of 60 and
    // columns of 70 and 80, the plot ends at 790 and the columns cover 850 to 920 and 920 to 1000.
    float x = plot_right + f.axis_width;
    for (const Column& c : columns) {
        OwnScaleAxis a;
        a.left = x;
        a.right = x + c.width;
        a.top = area.min.y;
        a.bottom = plot_bottom;
        a.compare = c.compare;
        // The axis spans the whole plot height, but its prices map to the first pane, so window()
        // needs that pane's edges.
        if (n > 0) {
            a.main_top = tops[0];
            a.main_bottom = bottoms[0];
        }
        f.own_axes.push_back(a);
        x += c.width;
    }
    return f;
}

}  // namespace orv::app
