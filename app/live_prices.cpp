// Chart closes into the live quotes, and the latest price of a symbol.
#include "app/live_prices.hpp"

#include "app/chart/mod/chart.hpp"

namespace orv::app {

std::vector<QuoteUpdate> chart_closes_into_quotes(std::span<Chart* const> charts, HubEventsState& state) {
    std::vector<QuoteUpdate> updates;
    // Entries are never added here, so with no quotes nothing could change.
    if (state.live_quotes.empty()) return updates;
    for (const Chart* chart : charts) {
        if (chart->status.kind == ChartStatus::Kind::Loading) continue;
        if (!state.quoted_symbols.empty() && state.quoted_symbols.contains(chart->symbol.id)) continue;
        // In a replay past its start pick the bars end at the replay position.
        if (chart->replay && !chart->replay->picking_start) continue;
        if (chart->bars.empty()) continue;
        const double close = chart->bars.back().close;
        const auto it = state.live_quotes.find(chart->symbol.id);
        // An equal close is no change, so a second call with the same bars returns nothing. Two
        // charts of one symbol are taken in turn: from 100, closes of 101 and 102 give two updates
        // and leave 102.
        if (it == state.live_quotes.end() || it->second.last == close) continue;
        it->second.last = close;
        updates.push_back(QuoteUpdate{chart->symbol.id, close, it->second.prev_close});
    }
    return updates;
}

std::optional<double> latest_price(const Chart& active, const HubEventsState& state, std::string_view symbol_id) {
    if (symbol_id == active.symbol.id) {
        if (!active.replay || !active.replay->layout) {
            // Without bars the answer is none; the live quote is not tried in this case.
            if (active.bars.empty()) return std::nullopt;
            return active.bars.back().close;
        }
        // In a replay with `layout` set, bars is passed over for full_bars; when that is empty the
        // live quote below answers.
        if (!active.replay->full_bars.empty()) return active.replay->full_bars.back().close;
    }
    const auto it = state.live_quotes.find(std::string(symbol_id));
    if (it == state.live_quotes.end()) return std::nullopt;
    return it->second.last;
}

}  // namespace orv::app
