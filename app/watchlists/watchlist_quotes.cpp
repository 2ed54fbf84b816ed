/*
 * Builds the two requests that tell the hub which symbols to quote, and the texts a watchlist row
 * shows for a quote. The watch covers the active list plus the symbols used elsewhere; the focus
 * narrows the list's share to the rows on screen and adds the symbols of active alerts. Both draw
 * on the same gathered sources and share WatchlistsState: each new watch raises a counter there,
 * which makes the next focus refresh rebuild its ids. The focus is sent again only when its set of
 * ids changes.
 */
#include "app/watchlists/watchlist_quotes.hpp"

#include "app/connection_text.hpp"

#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "data/hub_messages.hpp"
#include "app/chart/view/mapping.hpp"
#include "app/format.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "app/widgets/labels.hpp"
#include "base/text.hpp"
#include "core/symbol_text.hpp"
#include "engine/alerts/alert_runtime.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <unordered_set>

namespace orv::app {

namespace {

constexpr std::string_view kNoValue = "\u2014";

}  // namespace

// The shown list comes first, unchanged and with its duplicates, so watchlist_count marks where it
// ends; later sources add only ids not seen yet. A list of A, B, A with charts B and C gives A, B,
// A, C and a count of 3.
QuoteWatch build_quote_watch(const QuoteWatchSources& in) {
    QuoteWatch out;
    out.symbols.assign(in.watchlist.begin(), in.watchlist.end());
    out.watchlist_count = in.watchlist.size();
    std::unordered_set<std::string> seen;
    for (const core::Symbol& s : in.watchlist) seen.insert(s.id);
    auto add = [&](const core::Symbol& s) {
        if (seen.insert(s.id).second) out.symbols.push_back(s);
    };
    for (const std::string& id : in.paper_ids) add(core::default_symbol_info(id));
    for (const core::Symbol& s : in.index_symbols) add(s);
    for (const core::Symbol& s : in.chart_symbols) add(s);
    for (const core::Symbol& s : in.recent_us) add(s);
    for (const core::Symbol& s : in.hotlist) add(s);
    return out;
}

namespace {

// What the watch is led by besides the shown list, gathered once for the
// watch and for its focus alike.
struct OtherQuoteSymbols {
    std::vector<core::Symbol> index_symbols;
    std::vector<core::Symbol> charts;
    std::vector<core::Symbol> hotlist;  // the sidebar hotlists' rows, priced like any watched symbol
};

OtherQuoteSymbols other_quote_symbols(const QuoteWatchContext& cx) {
    OtherQuoteSymbols o;
    o.index_symbols = cx.index_symbols();
    o.charts.push_back(cx.chart.symbol);
    // Repeats, such as a slot showing the main chart's symbol, may stay here: both the watch and
    // the focus drop them later.
    for (const auto& slot : cx.chart_slots)
        if (slot) o.charts.push_back(slot->chart.symbol);
    o.hotlist = cx.hotlist_symbols();
    return o;
}

// Whether the active alerts still price the symbols the focus was built with.
bool same_alert_symbols(const engine::AlertRuntime& alerts, const std::vector<std::string>& kept) {
    // Compares in alert order, so a mere reordering reads as a change; that costs a rebuild, not a
    // request, since the rebuilt ids are sorted.
    std::size_t k = 0;
    for (const engine::AlertEntry& e : alerts.alerts) {
        if (!e.alert.active) continue;
        if (k >= kept.size() || kept[k] != e.alert.symbol) return false;
        ++k;
    }
    // Catches alerts that went away: with A and B kept and only A still active, k ends at 1, not
    // 2.
    return k == kept.size();
}

}  // namespace

void refresh_watchlist_quotes(const QuoteWatchContext& cx) {
    WatchlistsState& w = cx.watchlists;
    std::vector<core::Symbol> listed;
    if (w.active < w.lists.size()) listed = watchlist_symbols(w.lists[w.active].items);
    const OtherQuoteSymbols others = other_quote_symbols(cx);
    QuoteWatch watch = build_quote_watch(
        {listed, cx.paper_symbols, others.index_symbols, others.charts, cx.recent_equities, others.hotlist});
    // The ids must be copied before the request below moves the symbols out of the watch.
    w.quote_ids.clear();
    for (const core::Symbol& s : watch.symbols) w.quote_ids.push_back(s.id);
    ++w.quote_watches;
    if (cx.hub)
        data::send_hub_request(cx.hub->requests,
                               data::req::WatchQuotes{std::move(watch.symbols), watch.watchlist_count});
}

std::vector<std::string> quote_focus_ids(std::span<const WatchlistItem> items, std::optional<WatchRowsShown> rows,
                                         const QuoteWatchSources& others, std::span<const std::string> alert_symbols) {
    std::vector<std::string> ids;
    // Section headers take up an index but give no id. With 12 items, first 10 and count 5, only
    // items 10 and 11 are looked at.
    if (rows)
        for (std::size_t i = rows->first; i < items.size() && i < rows->first + rows->count; ++i)
            if (const auto* s = std::get_if<core::Symbol>(&items[i])) ids.push_back(s->id);
    for (const std::string& id : others.paper_ids) ids.push_back(id);
    for (const auto* list : {&others.index_symbols, &others.chart_symbols, &others.recent_us, &others.hotlist})
        for (const core::Symbol& s : *list) ids.push_back(s.id);
    for (const std::string& id : alert_symbols) ids.push_back(id);
    // Sorting makes the result independent of source order, so the caller can compare two focuses
    // with ==; unique also needs equal ids side by side.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void refresh_quote_focus(const QuoteWatchContext& cx) {
    WatchlistsState& w = cx.watchlists;
    QuoteFocusSent& f = w.focus;
    // Taking the rows out means they count for one call: unless they are set again before the next
    // one, the list's rows leave the focus.
    std::optional<WatchRowsShown> rows = std::exchange(w.rows_shown, std::nullopt);
    // A cheap test that avoids gathering symbols. A changed chart or list alone does not get past
    // it until refresh_watchlist_quotes has raised quote_watches.
    if (f.sent && f.rows == rows && f.watch == w.quote_watches && same_alert_symbols(cx.alerts, f.alert_symbols))
        return;
    f.rows = rows;
    f.watch = w.quote_watches;
    f.alert_symbols.clear();
    for (const engine::AlertEntry& e : cx.alerts.alerts)
        if (e.alert.active) f.alert_symbols.push_back(e.alert.symbol);
    std::span<const WatchlistItem> items;
    // The row range belongs to the list it was recorded for; if another list is active by now,
    // items stays empty rather than picking that list's symbols by the wrong indices.
    if (rows && w.active < w.lists.size() && w.lists[w.active].id == rows->list) items = w.lists[w.active].items;
    const OtherQuoteSymbols others = other_quote_symbols(cx);
    std::vector<std::string> ids = quote_focus_ids(
        items, rows, {{}, cx.paper_symbols, others.index_symbols, others.charts, cx.recent_equities, others.hotlist},
        f.alert_symbols);
    // Different rows can still yield the same ids, for instance when a scroll only uncovers a
    // section header.
    if (f.sent && ids == f.ids) return;
    f.ids = ids;
    f.sent = true;
    if (cx.hub) data::send_hub_request(cx.hub->requests, data::req::FocusQuotes{std::move(ids)});
}

WatchRowTexts watchlist_row_texts(const std::unordered_map<std::string, LiveQuote>& quotes, const ThemePalette& p,
                                  const core::Symbol& symbol, bool no_connection) {
    const auto it = quotes.find(symbol.id);
    // Being offline matters only for a symbol without a quote; one that has a quote keeps showing
    // it.
    if (it == quotes.end() && no_connection)
        return {std::string(kNoValue), std::string(kOfflineWord), p[kFaintText], true};
    if (it == quotes.end()) return {std::string(kNoValue), std::string(kNoValue), p[kFaintText]};
    const double last = it->second.last, prev = it->second.prev_close;
    WatchRowTexts out;
    out.price = std::isfinite(last) ? format_price(last, symbol.tick_size) : std::string(kNoValue);
    // Without a previous close there is nothing to divide by, so the price stands alone with a
    // dash for the change.
    if (prev == 0.0) {
        out.change = kNoValue;
        out.colour = p[kFaintText];
        return out;
    }
    // A last price of 110 against a previous close of 100 gives 10, in percent.
    const double change = (last / prev - 1.0) * 100.0;
    out.change = signed_percent_text(change);
    if (out.change.empty()) out.change = kNoValue;
    // A change that is not a number reads as a fall: it is not 0 or more.
    out.colour = sign_colour(p, change);
    return out;
}

}  // namespace orv::app
