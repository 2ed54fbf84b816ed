// The geometry of one chart pane for one frame: the plot, the axes, the panes
// stacked by weight with their price windows, the own-scale compare axes and
// the visible bars. Computed first, then painted; nothing here lasts.
#pragma once

#include "app/chart/view/mapping.hpp"

#include <cstdint>
#include <vector>

namespace orv::app {

struct Chart;

struct PaneLayout {
    std::uint64_t id = 0;
    bool percent = false;
    double percent_base = 0.0;
    ScaleWindow scale;
    Rect rect;  // left of the chart to the plot's right edge, pane top to bottom
    std::uint8_t value_kind = 0;
    std::uint8_t own_decimals = 0;
};

struct OwnScaleAxis {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    std::size_t compare = 0;
    double lo = 0.0, hi = 1.0;
    float main_top = 0.0f, main_bottom = 0.0f;
    bool log = false;

    ScaleWindow window() const { return ScaleWindow{lo, hi, main_top, main_bottom, log}; }
};

inline constexpr float kTimeAxisHeight = 28.0f;
inline constexpr float kMinAxisWidth = 56.0f;
inline constexpr float kMaxAxisWidth = 140.0f;
inline constexpr float kAxisWidthMargin = 18.0f;
inline constexpr float kMinBarSpacing = 0.4f;
inline constexpr float kMaxBarSpacing = 80.0f;
inline constexpr double kRightMarginBars = 6.0;

struct PaneFrame {
    Rect area;                         // the chart cell
    Rect plot;                         // all panes: area left/top to plot right/bottom
    Rect time_axis;                    // under the plot
    float axis_width = kMinAxisWidth;  // the main price axis, right of the plot
    float pixels_per_point = 1.0f;
    FontSpec axis_font;
    BarView view;
    bool has_bars = false;  // some bar is visible
    std::size_t first = 0, last = 0;
    std::vector<PaneLayout> panes;
    std::vector<OwnScaleAxis> own_axes;
    std::vector<Rect> legend_rows;  // the legend's rows this frame, painted over the panes

    float price_axis_left() const { return plot.max.x; }
    const PaneLayout& main() const { return panes.front(); }
};

struct VisibleBars {
    bool any = false;
    std::size_t first = 0, last = 0;
};
VisibleBars visible_bars(const BarView& view, float plot_width, std::size_t bar_count);

// Width of a price axis from its widest sample price (the newest 500 highs).
float price_axis_width(const Painter& painter, FontSpec font, std::span<const Bar> bars, std::uint8_t decimals);

// The band a pane divider is grabbed by, this far above and below the top of every pane but the first.
inline constexpr float kDividerGrip = 3.0f;
// A short cell's price pane keeps the least of these heights (its share of
// the plot, points, and what a strip for each other pane leaves); the panes
// under it share the rest by weight, none below a strip, which holds a
// folded "+N" row with the divider grips clear above and below it.
inline constexpr float kPriceLeastShare = 0.7f;
inline constexpr float kPriceLeastHeight = 120.0f;
inline constexpr float kSubPaneStrip = 22.0f;

// Pane tops and bottoms by weight (each at least 0.05), the price pane (the
// first) at its least height; the last ends at `bottom`.
void stack_panes(std::span<const float> weights, float top, float bottom, std::span<float> tops,
                 std::span<float> bottoms);

// Axes, plot, visible bars and stacked pane rectangles (ranges come later).
PaneFrame layout_chart_pane(const Chart& chart, const Painter& painter, Rect area, float pixels_per_point);

}  // namespace orv::app

namespace orv::app {
// The view of `frame` and its visible bars from the chart's current view.
void place_visible_bars(const Chart& chart, PaneFrame& frame);
}  // namespace orv::app
