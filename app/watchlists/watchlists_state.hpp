// The watchlists as the application holds them, and which one is shown.
#pragma once

#include "app/watchlists/watchlists_doc.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

// The rows the panel showed in a frame: its list, the list's revision and
// the item indices from the first row in view to the last.
struct WatchRowsShown {
    std::int64_t list = 0;
    std::uint64_t revision = 0;
    std::size_t first = 0;
    std::size_t count = 0;
    friend bool operator==(const WatchRowsShown&, const WatchRowsShown&) = default;
};

// What the quote watch's focus was last built from, and what was sent.
struct QuoteFocusSent {
    std::optional<WatchRowsShown> rows;
    std::uint64_t watch = 0;  // the watch it belongs to (`quote_watches` then)
    std::vector<std::string> alert_symbols;
    std::vector<std::string> ids;
    bool sent = false;
};

struct WatchlistsState {
    std::vector<Watchlist> lists;
    std::size_t active = 0;
    // Stored rows that did not read, written back unchanged.
    std::vector<WatchlistRow> unreadable;
    // The ids of the last quote watch sent, in its order, and how many were sent.
    std::vector<std::string> quote_ids;
    std::uint64_t quote_watches = 0;
    // Set by the panel in every frame it draws its rows, taken at the frame's end.
    std::optional<WatchRowsShown> rows_shown;
    QuoteFocusSent focus;
    // The user heard that another window holds the workspace and nothing here is stored.
    bool read_only_told = false;
    // Grows with every change to the lists (each is stored): the panel lays
    // its rows out again only when it moves.
    std::uint64_t revision = 0;
};

}  // namespace orv::app
