/*
 * Maps a symbol to its market, and a market to its texts and time zone. A whole id is looked up in
 * special_ids first; without a hit its exchange code goes through exchange_codes, and a code not
 * listed there is settled by the asset class. The texts and zone names come from info_of, and the
 * zone pointers are built from it once and shared by later calls.
 */
#include "core/markets.hpp"
#include "core/symbol_text.hpp"

#include <date/tz.h>

#include <array>
#include <string>

namespace orv::core {
namespace {

// A row of either table below: code is an exchange code in exchange_codes and a whole symbol id in
// special_ids.
struct Code {
    std::string_view code;
    Market market;
};

// Searched from the top, and the first match wins, so a second row for the same code would not be
// reached.
constexpr Code exchange_codes[] = {
    {"NYSE", Market::UnitedStates},
    {"AMEX", Market::UnitedStates},
    {"CBOE", Market::UnitedStates},
    {"NASDAQ", Market::UnitedStates},
    {"TASTYTRADE", Market::UnitedStates},
    {"SP", Market::UnitedStates},
    {"DJ", Market::UnitedStates},
    {"CME", Market::FuturesFx},
    {"CBOT", Market::FuturesFx},
    {"COMEX", Market::FuturesFx},
    {"NYMEX", Market::FuturesFx},
    {"ICEUS", Market::FuturesFx},
    {"ICEEUR", Market::FuturesFx},
    {"OANDA", Market::FuturesFx},
    {"FX", Market::FuturesFx},
    {"BINANCE", Market::Crypto},
    {"COINBASE", Market::Crypto},
    {"KRAKEN", Market::Crypto},
    {"BYBIT", Market::Crypto},
    {"OKX", Market::Crypto},
    {"NSE", Market::India},
    {"BSE", Market::India},
    {"XETR", Market::Frankfurt},
    {"SIX", Market::Zurich},
    {"SSE", Market::Shanghai},
    {"TWSE", Market::Taipei},
    {"ASX", Market::Sydney},
    {"TSX", Market::Toronto},
    {"BMFBOVESPA", Market::SaoPaulo},
    {"IBKR", Market::UnitedStates},
};

// Ids whose exchange code does not tell the market. TASTYTRADE:/ES is a future, while the code
// TASTYTRADE alone gives UnitedStates; TVC has no row above, so that code would fall to the asset
// class.
constexpr Code special_ids[] = {
    {"TVC:RUT", Market::UnitedStates},   {"TVC:MOVE", Market::UnitedStates},    {"TVC:US03MY", Market::UnitedStates},
    {"TVC:US05Y", Market::UnitedStates}, {"TVC:US10Y", Market::UnitedStates},   {"TVC:US30Y", Market::UnitedStates},
    {"TVC:DXY", Market::FuturesFx},      {"TASTYTRADE:/ES", Market::FuturesFx}, {"TASTYTRADE:/NQ", Market::FuturesFx},
    {"TVC:NI225", Market::Tokyo},        {"TVC:UKX", Market::London},           {"TVC:SX5E", Market::Frankfurt},
    {"TVC:CAC40", Market::Paris},        {"TVC:HSI", Market::HongKong},         {"TVC:KOSPI", Market::Seoul},
    {"TVC:STI", Market::Singapore},
};

struct Info {
    std::string_view zone, city, exchange;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// market added without a row.
constexpr Info info_of(Market m) {
    switch (m) {
        case Market::Tokyo: return {"Asia/Tokyo", "Tokyo", "Japan Exchange Group"};
        case Market::London: return {"Europe/London", "London", "London Stock Exchange"};
        case Market::Frankfurt: return {"Europe/Berlin", "Frankfurt", "Xetra"};
        case Market::Paris: return {"Europe/Paris", "Paris", "Euronext Paris"};
        case Market::Zurich: return {"Europe/Zurich", "Zurich", "SIX Swiss Exchange"};
        case Market::HongKong: return {"Asia/Hong_Kong", "Hong Kong", "Hong Kong Exchanges"};
        case Market::Shanghai: return {"Asia/Shanghai", "Shanghai", "Shanghai Stock Exchange"};
        case Market::Seoul: return {"Asia/Seoul", "Seoul", "Korea Exchange"};
        case Market::Taipei: return {"Asia/Taipei", "Taipei", "Taiwan Stock Exchange"};
        case Market::Singapore: return {"Asia/Singapore", "Singapore", "Singapore Exchange"};
        case Market::Sydney: return {"Australia/Sydney", "Sydney", "ASX"};
        case Market::Toronto: return {"America/Toronto", "Toronto", "Toronto Stock Exchange"};
        // The escapes are the UTF-8 bytes of an a with a tilde; the o after them is no hex digit,
        // so the escape ends before it.
        case Market::SaoPaulo: return {"America/Sao_Paulo", "S\xC3\xA3o Paulo", "B3"};
        case Market::Crypto: return {"UTC", "", ""};
        case Market::FuturesFx: return {"America/New_York", "", ""};
        case Market::UnitedStates: return {"America/New_York", "US Markets", "NYSE \xC2\xB7 NASDAQ"};
        case Market::India: return {"Asia/Kolkata", "Indian Markets", "NSE \xC2\xB7 BSE"};
        case Market::Other: return {"UTC", "", ""};
    }
    // Reached by a value that is no enumerator, such as the 17 that market_time_zone passes while
    // filling its array.
    return {"UTC", "", ""};
}

}  // namespace

Market market_of_exchange(std::string_view code, AssetClass kind) {
    for (const auto& c : exchange_codes) {
        if (c.code == code) return c.market;
    }
    // An unlisted code with AssetClass::Forex gives FuturesFx; a class other than the two named
    // here gives Other, whose zone is UTC.
    switch (kind) {
        case AssetClass::Crypto: return Market::Crypto;
        case AssetClass::Forex: return Market::FuturesFx;
        default: return Market::Other;
    }
}

bool is_indian_exchange(std::string_view code) { return code == "NSE" || code == "BSE"; }

bool is_us_stock_exchange(std::string_view code) { return code == "NYSE" || code == "NASDAQ" || code == "AMEX"; }

Market market_of_symbol_id(std::string_view id, AssetClass kind) {
    for (const auto& s : special_ids) {
        if (s.code == id) return s.market;
    }
    return market_of_exchange(symbol_exchange(id), kind);
}

Market market_of_symbol(const Symbol& symbol) { return market_of_symbol_id(symbol.id, symbol.kind); }

std::string_view market_zone_name(Market m) { return info_of(m).zone; }

std::string_view market_city(Market m) { return info_of(m).city; }
std::string_view market_exchange_name(Market m) { return info_of(m).exchange; }

const date::time_zone* find_zone(std::string_view name) {
    // An empty name is never a zone; answering early spares a thrown look-up.
    if (name.empty()) return nullptr;
    // locate_zone reports an unknown name by throwing; the catch turns that into null, so callers
    // can test a pointer.
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

const date::time_zone* zone_or_utc(std::string_view name) {
    if (const auto* z = find_zone(name)) return z;
    return find_zone("UTC");
}

const date::time_zone* market_time_zone(Market m) {
    // Looked up once per market; the zone database is read-only after loading.
    static const std::array<const date::time_zone*, 19> zones = [] {
        // Market values index the array directly, and the largest, Other, is 18, hence 19 entries.
        // A market with a higher value needs a larger array, or the range check below gives it
        // UTC.
        std::array<const date::time_zone*, 19> z{};
        for (std::uint8_t i = 0; i < z.size(); ++i) z[i] = zone_or_utc(info_of(static_cast<Market>(i)).zone);
        return z;
    }();
    const auto i = static_cast<std::uint8_t>(m);
    return i < zones.size() ? zones[i] : zone_or_utc("UTC");
}

}  // namespace orv::core
