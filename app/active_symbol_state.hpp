// What the application keeps about the symbols the user looks at: recently
// viewed U.S. equities, and the quote watch that must be rebuilt when the
// active symbol leaves it.
#pragma once

#include "core/symbol.hpp"

#include <vector>

namespace orv::app {

inline constexpr std::size_t kRecentEquities = 8;

struct ActiveSymbolState {
    std::vector<core::Symbol> recent_equities;  // oldest first
    bool rebuild_quote_watch = false;
};

}  // namespace orv::app
