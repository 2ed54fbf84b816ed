#include "app/watchlists/watchlist_quotes.hpp"

#include "app/app.hpp"
#include "app/chart/ui/mapping.hpp"
#include "app/format.hpp"
#include "app/indices/index_symbols.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/widgets/labels.hpp"
#include "base/text.hpp"
#include "core/symbol_text.hpp"

#include <cmath>
#include <unordered_set>

namespace orv::app {

namespace {

constexpr std::string_view kNoValue = "\u2014";

}  // namespace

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

void refresh_watchlist_quotes(App& app) {
    const WatchlistsState& w = app.watchlists;
    std::vector<core::Symbol> listed;
    if (w.active < w.lists.size()) listed = watchlist_symbols(w.lists[w.active].items);
    std::vector<core::Symbol> charts{app.active_slot.chart.symbol};
    for (const auto& slot : app.chart_slots)
        if (slot) charts.push_back(slot->chart.symbol);
    std::vector<core::Symbol> hot;
    for (const QuoteRow& row : app.side.hotlists.rows) hot.push_back(row.symbol);
    QuoteWatch watch = build_quote_watch(
        {listed, app.paper.quote_symbols, custom_index_quote_symbols(app.custom_indices.defs), charts,
         app.symbols.recent_equities, hot});
    app.watchlists.quote_ids.clear();
    for (const core::Symbol& s : watch.symbols) app.watchlists.quote_ids.push_back(s.id);
    if (app.hub)
        data::send_hub_request(app.hub->requests,
                               data::req::WatchQuotes{std::move(watch.symbols), watch.watchlist_count});
}

WatchRowTexts watchlist_row_texts(const std::unordered_map<std::string, LiveQuote>& quotes, const ThemePalette& p,
                                  const core::Symbol& symbol) {
    const auto it = quotes.find(symbol.id);
    if (it == quotes.end()) return {std::string(kNoValue), std::string(kNoValue), p[kFaintText]};
    const double last = it->second.last, prev = it->second.prev_close;
    WatchRowTexts out;
    out.price = std::isfinite(last) ? format_price(last, symbol.tick_size) : std::string(kNoValue);
    if (prev == 0.0) {
        out.change = kNoValue;
        out.colour = p[kFaintText];
        return out;
    }
    const double change = (last / prev - 1.0) * 100.0;
    out.change = signed_percent_text(change);
    if (out.change.empty()) out.change = kNoValue;
    // A change that is not a number reads as a fall: it is not 0 or more.
    out.colour = change >= 0.0 ? p[kUp] : p[kDown];
    return out;
}

}  // namespace orv::app
