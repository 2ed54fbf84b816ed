// What a watchlist row asks the panel for, and how the panel carries it out
// on the shown list: one edit per action, applied in the order asked.
#pragma once

#include "app/watchlists/watchlists_doc.hpp"
#include "app/widgets/sort_orders.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::app {

namespace watch_action {
struct Remove {
    std::size_t index = 0;
};
struct MoveToTop {
    std::size_t index = 0;
};
struct MoveToSection {
    std::optional<std::size_t> section;
    std::size_t index = 0;
};
struct Reorder {
    std::size_t from = 0;
    std::size_t to = 0;
};
struct ToggleSection {
    std::size_t index = 0;
};
struct RenameSection {
    std::size_t index = 0;
};
struct RemoveSection {
    std::size_t index = 0;
};
struct OpenChart {
    core::Symbol symbol;
};
}  // namespace watch_action

using WatchlistAction = std::variant<watch_action::Remove, watch_action::MoveToTop, watch_action::MoveToSection,
                                     watch_action::Reorder, watch_action::ToggleSection, watch_action::RenameSection,
                                     watch_action::RemoveSection, watch_action::OpenChart>;

// Applies one action to the items; `rename_text` is the section rename's edit
// text. True when the list changed. An index that names no item does nothing.
bool apply_watchlist_action(std::vector<WatchlistItem>& items, const WatchlistAction& action,
                            std::string_view rename_text);

// The same entries in the same order (a NaN tick would make == say no).
bool same_order(const std::vector<WatchlistItem>& a, const std::vector<WatchlistItem>& b);

// Sorts each run of symbols between section headers by a column (0 ticker,
// 1 last price, 2 change); when that leaves the list as it was, the column is
// sorted the other way, so a second click reverses the first. Whether it was.
bool sort_watchlist_items(std::vector<WatchlistItem>& items, int column, const QuoteLookup& quotes);

}  // namespace orv::app
