/*
 * Finds decimals by multiplying the tick by ten until it is whole within 1e-9, and rounds prices
 * by counting ticks.
 */
#include "core/tick.hpp"

#include <cmath>

namespace orv::core {

std::uint8_t tick_decimals(double tick) {
    if (!std::isfinite(tick) || !(tick > 0.0)) return 0;
    double x = tick;
    for (std::uint8_t k = 0; k < 10; ++k) {
        // A tick below the tolerance is not whole at 0: 1e-10 takes ten decimals, not none.
        const double whole = std::round(x);
        if (!(std::fabs(x - whole) > 1e-9) && whole != 0.0) return k;
        x *= 10.0;
    }
    return 10;
}

std::uint8_t screen_price_decimals(double tick) {
    auto whole = [](double x) { return !(std::fabs(x - std::round(x)) > 1e-9); };
    double x = tick;
    for (int step = 0; step < 3; ++step, x *= 10.0)
        if (std::isnan(x) || whole(x)) return 2;
    // x is now the tick times 1000, matching d = 3: 0.005 has become 5 and returns 3.
    for (std::uint8_t d = 3; d <= 9; ++d, x *= 10.0)
        if (whole(x)) return d;
    return 10;
}

double round_to_tick(double price, double tick) {
    if (!std::isfinite(tick) || !(tick > 0.0) || !std::isfinite(price)) return price;
    // With a tick of 0.05, 10.13 is 202.6 ticks, rounded to 203, so 10.15.
    return std::round(price / tick) * tick;
}

}  // namespace orv::core
