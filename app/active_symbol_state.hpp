// What the application keeps about the symbols the user looks at: recently
// viewed U.S. equities, the extended-hours quotes last seen per symbol, and
// the quote watch that must be rebuilt when the active symbol leaves it.
#pragma once

#include "app/chart/mod/chart.hpp"
#include "core/symbol.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace orv::app {

inline constexpr std::size_t kRecentEquities = 8;

struct ActiveSymbolState {
    std::vector<core::Symbol> recent_equities;  // oldest first
    std::unordered_map<std::string, ExtendedQuote> ext_quotes;
    std::vector<std::string> quoted_ids;
    bool rebuild_quote_watch = false;
};

}  // namespace orv::app
