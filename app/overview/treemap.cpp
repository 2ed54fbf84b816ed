#include "app/overview/treemap.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

double treemap_weight(double w) { return std::isfinite(w) && w > 0.0 ? w : 0.0; }

// The treemap_worst aspect ratio of a row of areas summing to `sum` along a side of length `side`.
double treemap_worst(double sum, double smallest, double largest, double side) {
    if (sum <= 0.0 || smallest <= 0.0) return std::numeric_limits<double>::infinity();
    const double s2 = sum * sum, l2 = side * side;
    return std::max(l2 * largest / s2, s2 / (l2 * smallest));
}

}  // namespace

std::vector<Rect> treemap_layout(std::span<const double> weights, Rect area) {
    const std::size_t n = weights.size();
    std::vector<Rect> out(n, Rect{area.min, area.min});
    double total = 0.0;
    for (double w : weights) total += treemap_weight(w);
    const double aw = area.width(), ah = area.height();
    if (!(total > 0.0) || !(aw > 0.0) || !(ah > 0.0)) return out;
    const double scale = aw * ah / total;
    // The free rectangle, in doubles so long lists don't drift.
    double fx = area.min.x, fy = area.min.y, fw = aw, fh = ah;
    std::size_t i = 0;
    while (i < n && treemap_weight(weights[i]) == 0.0) ++i;
    while (i < n) {
        const double side = std::min(fw, fh);
        std::size_t end = i;
        double sum = 0.0, lo = 0.0, hi = 0.0;
        // Grow the row while its treemap_worst ratio does not get worse.
        while (end < n) {
            const double a = treemap_weight(weights[end]) * scale;
            if (a == 0.0) {
                ++end;
                continue;
            }
            const double nsum = sum + a, nlo = lo == 0.0 ? a : std::min(lo, a), nhi = std::max(hi, a);
            if (sum > 0.0 && treemap_worst(nsum, nlo, nhi, side) > treemap_worst(sum, lo, hi, side)) break;
            sum = nsum;
            lo = nlo;
            hi = nhi;
            ++end;
        }
        bool last = true;
        for (std::size_t k = end; k < n; ++k)
            if (treemap_weight(weights[k]) > 0.0) last = false;
        const bool column = fw >= fh;  // the row runs down the left side of a wide rectangle
        double thick = column ? sum / fh : sum / fw;
        if (last) thick = column ? fw : fh;
        double pos = column ? fy : fx;
        const double length = column ? fh : fw;
        for (std::size_t k = i; k < end; ++k) {
            const double a = treemap_weight(weights[k]) * scale;
            if (a == 0.0) {
                out[k] = column ? Rect{{float(fx), float(pos)}, {float(fx), float(pos)}}
                                : Rect{{float(pos), float(fy)}, {float(pos), float(fy)}};
                continue;
            }
            const double span = length * a / sum;
            const double next = pos + span;
            out[k] = column ? Rect{{float(fx), float(pos)}, {float(fx + thick), float(next)}}
                            : Rect{{float(pos), float(fy)}, {float(next), float(fy + thick)}};
            pos = next;
        }
        if (column) {
            fx += thick;
            fw = std::max(0.0, fw - thick);
        } else {
            fy += thick;
            fh = std::max(0.0, fh - thick);
        }
        i = end;
    }
    return out;
}

}  // namespace orv::app
