// Keeping the active chart and the data hub in step: another symbol or
// interval on the active chart, and the new data sessions that follow.
#pragma once

#include "app/watchlists/watchlist_ops.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "core/symbol.hpp"
#include "core/timeframe.hpp"
#include "core/store_write.hpp"

#include <cstdint>

namespace orv::app {

class App;

// Loads the symbol into the active chart: the drawings of the symbol left
// are saved, the chart starts afresh at its interval, the new symbol's
// drawings are loaded and new sessions are opened.
void set_chart_symbol(core::StoreWrite can_write, App& app, core::Symbol symbol);

// After the active chart's symbol, interval or extended hours changed: the
// cached extended-hours quote, the recent U.S. equities, the quote watch and
// fresh hub sessions for the main series and every compare.
void note_active_symbol(App& app);

// Another interval on the active chart; nothing happens when it is the same.
void set_chart_interval(App& app, std::uint32_t count, core::TimeUnit unit);
// The interval on the active chart, or on every chart of the layout when
// the layout keeps intervals in step.
void set_interval_in_layout(App& app, std::uint32_t count, core::TimeUnit unit);

// The watchlists and their quote watch over the window's states: the
// contexts, the symbol search's add and toggle, and the quotes asked again.
WatchlistsContext watchlists_context(App& app);
void watchlist_add_symbol(core::StoreWrite can_write, App& app, const core::Symbol& symbol);
void toggle_watchlist_symbol(core::StoreWrite can_write, App& app, const core::Symbol& symbol);
QuoteWatchContext quote_watch_context(App& app);
void refresh_watchlist_quotes(App& app);
void refresh_quote_focus(App& app);

}  // namespace orv::app
