// Splitting a rectangle into tiles whose areas follow weights and stay close
// to square (the squarified treemap), for the heat maps of members and indices.
#pragma once

#include <limits>
#include <span>
#include <vector>

namespace orv::engine::indices {

struct TileRect {
    float x0 = std::numeric_limits<float>::infinity();
    float y0 = std::numeric_limits<float>::infinity();
    float x1 = -std::numeric_limits<float>::infinity();
    float y1 = -std::numeric_limits<float>::infinity();
    bool empty() const { return !(x1 > x0) || !(y1 > y0); }
    friend bool operator==(const TileRect&, const TileRect&) = default;
};

// One tile per weight, in the weights' order (they are laid out as given, not
// sorted); every tile is the empty rectangle when the weights sum to no more
// than 0 or the rectangle has no area.
std::vector<TileRect> treemap_layout(std::span<const double> weights, TileRect rect);

}  // namespace orv::engine::indices
