// How pointer gestures move the chart's horizontal view and the panes'
// ranges: panning, wheel and pinch zoom anchored at the pointer, the time-axis
// zoom, the zoom box, the view reset, the fit to a date range and the limits
// that keep the view on the bars.
#pragma once

#include "app/chart/view/mapping.hpp"

#include <cstdint>

namespace orv::app {

struct Chart;
struct PaneScale;

float clamp_spacing(float spacing);

// The bars follow the pointer: a drag of dx points moves the view by dx / spacing bars.
void pan_view(Chart& chart, float dx);
// A pane's range follows a vertical drag of dy points; the pane becomes manual.
void pan_range(PaneScale& scale, const ScaleWindow& window, float dy);
// Zoom by factor z with the bar under pointer_x kept in place.
void zoom_at(Chart& chart, float plot_right, float pointer_x, float z);
// The wheel: vertical scroll zooms (exp(dy * 0.003)) times the pinch factor, horizontal scroll pans.
void wheel_view(Chart& chart, float plot_right, float pointer_x, float scroll_x, float scroll_y, float pinch);
// A drag along the time axis widens the bars (right) or narrows them (left).
void time_axis_zoom(Chart& chart, float dx);
// The zoom box from x0 to x1: fits those bars to the plot when they span at least two.
void zoom_to_box(Chart& chart, float plot_right, float plot_width, float x0, float x1);
// The view moves by `bars` whole bars (positive: towards newer bars).
void step_view(Chart& chart, double bars);
// Spacing 8, the newest bar six bars from the right edge, every scale automatic.
void reset_view(Chart& chart);
// Asks for the last `days` days to fill the plot once the bars are in (0: the
// year to date, negative: every bar); `fit_date_range` carries it out.
void ask_date_range(Chart& chart, std::int64_t days);
// Consumes a pending date-range request once the chart has bars, history and a plot.
bool fit_date_range(Chart& chart, float plot_width, std::int64_t now_ms);
// Brings the bars from `from_ms` to `to_ms` into the middle of the plot,
// zooming out only as far as they need to show whole with a margin.
void show_time_span(Chart& chart, float plot_width, std::int64_t from_ms, std::int64_t to_ms);
// The view may not run left of bar 5 nor put the newest bar left of a fifth of the plot.
void clamp_view(Chart& chart, float plot_width);
// Whether to ask for older bars now (and mark the request as sent).
bool take_older_history_request(Chart& chart, float plot_width);

}  // namespace orv::app
