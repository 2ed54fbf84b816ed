/*
 * Holds fixed tables of futures, spot commodities, world indices, popular symbols and crypto
 * coins, and turns their rows into Symbol records. The list builders run each row of a table
 * through a small converter, and the converters end in one helper that fills the record. The zone
 * comes from a single lookup, which searches the tables in a set order before it falls back on the
 * exchange in the id, so an id that stands in two tables gets the same zone from either. Two
 * further lookups go from a world index to its Yahoo ticker and from a commodity to an icon
 * keyword.
 */
#include "core/catalogues.hpp"

#include "core/index_futures.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"

#include <algorithm>

namespace orv::core {
namespace {

// The currency is a column because the rows mix USD and USX, and the tick is counted in the row's
// own unit: Wheat moves by 0.25 USX, Gold by 0.1 USD. There is no zone column, since
// exchange_time_zone decides it.
struct FuturesRow {
    std::string_view id, description, currency;
    double tick;
};

constexpr FuturesRow futures_rows[] = {
    {"COMEX:GC1!", "Gold", "USD", 0.1},
    {"COMEX:SI1!", "Silver", "USD", 0.005},
    {"NYMEX:PL1!", "Platinum", "USD", 0.1},
    {"NYMEX:PA1!", "Palladium", "USD", 0.5},
    {"COMEX:HG1!", "Copper", "USD", 0.0005},
    {"NYMEX:CL1!", "Crude Oil WTI", "USD", 0.01},
    {"ICEEUR:BRN1!", "Brent Crude Oil", "USD", 0.01},
    {"NYMEX:NG1!", "Natural Gas", "USD", 0.001},
    {"NYMEX:RB1!", "Gasoline RBOB", "USD", 0.0001},
    {"NYMEX:HO1!", "Heating Oil", "USD", 0.0001},
    {"CBOT:ZW1!", "Wheat", "USX", 0.25},
    {"CBOT:ZC1!", "Corn", "USX", 0.25},
    {"CBOT:ZS1!", "Soybeans", "USX", 0.25},
    {"ICEUS:KC1!", "Coffee", "USX", 0.05},
    {"ICEUS:SB1!", "Sugar", "USX", 0.01},
    {"ICEUS:CC1!", "Cocoa", "USD", 1.0},
    {"ICEUS:CT1!", "Cotton", "USX", 0.01},
    {"CME:LE1!", "Live Cattle", "USX", 0.025},
};

// Holds the bare ticker, without an exchange: spot_commodity_symbol puts "OANDA:" before it and
// sets USD for every row, so a row in another currency would need a new column.
struct SpotRow {
    std::string_view ticker, description;
    double tick;
};

constexpr SpotRow spot_rows[] = {
    {"XAUUSD", "Gold Spot / U.S. Dollar", 0.01},
    {"XAGUSD", "Silver Spot / U.S. Dollar", 0.001},
    {"XPTUSD", "Platinum Spot / U.S. Dollar", 0.01},
    {"XPDUSD", "Palladium Spot / U.S. Dollar", 0.01},
    {"XCUUSD", "Copper Spot / U.S. Dollar", 0.0001},
    {"WTICOUSD", "Crude Oil WTI Spot", 0.001},
    {"BCOUSD", "Brent Crude Oil Spot", 0.001},
    {"NATGASUSD", "Natural Gas Spot", 0.0001},
    {"WHEATUSD", "Wheat Spot", 0.001},
    {"CORNUSD", "Corn Spot", 0.001},
    {"SOYBNUSD", "Soybeans Spot", 0.001},
    {"SUGARUSD", "Sugar Spot", 0.00001},
};

constexpr std::string_view ny = "America/New_York";

// Each row names its zone because the prefix of the id can't tell it: TVC:NI225 is in Tokyo and
// TVC:UKX in London. The Yahoo ticker is written out for the same reason, as no rule leads from
// SSE:000001 to 000001.SS. Yields carry "%" in place of a currency.
constexpr WorldIndex world_rows[] = {
    {"SP:SPX", "^GSPC", "S&P 500", "USD", ny, 0.01},
    {"NASDAQ:NDX", "^NDX", "Nasdaq 100", "USD", ny, 0.01},
    {"NASDAQ:IXIC", "^IXIC", "Nasdaq Composite", "USD", ny, 0.01},
    {"DJ:DJI", "^DJI", "Dow Jones Industrial Average", "USD", ny, 0.01},
    {"TVC:RUT", "^RUT", "Russell 2000", "USD", ny, 0.01},
    {"NSE:NIFTY", "^NSEI", "Nifty 50", "INR", "Asia/Kolkata", 0.05},
    {"NSE:BANKNIFTY", "^NSEBANK", "Nifty Bank", "INR", "Asia/Kolkata", 0.05},
    {"BSE:SENSEX", "^BSESN", "S&P BSE Sensex", "INR", "Asia/Kolkata", 0.01},
    {"TVC:NI225", "^N225", "Nikkei 225", "JPY", "Asia/Tokyo", 0.01},
    {"TVC:UKX", "^FTSE", "FTSE 100", "GBP", "Europe/London", 0.01},
    {"XETR:DAX", "^GDAXI", "DAX", "EUR", "Europe/Berlin", 0.01},
    {"TVC:CAC40", "^FCHI", "CAC 40", "EUR", "Europe/Paris", 0.01},
    {"TVC:SX5E", "^STOXX50E", "Euro Stoxx 50", "EUR", "Europe/Berlin", 0.01},
    {"SIX:SMI", "^SSMI", "Swiss Market Index", "CHF", "Europe/Zurich", 0.01},
    {"TVC:HSI", "^HSI", "Hang Seng", "HKD", "Asia/Hong_Kong", 0.01},
    {"SSE:000001", "000001.SS", "SSE Composite", "CNY", "Asia/Shanghai", 0.001},
    {"TVC:KOSPI", "^KS11", "KOSPI", "KRW", "Asia/Seoul", 0.01},
    {"TWSE:TAIEX", "^TWII", "Taiwan Weighted", "TWD", "Asia/Taipei", 0.01},
    {"TVC:STI", "^STI", "Straits Times", "SGD", "Asia/Singapore", 0.01},
    {"ASX:XJO", "^AXJO", "S&P/ASX 200", "AUD", "Australia/Sydney", 0.1},
    {"TSX:TSX", "^GSPTSE", "S&P/TSX Composite", "CAD", "America/Toronto", 0.01},
    {"BMFBOVESPA:IBOV", "^BVSP", "Ibovespa", "BRL", "America/Sao_Paulo", 1.0},
    {"TVC:US03MY", "^IRX", "US 3-month Treasury bill yield", "%", ny, 0.001},
    {"TVC:US05Y", "^FVX", "US 5-year Treasury yield", "%", ny, 0.001},
    {"TVC:US10Y", "^TNX", "US 10-year Treasury yield", "%", ny, 0.001},
    {"TVC:US30Y", "^TYX", "US 30-year Treasury yield", "%", ny, 0.001},
    {"CBOE:VIX", "^VIX", "Cboe Volatility Index", "USD", ny, 0.01},
    {"CBOE:VXN", "^VXN", "Cboe Nasdaq 100 Volatility Index", "USD", ny, 0.01},
    {"TVC:MOVE", "^MOVE", "ICE BofA MOVE Index (bond volatility)", "USD", ny, 0.01},
    {"NSE:INDIAVIX", "^INDIAVIX", "India VIX", "INR", "Asia/Kolkata", 0.0025},
    {"TVC:DXY", "DX-Y.NYB", "U.S. Dollar Index", "USD", ny, 0.001},
};

struct PopularRow {
    std::string_view id, description;
    AssetClass kind;
    std::string_view currency;
    double tick;
};

// Some ids stand in other tables too (COMEX:GC1!, NYMEX:CL1!, NSE:NIFTY, and the BTC, ETH and SOL
// pairs made from the coin list). Their ticks are equal in both places, and a change to one has to
// be made in the other. Adding an id here can also change its zone, because exchange_time_zone
// looks at this table first.
constexpr PopularRow popular_rows[] = {
    {"BINANCE:BTCUSDT", "Bitcoin / TetherUS", AssetClass::Crypto, "USDT", 0.01},
    {"BINANCE:ETHUSDT", "Ethereum / TetherUS", AssetClass::Crypto, "USDT", 0.01},
    {"BINANCE:SOLUSDT", "Solana / TetherUS", AssetClass::Crypto, "USDT", 0.01},
    {"AMEX:SPY", "SPDR S&P 500 ETF", AssetClass::Fund, "USD", 0.01},
    {"NASDAQ:QQQ", "Invesco QQQ Trust", AssetClass::Fund, "USD", 0.01},
    {"NASDAQ:AAPL", "Apple Inc.", AssetClass::Stock, "USD", 0.01},
    {"NASDAQ:NVDA", "NVIDIA Corporation", AssetClass::Stock, "USD", 0.01},
    {"NSE:NIFTY", "Nifty 50 Index", AssetClass::Index, "INR", 0.05},
    {"NSE:RELIANCE", "Reliance Industries", AssetClass::Stock, "INR", 0.05},
    {"FX:EURUSD", "Euro / U.S. Dollar", AssetClass::Forex, "USD", 0.00001},
    {"COMEX:GC1!", "Gold", AssetClass::Commodity, "USD", 0.1},
    {"NYMEX:CL1!", "Crude Oil WTI", AssetClass::Commodity, "USD", 0.01},
};

// The remainder is what commodity_icon_keyword has left of a ticker once it is in capitals and its
// endings are cut off, so it is written in capitals without "1!" or "USD".
struct Keyword {
    std::string_view remainder, keyword;
};

// A commodity has one entry for its future and another for its spot ticker where both exist, such
// as GC and XAU for gold. A new row in the futures or spot table needs its entry here, or it gets
// no icon keyword.
constexpr Keyword keywords[] = {
    {"GC", "gold"},      {"XAU", "gold"},      {"SI", "silver"},     {"XAG", "silver"},     {"PL", "platinum"},
    {"XPT", "platinum"}, {"PA", "palladium"},  {"XPD", "palladium"}, {"HG", "copper"},      {"XCU", "copper"},
    {"CL", "wti"},       {"WTICO", "wti"},     {"BZ", "brent"},      {"BRN", "brent"},      {"BCO", "brent"},
    {"NG", "natgas"},    {"NATGAS", "natgas"}, {"RB", "gasoline"},   {"HO", "heating-oil"}, {"ZW", "wheat"},
    {"WHEAT", "wheat"},  {"ZC", "corn"},       {"CORN", "corn"},     {"ZS", "soybeans"},    {"SOYBN", "soybeans"},
    {"KC", "coffee"},    {"SB", "sugar"},      {"SUGAR", "sugar"},   {"CC", "cocoa"},       {"CT", "cotton"},
    {"LE", "cattle"},
};

// The zone of a record made from an id alone: the U.S. and India keep their
// own, as do the markets of the world indices; the futures and currency
// markets, which trade around the clock, and crypto and the rest keep UTC.
std::string_view exchange_zone(std::string_view id) {
    // A term's exchange, not a symbol id's: a text without a colon is taken
    // whole, so a bare "NSE" trades in India where symbol_exchange gives none.
    const Market m = market_of_exchange(id.substr(0, id.find(':')), AssetClass::Stock);
    // The markets named here share UTC; a value later added to Market would take the default
    // branch and ask market_zone_name for its zone.
    switch (m) {
        case Market::Crypto:
        case Market::FuturesFx:
        case Market::Other: return "UTC";
        default: return market_zone_name(m);
    }
}

// Copies every text into the record, so callers may pass views of strings that end with the call,
// as crypto_major_pair does with the description it joins.
Symbol make(std::string_view id, std::string_view description, AssetClass kind, std::string_view currency, double tick,
            std::string_view zone) {
    Symbol s;
    s.id = std::string(id);
    s.description = std::string(description);
    s.kind = kind;
    s.currency = std::string(currency);
    s.tick_size = tick;
    // No table here has a smallest quantity, so every record made here starts with zero.
    s.min_qty = 0.0;
    s.timezone = std::string(zone);
    return s;
}

// The array is taken by reference so that its length N is deduced, which lets the vector reserve
// its exact size. Records come out in table order, and popular_symbols depends on that for its
// first entry.
template <class Row, std::size_t N, class ToSymbol>
std::vector<Symbol> symbols_from(const Row (&rows)[N], ToSymbol to_symbol) {
    std::vector<Symbol> out;
    out.reserve(N);
    for (const auto& r : rows) out.push_back(to_symbol(r));
    return out;
}

}  // namespace

// The span points at constant data that lives as long as the program, so callers may keep it and
// the texts in it.
std::span<const WorldIndex> world_index_table() { return world_rows; }

std::string_view exchange_time_zone(std::string_view symbol_id) {
    // The lists in the order the symbol search takes them, so that the record
    // a search finds and the zone a record made anywhere else gets agree.
    for (const auto& r : popular_rows)
        if (r.id == symbol_id) return exchange_zone(symbol_id);
    for (const auto& r : futures_rows)
        if (r.id == symbol_id) return ny;
    // Compares the same element, ids[2], that equity_index_futures uses as the record's id; the
    // two must stay on one index or these futures would miss this branch.
    for (const IndexFuture& f : kIndexFutures)
        if (f.ids[2] == symbol_id) return ny;
    // The spot table has no prefix, so the six characters of "OANDA:" are cut before comparing:
    // "OANDA:XAUUSD" is looked up as "XAUUSD". A ticker the table lacks, such as a currency pair,
    // goes on to the checks below.
    if (symbol_id.starts_with("OANDA:")) {
        for (const auto& r : spot_rows)
            if (r.ticker == symbol_id.substr(6)) return ny;
    }
    for (const auto& r : world_rows)
        if (r.id == symbol_id) return r.zone;
    return exchange_zone(symbol_id);
}

// Matches the whole id exactly, capitals included. The view returned points into the constant
// table, not into the argument, so it outlives the caller's string.
std::optional<std::string_view> world_index_yahoo_ticker(std::string_view id) {
    for (const auto& row : world_rows) {
        if (row.id == id) return row.yahoo_ticker;
    }
    return std::nullopt;
}

Symbol futures_symbol_info(std::string_view id, std::string_view description, AssetClass kind,
                           std::string_view currency, double tick_size) {
    return make(id, description, kind, currency, tick_size, exchange_time_zone(id));
}

std::vector<Symbol> equity_index_futures() {
    std::vector<Symbol> out;
    for (const IndexFuture& f : kIndexFutures)
        out.push_back(futures_symbol_info(f.ids[2], f.name, AssetClass::Futures, "USD", 0.25));
    return out;
}

// The full id has to be built before the zone is asked for, because the bare ticker would miss the
// spot branch of exchange_time_zone, which starts from the prefix.
Symbol spot_commodity_symbol(std::string_view ticker, std::string_view description, double tick_size) {
    const std::string id = "OANDA:" + std::string(ticker);
    return make(id, description, AssetClass::Commodity, "USD", tick_size, exchange_time_zone(id));
}

Symbol catalogue_symbol_info(std::string_view id, std::string_view description, AssetClass kind,
                             std::string_view currency, double tick_size) {
    return make(id, description, kind, currency, tick_size, exchange_time_zone(id));
}

// The rows don't all end in one zone: NYMEX:CL1! is also a popular symbol and takes the zone of
// its exchange, while NYMEX:HO1! is found in the futures table and takes New York.
std::vector<Symbol> commodity_futures() {
    return symbols_from(futures_rows, [](const FuturesRow& r) {
        return futures_symbol_info(r.id, r.description, AssetClass::Commodity, r.currency, r.tick);
    });
}

std::vector<Symbol> spot_commodities() {
    return symbols_from(spot_rows,
                        [](const SpotRow& r) { return spot_commodity_symbol(r.ticker, r.description, r.tick); });
}

std::vector<Symbol> world_index_symbols() {
    return symbols_from(world_rows, [](const WorldIndex& r) {
        // Asks the shared lookup and not r.zone, since NSE:NIFTY is a popular symbol as well and
        // its record must get the same zone here as there.
        return make(r.id, r.name, AssetClass::Index, r.currency, r.tick_size, exchange_time_zone(r.id));
    });
}

std::vector<Symbol> popular_symbols() {
    return symbols_from(popular_rows, [](const PopularRow& r) {
        return catalogue_symbol_info(r.id, r.description, r.kind, r.currency, r.tick);
    });
}

namespace {
// The base goes unchanged into the pair's id and into crypto_pair_tick, which compares it exactly,
// so it must be in capitals.
constexpr CryptoMajor kCryptoMajors[] = {
    {"BTC", "Bitcoin"},
    {"ETH", "Ethereum"},
    {"SOL", "Solana"},
    {"BNB", "BNB"},
    {"XRP", "XRP"},
    {"ADA", "Cardano"},
    {"DOGE", "Dogecoin"},
    {"AVAX", "Avalanche"},
    {"LINK", "Chainlink"},
    {"DOT", "Polkadot"},
    {"TRX", "TRON"},
    {"LTC", "Litecoin"},
    {"BCH", "Bitcoin Cash"},
    {"NEAR", "NEAR Protocol"},
    {"ATOM", "Cosmos"},
    {"UNI", "Uniswap"},
    {"ETC", "Ethereum Classic"},
    {"APT", "Aptos"},
    {"ARB", "Arbitrum"},
    {"OP", "Optimism"},
    {"SUI", "Sui"},
    {"FIL", "Filecoin"},
    {"INJ", "Injective"},
    {"AAVE", "Aave"},
};
}  // namespace

std::span<const CryptoMajor> crypto_majors() { return kCryptoMajors; }

// For DOGE this gives the id BINANCE:DOGEUSDT with a tick of 0.0001; for BTC it gives
// BINANCE:BTCUSDT with 0.01, the same id, description and tick as the popular row.
Symbol crypto_major_pair(const CryptoMajor& major) {
    const std::string id = "BINANCE:" + std::string(major.base) + "USDT";
    return make(id, std::string(major.name) + " / TetherUS", AssetClass::Crypto, "USDT", crypto_pair_tick(major.base),
                exchange_time_zone(id));
}

std::vector<Symbol> crypto_major_pairs() { return symbols_from(kCryptoMajors, crypto_major_pair); }

double crypto_pair_tick(std::string_view base) {
    // Coins worth well under a dollar on the exchange quote four decimals.
    return base == "ADA" || base == "XRP" || base == "DOGE" ? 0.0001 : 0.01;
}

std::optional<std::string_view> commodity_icon_keyword(const Symbol& symbol) {
    // The kind is checked before the ticker, so a stock or an index future whose ticker happens to
    // match a remainder gets no commodity icon.
    if (symbol.kind != AssetClass::Commodity) return std::nullopt;
    std::string ticker(symbol_ticker(symbol.id));
    // Changes only the ASCII letters a to z, whatever the locale, so "gc1!" finds the same entry
    // as "GC1!".
    for (char& c : ticker) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The endings come off from the outside in: "BRN1!" becomes "BRN1", then "BRN", and "XAUUSD"
    // becomes "XAU". The "!" has to go first, as it hides the "1" from the next loop. The view
    // looks into the local ticker, but the keyword returned comes from the constant table and
    // stays valid.
    std::string_view rest = ticker;
    while (rest.ends_with('!')) rest.remove_suffix(1);
    while (rest.ends_with('1')) rest.remove_suffix(1);
    while (rest.ends_with("USD")) rest.remove_suffix(3);
    for (const auto& k : keywords) {
        if (k.remainder == rest) return k.keyword;
    }
    return std::nullopt;
}

}  // namespace orv::core
