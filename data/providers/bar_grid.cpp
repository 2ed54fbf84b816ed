/*
 * Places live prices on the chart's bars: a builder fixes the grid's phase from a seed bar, each
 * instant is mapped to its bucket's start, and the price is folded into the bar there.
 */
#include "data/providers/bar_grid.hpp"

#include "data/providers/request.hpp"
#include "data/resample.hpp"

#include <algorithm>
#include <cmath>

namespace orv::data {

namespace {

// Rounds down where C++ division rounds toward zero: -1 over 60 gives -1, not 0.
std::int64_t grid_floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

BarBuilder bar_builder_new(std::uint32_t count, core::TimeUnit unit, const date::time_zone* zone,
                           std::optional<series::Bar> current) {
    BarBuilder b;
    b.count = count == 0 ? 1 : count;
    b.unit = unit;
    b.zone = zone;
    if (current && intraday_unit(unit)) {
        std::int64_t len = std::int64_t(b.count) * core::unit_ms(unit);
        std::int64_t local = current->time + utc_offset_ms(current->time, zone);
        // For 4-hour bars seeded by one starting at 09:30 local time, the phase is 1.5 hours.
        b.anchor = ((local % len) + len) % len;
    }
    b.current = current;
    return b;
}

std::int64_t bar_bucket_start(const BarBuilder& b, std::int64_t t) {
    if (intraday_unit(b.unit)) {
        std::int64_t len = std::int64_t(b.count) * core::unit_ms(b.unit);
        std::int64_t o = utc_offset_ms(t, b.zone);
        // With that phase, 14:00 local falls in bucket 3, (14 - 1.5) / 4 rounded down, which
        // starts at 13:30.
        return b.anchor + len * grid_floor_div(t + o - b.anchor, len) - o;
    }
    return timeframe_bucket_start(local_day_stamp(t, b.zone), b.count, b.unit);
}

void fold_live_price(std::optional<series::Bar>& current, std::int64_t bucket, double price, double volume) {
    if (!std::isfinite(price)) return;
    if (!std::isfinite(volume)) volume = 0.0;
    if (!current || bucket > current->time) {
        current = series::Bar{bucket, price, price, price, price, volume};
        return;
    }
    if (bucket < current->time) return;
    current->high = std::max(current->high, price);
    current->low = std::min(current->low, price);
    current->close = price;
    current->volume += volume;
}

}  // namespace orv::data
