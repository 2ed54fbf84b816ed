// How much a symbol moved over the seven standard periods, from its price and
// its daily closes; reference dates are UTC calendar dates.
#pragma once

#include "data/overview/records.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace orv::data {

// `times` in Unix seconds, ascending, as long as `closes` (NaN where missing);
// `day_change` in percent is the 1D figure when given. Pure; NaN marks what
// can't be told.
PeriodReturns period_returns(std::span<const std::int64_t> times, std::span<const double> closes, double price,
                             std::optional<double> day_change, std::int64_t now);

}  // namespace orv::data
