// Reading the exchanges' instrument lists into symbol records, Binance's
// 24-hour tickers into usable crypto rows, and the preferred spot listing of
// each crypto base asset. Rows that are not traded are skipped silently; rows
// whose tick size or lot step no market could have are refused and counted.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/symbol.hpp"
#include "data/reply_json.hpp"

namespace orv::data {

// One element of a Binance `symbols` array (spot or USD-M futures).
std::optional<core::Symbol> parse_binance_exchange_info(const nlohmann::json& element);
// Its LOT_SIZE step, when it names a usable one.
std::optional<double> parse_binance_filters(const nlohmann::json& element);

struct ParsedSymbols {
    std::vector<core::Symbol> symbols;
    std::size_t refused = 0;  // rows left out for an infinite, zero, negative, tiny or huge increment
};

// What one element of an instrument list comes to: a symbol, nothing (not
// traded, not ours), or refused for an unusable tick size or lot step.
struct ListRow {
    std::optional<core::Symbol> symbol;
    bool refused = false;
};
void add_row(ParsedSymbols& out, ListRow row);

// One element of each list, for readers that take a long list one element at a time.
ListRow binance_spot_row(const nlohmann::json& element);
ListRow binance_perpetual_row(const nlohmann::json& element);
ListRow bybit_spot_row(const nlohmann::json& element);
ListRow bybit_linear_row(const nlohmann::json& element);
ListRow okx_spot_row(const nlohmann::json& element);
ListRow okx_swap_row(const nlohmann::json& element);
ListRow coinbase_row(const nlohmann::json& element);
ListRow kraken_pair_row(const nlohmann::json& element);  // a value of Kraken's `result` object

// Every element of `list` (an array's elements, an object's member values) in
// order through `row`; a list of the other shape gives nothing.
ParsedSymbols parse_list(const nlohmann::json& list, ListShape shape, ListRow (*row)(const nlohmann::json&));

struct TickerRow {
    std::string base;  // the ticker's symbol without "USDT", as the exchange spells it
    double quote_volume = 0;
    double last_price = 0;
    double change_pct = 0;  // percent, not a fraction
};

// The USDT pairs of Binance's 24-hour ticker array that are real crypto
// assets: no stablecoins, wrapped or staked tokens, tokenised funds or
// leveraged tokens.
std::vector<TickerRow> parse_binance_tickers(const nlohmann::json& tickers);

// (quote rank, exchange rank): smaller is preferred.
std::pair<int, int> listing_preference(const core::Symbol& symbol);

// Upper-case base asset ("BTC") to its preferred spot listing.
std::unordered_map<std::string, core::Symbol> crypto_base_lookup(const std::vector<core::Symbol>& symbols);

}  // namespace orv::data
