// The bucket grid live streams place prices on, anchored at the phase of the
// bar they were seeded with, and the folding of one price into the bar being formed.
#pragma once

#include "core/timeframe.hpp"
#include "series/bar.hpp"

#include <cstdint>
#include <optional>

namespace date {
class time_zone;
}

namespace orv::data {

struct BarBuilder {
    std::optional<series::Bar> current;
    std::uint32_t count = 1;
    core::TimeUnit unit = core::TimeUnit::Minute;
    const date::time_zone* zone = nullptr;  // null: UTC
    std::int64_t anchor = 0;                // phase of the grid in local time (intraday units)
};

BarBuilder bar_builder_new(std::uint32_t count, core::TimeUnit unit, const date::time_zone* zone,
                           std::optional<series::Bar> current);
// Start of the bucket holding the instant: the anchored local grid for
// seconds, minutes and hours; the UTC-midnight stamp of the local calendar
// bucket for days, weeks and months.
std::int64_t bar_bucket_start(const BarBuilder& b, std::int64_t t);

// Folds one price into the bar being formed: a later bucket starts a new bar,
// the same bucket widens it and adds `volume`, an earlier one changes nothing.
// A price that is not finite changes nothing either, so it never becomes a close.
void fold_live_price(std::optional<series::Bar>& current, std::int64_t bucket, double price, double volume);

}  // namespace orv::data
