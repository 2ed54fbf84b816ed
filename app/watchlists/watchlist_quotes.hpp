// The one live-quote watch the application keeps in the data hub, led by the
// shown watchlist, and how one symbol's quote reads in a watchlist row.
#pragma once

#include "app/theme.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "core/symbol.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv::data {
struct HubHandles;
}
namespace orv::engine {
struct AlertRuntime;
}

namespace orv::app {

struct Chart;
struct ChartSlot;
struct LiveQuote;

// What the watch and its focus are gathered from besides the lists: the
// symbols paper trading holds, the custom indices' symbols, the charts of the
// layout (the active one and the others), the hotlists' rows, the recently
// opened U.S. stocks and the alerts; and the hub they go to. The indices and
// the hotlists belong to other rooms: the caller hands in how their symbols
// are gathered, which runs only when the watch or its focus is built again.
struct QuoteWatchContext {
    WatchlistsState& watchlists;
    const std::vector<std::string>& paper_symbols;
    std::function<std::vector<core::Symbol>()> index_symbols;
    const Chart& chart;
    const std::vector<std::optional<ChartSlot>>& chart_slots;
    std::function<std::vector<core::Symbol>()> hotlist_symbols;
    const std::vector<core::Symbol>& recent_equities;
    const engine::AlertRuntime& alerts;
    std::optional<data::HubHandles>& hub;
};

// What the watch is built from, in the order it is gathered.
struct QuoteWatchSources {
    std::span<const core::Symbol> watchlist;      // the shown list's symbols, duplicates kept
    std::span<const std::string> paper_ids;       // symbols paper trading holds
    std::span<const core::Symbol> index_symbols;  // custom indices and their members
    std::span<const core::Symbol> chart_symbols;  // active chart, the layout's other charts
    std::span<const core::Symbol> recent_us;      // recently opened U.S. stocks and funds
    std::span<const core::Symbol> hotlist;        // the hotlist's rows, so they keep the one live price
};
struct QuoteWatch {
    std::vector<core::Symbol> symbols;
    std::uint64_t watchlist_count = 0;
};
// The list's symbols as they stand, then every other symbol once (first wins).
QuoteWatch build_quote_watch(const QuoteWatchSources& sources);

// Rebuilds the watch and sends it; it replaces the last one.
void refresh_watchlist_quotes(const QuoteWatchContext& cx);

// The watch's focus, the symbols whose prices are read now: the list's rows
// the panel showed (none while it is not drawn), everything the watch carries
// besides the list (the hotlists' rows shown in the sidebar among it), and the symbols of the active alerts; sorted,
// each once.
std::vector<std::string> quote_focus_ids(std::span<const WatchlistItem> items, std::optional<WatchRowsShown> rows,
                                         const QuoteWatchSources& others, std::span<const std::string> alert_symbols);
// Sends the focus when it changed; once a frame, after the panels were drawn.
void refresh_quote_focus(const QuoteWatchContext& cx);

struct WatchRowTexts {
    std::string price;
    std::string change;
    Rgba colour;
    bool offline = false;  // no price for want of a connection: the change column says so
};
// `no_connection`: the data connection is down, so a symbol without a quote
// reads "Offline" where its change would be.
WatchRowTexts watchlist_row_texts(const std::unordered_map<std::string, LiveQuote>& quotes, const ThemePalette& p,
                                  const core::Symbol& symbol, bool no_connection = false);

}  // namespace orv::app
