// The handlers of the core, math, text, colour, time, symbol, timeframe, ta
// and strategy built-ins, found by Pine name for the built-in table.
#pragma once

#include <string_view>

#include "pine/builtin_table.hpp"

namespace orv::pine {

// Null for a name these modules do not implement.
NativeFn find_native_handler(std::string_view name);

}  // namespace orv::pine
