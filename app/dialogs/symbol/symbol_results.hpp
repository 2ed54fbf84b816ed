// The symbol search's result rows, drawn in the dialog's scroll area: logo,
// ticker and description with the search text highlighted, price and change,
// the kind and exchange, and the watchlist star.
#pragma once

#include "app/dialogs/symbol/symbol_rows.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv::app {

struct DialogEnv;
struct HubEventsState;
struct LogoState;
struct WatchlistsState;

// What the rows read besides their own: the logos, the active watchlist (its
// stars) and the live quotes the hub has sent.
struct SymbolResultsContext {
    const LogoState& logos;
    const WatchlistsState& watchlists;
    const HubEventsState& hub_state;
};

struct SymbolRowsOut {
    std::optional<std::size_t> chosen;  // a row clicked
    std::optional<std::size_t> star;    // a row whose watchlist star was clicked
};

inline constexpr std::string_view kNoSymbolsMatch = "No symbols match.";
// Under "No symbols match." when the typed text holds a comma: the search
// takes one symbol or formula, so a list is looked up as one name.
inline constexpr std::string_view kOneSymbolAtATime =
    "Type one symbol or formula at a time: a list with commas is searched as one name.";

SymbolRowsOut symbol_search_results(DialogEnv& env, const SymbolResultsContext& cx, const std::vector<ResultRow>& rows,
                                    std::size_t selected,
                                    const std::unordered_map<std::string, std::pair<double, double>>& quotes,
                                    bool star_allowed, std::string_view highlight, bool moved, bool comma_list = false);

// "+1.25%", "-0.40%", "0.00%" of last against previous close; "—" when not finite.
std::string change_text(double last, double prev_close);

}  // namespace orv::app
