// Pine timeframe texts such as "60", "1D", "W" or "3M".
#pragma once

#include <optional>
#include <string_view>

#include "core/timeframe.hpp"

namespace orv::pine {

// None when the text is not a timeframe.
std::optional<core::Timeframe> parse_timeframe(std::string_view text);

}  // namespace orv::pine
