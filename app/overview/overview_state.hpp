// What the market map shows besides its data: the period that colours the
// tiles, the one sector shown alone, and the tile treated as hovered in still pictures.
#pragma once

#include "data/scopes.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::app {

// One target of the map on the screen: a tile by its symbol id or a sector
// header by its name, with its rectangle.
struct MapTarget {
    std::string key;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// The map's targets of the last paint, in drawing order. Hovering and
// clicking are read from them, and other parts of the interface may read them.
struct MapHitLists {
    std::vector<MapTarget> tiles;
    std::vector<MapTarget> headers;
};

struct OverviewViewState {
    data::PerfPeriod period = data::PerfPeriod::D1;
    std::optional<std::string> sector_filter;
    std::optional<std::string> pinned_hover;
    // Stocks whose company figures were asked for, to size tiles the overview couldn't.
    std::set<std::string> fundamentals_asked;
    MapHitLists hits;
};

}  // namespace orv::app
