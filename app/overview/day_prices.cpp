/*
 * Keeps the overview's tiles and the live quotes in step, in both directions. rebase_overview
 * applies a whole map of day prices, apply_live_price a single tick, and apply_overview_quotes
 * lets streamed quotes move the tiles while the other tiles fill the quote table. Tile prices
 * change through rebase_item, so size and period returns move along with them. Held overviews are
 * shared and treated as read-only: a change is made on a copy, and the pointer is swapped when the
 * copy is complete.
 */
#include "app/overview/day_prices.hpp"

#include "app/hub_events_state.hpp"
#include "data/overview.hpp"
#include "data/overview/day_prices.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace orv::app {

namespace {

// The comparison already turns down NaN, zero and negative values; isfinite is there for infinity.
bool usable_price(double v) { return v > 0.0 && std::isfinite(v); }

// Moves a tile to a new price through the overview row's own re-basing: its
// day change becomes `day_change` (when finite), its longer-period changes
// and its market cap follow the move.
bool rebase_item(data::OverviewItem& item, data::SizeBasis basis, double new_price, double day_change) {
    // Both prices are needed for the move, so an unusable one leaves the item untouched and
    // returns false.
    if (!usable_price(item.price) || !usable_price(new_price)) return false;
    // returns[0] is the day change and the rest are the longer periods. The assertion ties the two
    // array sizes together, as the copies below would otherwise run past an end or leave periods
    // out.
    static_assert(std::tuple_size_v<data::PeriodReturns> ==
                  1 + std::tuple_size_v<decltype(data::OverviewQuote::periods)>);
    data::OverviewQuote row;
    row.size = item.size;
    row.last = item.price;
    row.day_change = item.returns[0];
    std::copy(item.returns.begin() + 1, item.returns.end(), row.periods.begin());
    data::rebase_quote_row(row, data::QuoteUpdate{new_price, day_change, row.further},
                           basis != data::SizeBasis::MarketCap);
    item.size = row.size;
    item.price = row.last;
    item.returns[0] = row.day_change;
    std::copy(row.periods.begin(), row.periods.end(), item.returns.begin() + 1);
    return true;
}

}  // namespace

std::shared_ptr<const data::OverviewData> rebase_overview(const data::OverviewData& data,
                                                          const data::DayPriceMap& prices) {
    auto out = std::make_shared<data::OverviewData>(data);
    for (data::OverviewItem& item : out->items) {
        const auto it = prices.prices.find(item.quote_symbol);
        // A tile without a quote symbol, or without a row in the map, keeps its old values in the
        // copy.
        if (item.quote_symbol.empty() || it == prices.prices.end()) continue;
        const data::DayPrice& row = it->second;
        // When the price cannot be applied, the extended-hours fields are left alone too, so a
        // tile never mixes a new session with an old price.
        if (!rebase_item(item, out->size_basis, row.last, row.change_pct)) continue;
        item.ext_price = row.ext_price;
        item.ext_base = row.regular_close;
        item.ext_time = row.time_ms;
        item.ext_phase = row.phase;
    }
    return out;
}

void apply_live_price(OverviewMarkets& markets, std::string_view symbol_id, double last, double previous_close) {
    if (!usable_price(last)) return;
    // Without a usable previous close the change is NaN, which rebase_item accepts as "no new day
    // change" while the price still moves. With 110 on 100 it is 10.
    const double day_change =
        usable_price(previous_close) ? (last / previous_close - 1.0) * 100.0 : std::numeric_limits<double>::quiet_NaN();
    for (auto& [scope, held] : markets) {
        if (!held) continue;
        // Tiles already at this price do not count as matches, so a repeated tick neither copies
        // the overview nor replaces the pointer.
        auto is_it = [&](const data::OverviewItem& i) {
            return i.symbol && i.symbol->id == symbol_id && i.price != last;
        };
        if (std::ranges::none_of(held->items, is_it)) continue;
        // The tiles are shared with the painter's last frame: a copy takes the price.
        auto moved = std::make_shared<data::OverviewData>(*held);
        for (data::OverviewItem& item : moved->items)
            if (is_it(item)) (void)rebase_item(item, moved->size_basis, last, day_change);
        held = std::move(moved);
    }
}

void apply_overview_quotes(OverviewMarkets& markets, data::MarketScope market, std::span<const std::string> watched,
                           std::unordered_map<std::string, LiveQuote>& live_quotes, const QuoteRowUpdate& update_row) {
    const auto it = markets.find(market);
    if (it == markets.end() || !it->second) return;
    struct Price {
        std::string_view id;
        double last = 0.0, previous = 0.0;
    };
    // The watch can hold a very long watchlist: looked up by hash, not by a scan per tile.
    const std::unordered_set<std::string_view> streamed(watched.begin(), watched.end());
    // An id goes into one list at most: watched ids take the live price into their tile, the
    // others offer their tile's price to the quotes. Gathering both first means the held tiles are
    // read before anything is changed.
    std::vector<Price> rebase, publish;
    for (const data::OverviewItem& item : it->second->items) {
        if (!item.symbol || item.symbol->id.empty()) continue;
        const std::string& id = item.symbol->id;
        if (streamed.contains(id)) {
            if (const auto q = live_quotes.find(id); q != live_quotes.end())
                rebase.push_back({id, q->second.last, q->second.prev_close});
            continue;
        }
        // Works the previous close back from price and day change: 110 at +10% gives 100. A change
        // of -100% divides by zero and a NaN change stays NaN; usable_price drops both.
        const double previous = item.price / (item.returns[0] / 100.0 + 1.0);
        if (item.price > 0.0 && usable_price(previous)) publish.push_back({id, item.price, previous});
    }
    std::shared_ptr<data::OverviewData> moved;
    for (const Price& p : rebase) {
        // A streamed quote without a usable previous close is passed over entirely, unlike in
        // apply_live_price, where the price still moves.
        if (!usable_price(p.previous)) continue;
        auto is_it = [&](const data::OverviewItem& i) { return i.symbol && i.symbol->id == p.id && i.price != p.last; };
        // Looks at the copy once there is one, so when two tiles share a symbol, its second entry
        // finds both already moved and does nothing.
        const data::OverviewData& held = moved ? *moved : *it->second;
        if (std::ranges::none_of(held.items, is_it)) continue;
        // The tiles are shared with the painter's last frame: a copy takes the prices.
        if (!moved) moved = std::make_shared<data::OverviewData>(*it->second);
        const double day_change = (p.last / p.previous - 1.0) * 100.0;
        for (data::OverviewItem& item : moved->items)
            if (is_it(item)) (void)rebase_item(item, moved->size_basis, p.last, day_change);
    }
    // The ids point into the tiles held until the new copy replaces them.
    for (const Price& p : publish) {
        // The callback may be empty. It runs before the table is written, so during the call
        // live_quotes still has the earlier entry for this id, if there was one.
        if (update_row) update_row(p.id, p.last, p.previous);
        live_quotes.insert_or_assign(std::string(p.id), LiveQuote{p.last, p.previous});
    }
    if (moved) it->second = std::move(moved);
}

}  // namespace orv::app
