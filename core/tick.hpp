// The digits after the point that a price on a symbol's tick needs: the one
// rule every view, the depth of market and the agent read prices by.
#pragma once

#include <cstdint>

namespace orv::core {

// The fewest decimals that show `tick` whole, ten at most; 0 for a tick that
// is zero, negative or not a number.
std::uint8_t tick_decimals(double tick);

}  // namespace orv::core
