#include "app/watchlists/watchlist_rules.hpp"

#include <variant>

namespace orv::app {

std::vector<core::Symbol> all_watchlist_symbols(std::span<const Watchlist> lists) {
    std::vector<core::Symbol> out;
    for (const Watchlist& list : lists)
        for (const WatchlistItem& item : list.items)
            if (const auto* s = std::get_if<core::Symbol>(&item)) out.push_back(*s);
    return out;
}

}  // namespace orv::app
