// The stored entries of a watchlist: section headers and symbol rows, one
// JSON array per list, told apart by their keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "core/symbol.hpp"

namespace orv::app {

// Starts a named group of rows that can be folded.
struct WatchlistSection {
    std::string title;  // key "section"
    bool collapsed = false;
    friend bool operator==(const WatchlistSection&, const WatchlistSection&) = default;
};

using WatchlistItem = std::variant<WatchlistSection, core::Symbol>;

// One list's entries as a compact JSON array.
std::string watchlist_items_to_json(const std::vector<WatchlistItem>& items);
// Reads one list. Each element is tried as a section header (an object with a
// string `section`), then as a symbol; an element that is neither fails the
// whole list with "data did not match any variant of untagged enum Item".
base::Result<std::vector<WatchlistItem>> read_watchlist_json(std::string_view text);

// A stored row of the watchlists table.
struct WatchlistRow {
    std::int64_t id = 0;
    std::string name;
    std::string json;
};

struct Watchlist {
    std::int64_t id = 0;
    std::string name;
    std::vector<WatchlistItem> items;
};

struct LoadedWatchlists {
    std::vector<Watchlist> lists;  // the rows that read, in their order
    // Rows whose text did not read, byte for byte: the store writes them back
    // unchanged so a bad row is never lost to the next save.
    std::vector<WatchlistRow> unreadable;
};

// Reads the stored rows in their stored order. Nothing is shown or logged.
LoadedWatchlists read_watchlist_items(std::span<const WatchlistRow> rows);

}  // namespace orv::app
