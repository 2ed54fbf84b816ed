// The watchlists as the application holds them, and which one is shown.
#pragma once

#include "app/watchlists/watchlists_doc.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::app {

struct WatchlistsState {
    std::vector<Watchlist> lists;
    std::size_t active = 0;
    // Stored rows that did not read, written back unchanged.
    std::vector<WatchlistRow> unreadable;
    // The ids of the last quote watch sent, in its order.
    std::vector<std::string> quote_ids;
    // The user heard that another window holds the workspace and nothing here is stored.
    bool read_only_told = false;
    // Grows with every change to the lists (each is stored): the panel lays
    // its rows out again only when it moves.
    std::uint64_t revision = 0;
};

}  // namespace orv::app
