// Instruments the program knows without asking a provider: commodity futures,
// spot commodities, world indices (with their Yahoo tickers) and popular symbols.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/symbol.hpp"

namespace orv::core {

struct WorldIndex {
    std::string_view id;
    std::string_view yahoo_ticker;
    std::string_view name;
    std::string_view currency;
    std::string_view zone;
    double tick_size;
};

// The fixed world-index table (31 rows), shared with the Yahoo ticker mapping.
std::span<const WorldIndex> world_index_table();
// The Yahoo ticker of a world-index id, or nothing.
std::optional<std::string_view> world_index_yahoo_ticker(std::string_view id);

// The time zone a symbol's record keeps, its one zone wherever the record is
// made (a stored record keeps the zone it was stored with): a symbol the
// lists below hold keeps the zone of the first list that holds it, in the
// order the symbol search joins them (so COMEX:GC1! is a popular symbol in
// UTC before it is a future in New York); any other takes its exchange's,
// the text before the first ':' or the whole text ("NSE" is India's): New
// York for the U.S. listings, India's and the world indices' markets their
// own, UTC for crypto, the futures and currency markets and the rest.
std::string_view exchange_time_zone(std::string_view symbol_id);

// Records of futures, spot commodities and the catalogue's other symbols,
// each in the zone above.
Symbol futures_symbol_info(std::string_view id, std::string_view description, AssetClass kind,
                           std::string_view currency, double tick_size);
Symbol spot_commodity_symbol(std::string_view ticker, std::string_view description, double tick_size);
Symbol catalogue_symbol_info(std::string_view id, std::string_view description, AssetClass kind,
                             std::string_view currency, double tick_size);

std::vector<Symbol> commodity_futures();
// The two continuous equity-index futures, E-mini S&P 500 and E-mini Nasdaq-100.
std::vector<Symbol> equity_index_futures();
std::vector<Symbol> spot_commodities();
std::vector<Symbol> world_index_symbols();
// The first one is the program's default symbol.
std::vector<Symbol> popular_symbols();

// The tick of a crypto pair that the program lists by itself (onboarding,
// the lab's presets, the demo's lists), by its base asset: one rule, so the
// pair carries one tick, and the demo one price, in every list it is in.
double crypto_pair_tick(std::string_view base);

// The crypto majors (the lab's and screener's universe, onboarding's crypto
// starters), and their pairs against USDT on Binance ("Dogecoin / TetherUS"),
// which the symbol search knows without the exchange's list (the demo,
// before the first download).
struct CryptoMajor {
    std::string_view base, name;
};
std::span<const CryptoMajor> crypto_majors();
Symbol crypto_major_pair(const CryptoMajor& major);
std::vector<Symbol> crypto_major_pairs();

// The keyword of a commodity's built-in icon ("gold", "wti", ...), or nothing.
std::optional<std::string_view> commodity_icon_keyword(const Symbol& symbol);

}  // namespace orv::core
