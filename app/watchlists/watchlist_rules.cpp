/*
 * Picks the symbols out of watchlists, whose items are variants of section header and symbol.
 * `std::get_if` yields null for a header, so headers drop out in each function here, and the
 * symbols handed back are copies that outlive the lists.
 */
#include "app/watchlists/watchlist_rules.hpp"

#include <algorithm>
#include <variant>

namespace orv::app {

std::vector<core::Symbol> watchlist_symbols(std::span<const WatchlistItem> items) {
    std::vector<core::Symbol> out;
    out.reserve(items.size());
    for (const WatchlistItem& item : items)
        if (const auto* s = std::get_if<core::Symbol>(&item)) out.push_back(*s);
    return out;
}

bool watchlist_has_symbol(std::span<const WatchlistItem> items, std::string_view symbol_id) {
    return std::ranges::any_of(items, [&](const WatchlistItem& item) {
        const auto* s = std::get_if<core::Symbol>(&item);
        return s && s->id == symbol_id;
    });
}

// A symbol held by two lists comes back twice.
std::vector<core::Symbol> all_watchlist_symbols(std::span<const Watchlist> lists) {
    std::vector<core::Symbol> out;
    for (const Watchlist& list : lists)
        for (const WatchlistItem& item : list.items)
            if (const auto* s = std::get_if<core::Symbol>(&item)) out.push_back(*s);
    return out;
}

}  // namespace orv::app
