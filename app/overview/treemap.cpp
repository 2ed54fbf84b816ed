#include "app/overview/treemap.hpp"

#include "engine/indices/treemap.hpp"

#include <cmath>

namespace orv::app {

// The market map and the index heat maps share one layout; this side only
// turns weights that are not positive finite numbers into empty tiles.
std::vector<Rect> treemap_layout(std::span<const double> weights, Rect area) {
    std::vector<double> clean(weights.begin(), weights.end());
    for (double& w : clean)
        if (!(std::isfinite(w) && w > 0.0)) w = 0.0;
    const auto tiles = engine::indices::treemap_layout(clean, {area.min.x, area.min.y, area.max.x, area.max.y});
    std::vector<Rect> out;
    out.reserve(tiles.size());
    for (const auto& t : tiles) out.push_back(t.empty() ? Rect{area.min, area.min} : Rect{{t.x0, t.y0}, {t.x1, t.y1}});
    return out;
}

}  // namespace orv::app
