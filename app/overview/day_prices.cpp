#include "app/overview/day_prices.hpp"

#include "data/providers/crypto/day_prices.hpp"

#include <cmath>

namespace orv::app {

std::shared_ptr<const data::OverviewData> rebase_overview(const data::OverviewData& data,
                                                          const data::DayPriceMap& prices) {
    auto out = std::make_shared<data::OverviewData>(data);
    for (data::OverviewItem& item : out->items) {
        const auto it = prices.prices.find(item.quote_symbol);
        if (item.quote_symbol.empty() || it == prices.prices.end()) continue;
        const data::DayPrice& row = it->second;
        const double old_price = item.price, new_price = row.last;
        if (!(old_price > 0.0 && new_price > 0.0 && std::isfinite(old_price) && std::isfinite(new_price))) continue;
        const double ratio = new_price / old_price;
        if (std::isfinite(row.change_pct)) item.returns[0] = row.change_pct;
        for (std::size_t k = 1; k < item.returns.size(); ++k)
            if (std::isfinite(item.returns[k])) item.returns[k] = ((item.returns[k] / 100.0 + 1.0) * ratio - 1.0) * 100.0;
        if (out->size_basis == data::SizeBasis::MarketCap) item.size *= ratio;
        item.price = new_price;
        item.ext_price = row.ext_price;
        item.ext_base = row.regular_close;
        item.ext_time = row.time_ms;
        item.ext_phase = row.phase;
    }
    return out;
}

}  // namespace orv::app
