// The catalogue of built-in indicators: every family's rows in one list, by
// name, which the chart, the pickers, the screener and the agent look up.
#pragma once

#include <string_view>
#include <vector>

#include "series/study.hpp"

namespace orv::series {

// The catalogue, built once on first use and read-only afterwards, sorted by name.
const std::vector<BuiltinEntry>& builtin_catalog();
// The row whose id equals `id` byte for byte, or null.
const BuiltinEntry* find_builtin(std::string_view id);

}  // namespace orv::series
