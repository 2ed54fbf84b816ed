// The one rule every history parser applies to a row of prices.
#pragma once

#include "series/bar.hpp"

#include <cstdint>
#include <optional>

namespace orv::data {

// A bar only when its four prices are finite: "nan" and "inf" texts, or
// numbers beyond the double range, never reach a chart. A volume that is not
// finite counts as none. Negative prices stay (spreads and some futures have them).
std::optional<series::Bar> history_bar(std::int64_t time, double open, double high, double low, double close,
                                       double volume);

}  // namespace orv::data
