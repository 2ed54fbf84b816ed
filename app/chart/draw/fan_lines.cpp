/*
 * Cuts each level's line to the window in bars and prices, then lets price_segment_points turn the
 * remaining stretch into screen points.
 */
#include "app/chart/draw/fan_lines.hpp"

#include "app/chart/draw/figures.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

std::vector<GannFanLine> fan_line_segments(const FanWindow& w, const ScaleWindow& scale,
                                           std::span<const FanLevel> levels) {
    std::vector<GannFanLine> lines;
    for (const FanLevel& level : levels) {
        // With x0 = 10, p0 = 100, c = 2, prices 90 to 120 and bars 0 to 15, the crossings are 5
        // and 20, so the line runs from bar 5 to bar 15.
        const double c = w.slope * level.ratio;
        if (!std::isfinite(c)) continue;
        double lo, hi;
        if (c != 0.0) {
            // Where the line meets the bottom and top edges; std::max and
            // std::min hand a NaN crossing over to the window's edge.
            const double a = w.x0 + (w.pb - w.p0) / c, b = w.x0 + (w.pt - w.p0) / c;
            lo = std::max(w.xl, std::min(a, b));
            hi = std::min(w.xr, std::max(a, b));
        } else {
            if (level.ratio != 1.0 || !(w.p0 >= std::min(w.pb, w.pt) && w.p0 <= std::max(w.pb, w.pt))) continue;
            lo = w.xl;
            hi = w.xr;
        }
        if (!(hi > lo)) continue;
        const double s = w.direction > 0 ? lo : hi, e = w.direction > 0 ? hi : lo;
        // The label is a view of the caller's text, which must outlive the returned lines.
        GannFanLine line{level.label, {}};
        price_segment_points(w.bars.index_to_x(s), w.bars.index_to_x(e), std::fma(c, s - w.x0, w.p0),
                             std::fma(c, e - w.x0, w.p0), scale, line.points);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace orv::app
