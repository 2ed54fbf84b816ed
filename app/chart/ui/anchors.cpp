/*
 * Turns a pointer position into the time and price of a drawing point, with an optional magnet
 * onto the prices of the bar nearest the pointer. The magnet moves only the price; the time stays
 * as the pane mapping gave it.
 */
#include "app/chart/ui/anchors.hpp"

#include "app/chart/mod/chart.hpp"

#include <cmath>

namespace orv::app {

double magnet_snap_price(const std::optional<Bar>& bar, double price, const ScaleWindow& scale, float pointer_y) {
    if (!bar) return price;
    double best = price;
    float best_d = 30.0f;
    bool found = false;
    for (double p : {bar->open, bar->high, bar->low, bar->close}) {
        const float d = std::fabs(scale.price_to_y(p) - pointer_y);
        // The first hit may lie exactly 30 pixels away; after that only a strictly nearer price
        // wins. With distances 40, 5, 5 and 20 the high is kept over the low.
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
    if (index >= 0.0 && index < double(chart.bars.size())) bar = chart.bars[std::size_t(index)];
    return {time, magnet_snap_price(bar, price, scale, pointer.y)};
}

}  // namespace orv::app
