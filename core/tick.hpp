// The digits after the point that a price on a symbol's tick needs, and a
// price rounded to its tick: the rules every view, the depth of market, the
// alert lines, the paper ticket and the agent read prices by.
#pragma once

#include <cstdint>

namespace orv::core {

// The fewest decimals that show `tick` whole, ten at most; 0 for a tick that
// is zero, negative or not a number.
std::uint8_t tick_decimals(double tick);

// The decimals of a price in the screener's table: 2 for a tick that is whole
// within 1e-9 after at most two steps of ten (1, 0.1, 0.01, 0.25, but also 0,
// a NaN and 1e-9 or less), then one more for each further step, 10 at most.
// Each step multiplies the value it tested, so the steps' rounding is kept.
std::uint8_t screen_price_decimals(double tick);

// `price` at the nearest whole number of ticks; every digit kept when the tick
// is unknown (zero, negative or not a number) or the price is not finite, since
// no step can be guessed for a symbol that may trade at 0.00001.
double round_to_tick(double price, double tick);

}  // namespace orv::core
