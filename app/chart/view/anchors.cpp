/*
 * Turns pointer positions into drawing anchors and finished placements into stored drawings. A
 * pointer passes through the pane mapping to a time and a price, and with the magnet on that price
 * may move to one of the bar's own. When placing ends, commit_drawing takes the drawing out of the
 * pane state, checks its prices, applies what its tool needs and only then touches the chart.
 */
#include "app/chart/view/anchors.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/pane_state.hpp"

#include <algorithm>

#include <cmath>

namespace orv::app {

double magnet_snap_price(const std::optional<Bar>& bar, double price, const ScaleWindow& scale, float pointer_y) {
    if (!bar) return price;
    double best = price;
    float best_d = 30.0f;
    bool found = false;
    for (double p : {bar->open, bar->high, bar->low, bar->close}) {
        const float d = std::fabs(scale.price_to_y(p) - pointer_y);
        // The first hit may lie exactly 30 points away; after that only a strictly nearer price
        // wins, so with open and close both 4 points off the open stays. A NaN distance fails the
        // test and never snaps.
        if (d <= best_d && (!found || d < best_d)) {
            best = p;
            best_d = d;
            found = true;
        }
    }
    return best;
}

std::pair<std::int64_t, double> pointer_to_drawing_anchor(const Chart& chart, const BarView& view,
                                                          const ScaleWindow& scale, Rect rect, Vec2 pointer,
                                                          bool magnet) {
    const PaneMapping m = pane_mapping_for(chart, view, scale, rect);
    auto [time, price] = m.screen_to_time_price(pointer);
    if (!magnet) return {time, price};
    const double index = std::round(view.x_to_index(pointer.x));
    std::optional<Bar> bar;
    // The range is tested as a double, before the cast, because casting a negative or NaN index
    // would be undefined. Beyond either end of the bars the price stays unsnapped.
    if (index >= 0.0 && index < double(chart.bars.size())) bar = chart.bars[std::size_t(index)];
    return {time, magnet_snap_price(bar, price, scale, pointer.y)};
}

bool capture_bars_pattern(Drawing& drawing, std::span<const Bar> bars) {
    if (drawing.pts.size() < 2 || bars.empty()) return false;
    const std::int64_t a = std::min(drawing.pts[0].t, drawing.pts[1].t),
                       b = std::max(drawing.pts[0].t, drawing.pts[1].t);
    // Both ends are inclusive and the bars must be sorted by time: with bars at 10, 20 and 30,
    // anchors at 20 and 10 capture the first two.
    auto from = std::lower_bound(bars.begin(), bars.end(), a, [](const Bar& x, std::int64_t t) { return x.time < t; });
    auto to = std::upper_bound(bars.begin(), bars.end(), b, [](std::int64_t t, const Bar& x) { return t < x.time; });
    if (from >= to) return false;
    for (auto it = from; it != to; ++it)
        if (!std::isfinite(it->open) || !std::isfinite(it->high) || !std::isfinite(it->low) ||
            !std::isfinite(it->close))
            return false;
    const double base = from->open;
    std::vector<PatternBar> captured;
    captured.reserve(std::size_t(to - from));
    for (auto it = from; it != to; ++it)
        captured.push_back({it->open - base, it->high - base, it->low - base, it->close - base});
    drawing.bars_pattern = std::make_shared<const std::vector<PatternBar>>(std::move(captured));
    drawing.pts = {Anchor{from->time, base}};
    return true;
}

std::optional<std::string> drawing_points_problem(std::span<const Anchor> points) {
    if (std::ranges::any_of(points, [](const Anchor& a) { return !std::isfinite(a.p); }))
        return std::string(kDrawingPriceNotFinite);
    return std::nullopt;
}

void commit_drawing(Chart& chart, ChartUiState& state) {
    std::optional<Drawing> drawing = std::move(state.drawing_in_progress);
    // Placement ends here even when a check below rejects the drawing.
    state.drawing_in_progress.reset();
    state.placement_clicks = 0;
    if (!drawing) return;
    if (drawing_points_problem(drawing->pts)) return;
    if (drawing->tool == DrawTool::BarsPattern && !capture_bars_pattern(*drawing, chart.bars)) return;
    if (drawing->tool == DrawTool::Signpost && drawing->pts.size() > 1) drawing->pts[1].t = drawing->pts[0].t;
    // The undo step comes before the append, so undoing removes the drawing; the id is read before
    // the move empties it.
    push_drawings_undo(chart);
    state.selected_drawing = drawing->id;
    chart.drawings.push_back(std::move(*drawing));
    ++chart.drawings_revision;
    state.tool_finished = true;
}

}  // namespace orv::app
