#include "app/multi/live_prices.hpp"

#include "data/providers/yahoo/ticker.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

bool usable(double v) { return std::isfinite(v) && v > 0.0; }

// Every row of the market with this ticker not already at `last`, re-based to it.
void rebase_rows(OverviewMarket& market, std::string_view ticker, double last, double previous) {
    const double change = (last / previous - 1.0) * 100.0;
    for (data::OverviewQuote& row : market.rows) {
        if (row.ticker != ticker || row.last == last) continue;  // a NaN last always differs
        data::rebase_quote_row(row, data::QuoteUpdate{last, change, row.further}, market.size_is_volume);
    }
}

struct Published {
    std::string key;
    double last = 0.0;
    double previous = 0.0;
};

}  // namespace

void apply_overview_quotes(OverviewQuotes& markets, std::uint8_t market,
                           const std::vector<std::string>& watchlist_quote_symbols,
                           std::unordered_map<std::string, LiveQuote>& live_quotes, const QuoteRowUpdate& update_row) {
    const auto it = markets.find(market);
    if (it == markets.end()) return;
    OverviewMarket& m = it->second;
    std::vector<Published> rebase, publish;
    for (const data::OverviewQuote& row : m.rows) {
        if (std::ranges::find(watchlist_quote_symbols, row.symbol_id) != watchlist_quote_symbols.end()) {
            if (const auto q = live_quotes.find(row.symbol_id); q != live_quotes.end())
                rebase.push_back({row.ticker, q->second.last, q->second.prev_close});
            continue;
        }
        const double previous = row.last / (row.day_change / 100.0 + 1.0);
        if (row.last > 0.0 && usable(previous)) publish.push_back({row.symbol_id, row.last, previous});
    }
    for (const Published& p : rebase)
        if (!p.key.empty() && usable(p.previous)) rebase_rows(m, p.key, p.last, p.previous);
    for (const Published& p : publish) {
        if (update_row) update_row(p.key, p.last, p.previous);
        live_quotes.insert_or_assign(p.key, LiveQuote{p.last, p.previous});
    }
}

void apply_live_price(OverviewQuotes& markets, std::string_view symbol_id, double last, double previous_close) {
    if (!usable(last)) return;
    constexpr std::string_view kBinance = "BINANCE:";
    const std::string ticker = symbol_id.size() > kBinance.size() && symbol_id.starts_with(kBinance)
                                   ? std::string(symbol_id.substr(kBinance.size()))
                               : symbol_id == kBinance ? std::string()
                                                       : data::yahoo_ticker_for(symbol_id);
    if (ticker.empty() || !usable(previous_close)) return;
    for (auto& [key, market] : markets) rebase_rows(market, ticker, last, previous_close);
}

}  // namespace orv::app
