// Price ranges of the panes (autoscale with margins, manual ranges, log and
// percent modes), the ranges of compares on scales of their own, the points
// of compares drawn on the main scale, and what the scale gestures change.
#pragma once

#include "app/chart/view/frame.hpp"

#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace orv::app {

struct Chart;
struct ChartCompare;
struct PaneScale;
struct YearCurveCache;

// Values gathered for one pane's range.
struct ValueSpan {
    double lo = 0.0, hi = 0.0;
    bool any = false;
    std::uint64_t label_lines = 0;  // the most text lines of a script label in view
    void add(double v) {
        if (!std::isfinite(v)) return;
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // add() of each value in turn, in fewer steps: a plot's thousands of
    // visible values every frame.
    void add_all(std::span<const double> values);
};

// The range shown for gathered values: padded when flat, with margins of 8%
// below and 10% above (wider with script labels in view), in logs when `log`.
// `top_room` points at the pane's top are kept free of the values (the
// legend's rows lie there): the top margin grows to it, up to half the pane.
std::pair<double, double> fit_range(const ValueSpan& span, bool log, float pane_height, float top_room = 0.0f);

// The points (main bar index, value) of a compare drawn on the main scale in
// percent over the visible bars: its closes at or before each bar, rescaled to
// the first visible bar's close when the chart shows percent.
void compare_points_in_view(const Chart& chart, const ChartCompare& compare, std::size_t first, std::size_t last,
                            std::vector<std::pair<std::size_t, double>>& out);

// Every pane's range, percent fields and value format, and each automatic
// pane's stored range; then the ranges of own-scale compares. The main pane
// keeps `main_top_room` points at its top free (its legend's rows).
void compute_pane_ranges(Chart& chart, PaneFrame& frame, std::int64_t now_ms, YearCurveCache& year_curves,
                         float main_top_room = 0.0f);
void compute_own_scale_ranges(Chart& chart, PaneFrame& frame);
// Manual ranges set during this frame's interaction go into the layouts.
void copy_manual_ranges(const Chart& chart, PaneFrame& frame);

// A scale drag of dy points scales the range by this factor about its centre.
double scale_drag_factor(float dy);
void scale_range_about_centre(double& lo, double& hi, double factor, bool log);

enum class ScaleButton : std::uint8_t { Auto = 0, Log = 1, Percent = 2 };
void press_main_scale_button(Chart& chart, ScaleButton button);
void press_own_scale_button(Chart& chart, std::size_t compare, ScaleButton button);

// Every pane and every compare's own scale back to automatic.
void all_scales_automatic(Chart& chart);

}  // namespace orv::app
