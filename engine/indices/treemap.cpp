// The squarified treemap: rows laid along the shorter side of what is left,
// each taking tiles while that does not worsen its worst aspect ratio.
#include "engine/indices/treemap.hpp"

#include <algorithm>

namespace orv::engine::indices {
namespace {

// The worst aspect ratio of a row of areas summing to `sum`, laid along a side whose square is `s2`.
double worst(double sum, double lo, double hi, double s2) {
    return std::max(sum * sum / (lo * s2), hi * s2 / (sum * sum));
}

}  // namespace

std::vector<TileRect> treemap_layout(std::span<const double> weights, TileRect rect) {
    std::vector<TileRect> tiles(weights.size());
    if (weights.empty()) return tiles;
    double total = 0.0;
    for (double w : weights) total += w;
    const float width = std::max(rect.x1 - rect.x0, 0.0f), height = std::max(rect.y1 - rect.y0, 0.0f);
    const float area = width * height;
    if (!(total > 0.0) || !(area > 0.0f)) return tiles;
    const double scale = double(area) / total;
    TileRect free = rect;
    std::size_t next = 0;
    while (next < weights.size()) {
        const float w = free.x1 - free.x0, h = free.y1 - free.y0;
        const float side = std::min(w, h);
        const double s2 = double(side) * double(side);
        std::size_t end = next + 1;
        double sum = weights[next] * scale, lo = sum, hi = sum;
        while (end < weights.size()) {
            const double a = weights[end] * scale;
            const double sum2 = sum + a, lo2 = std::min(lo, a), hi2 = std::max(hi, a);
            if (!(worst(sum, lo, hi, s2) >= worst(sum2, lo2, hi2, s2))) break;
            sum = sum2;
            lo = lo2;
            hi = hi2;
            ++end;
        }
        if (w >= h) {
            const float t = static_cast<float>(sum / double(h));
            float y = free.y0;
            for (std::size_t i = next; i < end; ++i) {
                const float len = static_cast<float>(weights[i] * scale / double(t));
                tiles[i] = {free.x0, y, free.x0 + t, y + len};
                y += len;
            }
            free.x0 += t;
        } else {
            const float t = static_cast<float>(sum / double(w));
            float x = free.x0;
            for (std::size_t i = next; i < end; ++i) {
                const float len = static_cast<float>(weights[i] * scale / double(t));
                tiles[i] = {x, free.y0, x + len, free.y0 + t};
                x += len;
            }
            free.y0 += t;
        }
        next = end;
    }
    return tiles;
}

}  // namespace orv::engine::indices
