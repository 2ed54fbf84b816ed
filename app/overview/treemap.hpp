// Squarified treemap: rectangles whose areas follow the weights, in their
// order, kept as near to squares as the order allows. Used by the market map.
#pragma once

#include "app/ui/painter.hpp"

#include <span>
#include <vector>

namespace orv::app {

// One rectangle per weight, covering `area`. Weights that are not positive
// finite numbers get an empty rectangle; so does every weight when the total
// is not positive or the area is empty. Larger weights first gives the squarest tiles.
std::vector<Rect> treemap_layout(std::span<const double> weights, Rect area);

}  // namespace orv::app
