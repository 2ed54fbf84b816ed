/*
 * Switches the active chart to another symbol or interval and restarts its data. Both switches
 * reinitialise the chart and end in note_active_symbol, which replaces the hub sessions of the
 * main series and its compares. They act on app.active_slot, so another chart must be made the
 * active one first, as set_interval_in_layout does through with_chart_at. The remaining functions
 * gather parts of App into context objects and pass them to the watchlist and quote code.
 */
#include "app/active_symbol.hpp"

#include "app/app.hpp"
#include "app/active_symbol_state.hpp"
#include "app/chart_slot.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/notes/notes_state.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/indices/index_symbols.hpp"
#include "app/paper/paper_state.hpp"
#include "app/side/side_state.hpp"
#include "app/chart_slots.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/drawings_store.hpp"
#include "base/diag.hpp"
#include "core/markets.hpp"

#include <algorithm>

namespace orv::app {

namespace {

bool us_market(const core::Symbol& s) { return core::market_of_symbol(s) == core::Market::UnitedStates; }

// Without a hub the request is dropped, so callers need not test for one.
void send(App& app, data::HubRequest request) {
    if (app.hub) data::send_hub_request(app.hub->requests, std::move(request));
}

}  // namespace

void set_chart_symbol(core::StoreWrite can_write, App& app, core::Symbol symbol) {
    base::note_action("symbol " + symbol.id);
    // Must come before the chart is reinitialised, while it still holds the old symbol and its
    // drawings; the matching read follows once the new symbol is in place.
    drawings_store_write(can_write, app, true);
    Chart& chart = app.active_slot.chart;
    reinit_chart_symbol(chart, std::move(symbol), chart.tf.count, chart.tf.unit);
    app.active_slot.ui = ChartUiState{};  // no selection, nothing half-placed, no gesture under way
    drawings_store_read(app);
    note_active_symbol(app);
}

// Reads symbol, interval and extended hours from the chart, so they must be set before the call.
void note_active_symbol(App& app) {
    Chart& chart = app.active_slot.chart;
    ActiveSymbolState& s = app.symbols;
    // With no cached quote the field is cleared, or the previous symbol's quote would remain on
    // the chart.
    const auto& cached = app.hub_state.extended_quotes;
    if (auto it = cached.find(chart.symbol.id); it != cached.end()) chart.ext_quote = it->second;
    else chart.ext_quote.reset();

    const bool us = us_market(chart.symbol);
    if (us && (chart.symbol.kind == core::AssetClass::Stock || chart.symbol.kind == core::AssetClass::Fund)) {
        // Removing the symbol before appending it keeps the list free of repeats with the latest
        // at the end. Viewing one of eight again only moves it; a ninth pushes out the oldest.
        std::erase_if(s.recent_equities, [&](const core::Symbol& r) { return r.id == chart.symbol.id; });
        s.recent_equities.push_back(chart.symbol);
        if (s.recent_equities.size() > kRecentEquities) s.recent_equities.erase(s.recent_equities.begin());
    }
    const auto& watched = app.watchlists.quote_ids;
    // Only raises the flag; the watch is not rebuilt here.
    if (std::ranges::find(watched, chart.symbol.id) == watched.end()) s.rebuild_quote_watch = true;

    // The close must carry the old id, so it is sent before the id is replaced.
    send(app, data::req::CloseChart{chart.request_id});
    chart.request_id = data::next_session_id();
    // Extended hours are requested only if the chart has them on, the interval is intraday and the
    // symbol is on the U.S. market.
    const bool ext = chart.ext && core::is_intraday(chart.tf.unit) && us;
    send(app, data::req::OpenChart{chart.symbol, chart.tf, chart.request_id, ext, true});
    for (ChartCompare& c : chart.compares) {
        // An id of 0 means there is no session to close. The bars are cleared because they belong
        // to the old session, and compares are opened without extended hours.
        if (c.request_id != 0) send(app, data::req::CloseChart{c.request_id});
        c.request_id = data::next_session_id();
        c.bars.clear();
        send(app, data::req::OpenChart{c.symbol, chart.tf, c.request_id, false, true});
    }
    app.active_slot.data_requested = true;
}

// Drawings are neither saved nor loaded here, unlike in set_chart_symbol, because the symbol stays
// the same.
void set_chart_interval(App& app, std::uint32_t count, core::TimeUnit unit) {
    Chart& chart = app.active_slot.chart;
    const core::Timeframe tf{count, unit};
    if (chart.tf == tf) return;
    base::note_action("interval " + core::format_timeframe(tf));
    reinit_chart_symbol(chart, chart.symbol, tf.count, tf.unit);
    note_active_symbol(app);
}

// The active chart is already done when the loop starts, so it is skipped. A chart that has the
// interval already keeps its sessions, as set_chart_interval returns early.
void set_interval_in_layout(App& app, std::uint32_t count, core::TimeUnit unit) {
    set_chart_interval(app, count, unit);
    if (!app.layout.sync.interval) return;
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index) with_chart_at(app, i, [&](App& a) { set_chart_interval(a, count, unit); });
}

// The two lambdas refer to lists inside app and read them when called, not when the context is
// built.
QuoteWatchContext quote_watch_context(App& app) {
    auto index_symbols = [&defs = app.custom_indices.defs] { return custom_index_quote_symbols(defs); };
    auto hotlist_symbols = [&rows = app.side.hotlists.rows] {
        std::vector<core::Symbol> out;
        out.reserve(rows.size());
        for (const QuoteRow& row : rows) out.push_back(row.symbol);
        return out;
    };
    return {app.watchlists,
            app.paper.quote_symbols,
            index_symbols,
            app.active_slot.chart,
            app.chart_slots,
            hotlist_symbols,
            app.symbols.recent_equities,
            app.alerts.runtime,
            app.hub};
}

// Not a recursion: the argument's type selects the overload that takes a context.
void refresh_watchlist_quotes(App& app) { refresh_watchlist_quotes(quote_watch_context(app)); }

void refresh_quote_focus(App& app) { refresh_quote_focus(quote_watch_context(app)); }

// The callback holds app by reference, so the context must not outlive it.
WatchlistsContext watchlists_context(App& app) {
    return {app.watchlists, app.notes, app.workspace, other_window_open(app),
            [&app] { refresh_watchlist_quotes(app); }};
}

void watchlist_add_symbol(core::StoreWrite can_write, App& app, const core::Symbol& symbol) {
    watchlist_add_symbol(can_write, watchlists_context(app), symbol);
}

void toggle_watchlist_symbol(core::StoreWrite can_write, App& app, const core::Symbol& symbol) {
    toggle_watchlist_symbol(can_write, watchlists_context(app), symbol);
}

}  // namespace orv::app
