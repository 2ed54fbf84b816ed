// Folding a new price of a computed series (a custom index) into its bars.
#pragma once

#include "series/bar.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orv::app {

// Updates the last bar when `time` is its time, appends a flat bar when it is
// later; never inserts into the past. True when the series changed.
bool merge_last_point(std::vector<series::Bar>& series, std::optional<std::int64_t> time, double price);

}  // namespace orv::app
