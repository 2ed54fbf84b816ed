#include "app/overview/day_prices.hpp"

#include "data/providers/crypto/day_prices.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {

namespace {

bool usable_price(double v) { return v > 0.0 && std::isfinite(v); }

// Moves a tile to a new price: its day change becomes `day_change` (when
// finite), its longer-period changes and its market cap follow the move.
bool rebase_item(data::OverviewItem& item, data::SizeBasis basis, double new_price, double day_change) {
    const double old_price = item.price;
    if (!usable_price(old_price) || !usable_price(new_price)) return false;
    const double ratio = new_price / old_price;
    if (std::isfinite(day_change)) item.returns[0] = day_change;
    for (std::size_t k = 1; k < item.returns.size(); ++k)
        if (std::isfinite(item.returns[k])) item.returns[k] = ((item.returns[k] / 100.0 + 1.0) * ratio - 1.0) * 100.0;
    if (basis == data::SizeBasis::MarketCap) item.size *= ratio;
    item.price = new_price;
    return true;
}

}  // namespace

std::shared_ptr<const data::OverviewData> rebase_overview(const data::OverviewData& data,
                                                          const data::DayPriceMap& prices) {
    auto out = std::make_shared<data::OverviewData>(data);
    for (data::OverviewItem& item : out->items) {
        const auto it = prices.prices.find(item.quote_symbol);
        if (item.quote_symbol.empty() || it == prices.prices.end()) continue;
        const data::DayPrice& row = it->second;
        if (!rebase_item(item, out->size_basis, row.last, row.change_pct)) continue;
        item.ext_price = row.ext_price;
        item.ext_base = row.regular_close;
        item.ext_time = row.time_ms;
        item.ext_phase = row.phase;
    }
    return out;
}

void apply_live_price(std::map<data::MarketScope, std::shared_ptr<const data::OverviewData>>& markets,
                      std::string_view symbol_id, double last, double previous_close) {
    if (!usable_price(last)) return;
    const double day_change = usable_price(previous_close) ? (last / previous_close - 1.0) * 100.0
                                                           : std::numeric_limits<double>::quiet_NaN();
    for (auto& [scope, held] : markets) {
        if (!held) continue;
        auto is_it = [&](const data::OverviewItem& i) { return i.symbol && i.symbol->id == symbol_id && i.price != last; };
        if (std::ranges::none_of(held->items, is_it)) continue;
        // The tiles are shared with the painter's last frame: a copy takes the price.
        auto moved = std::make_shared<data::OverviewData>(*held);
        for (data::OverviewItem& item : moved->items)
            if (is_it(item)) (void)rebase_item(item, moved->size_basis, last, day_change);
        held = std::move(moved);
    }
}

}  // namespace orv::app
