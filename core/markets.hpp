// Markets: the exchange calendar a symbol trades on, found from its exchange
// code or its whole id, and the time zone that calendar is stated in.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/symbol.hpp"

namespace date {
class time_zone;
}

namespace orv::core {

// 0-12 follow calendar tables; the rest have fixed rules. No market has 17.
enum class Market : std::uint8_t {
    Tokyo = 0,
    London = 1,
    Frankfurt = 2,
    Paris = 3,
    Zurich = 4,
    HongKong = 5,
    Shanghai = 6,
    Seoul = 7,
    Taipei = 8,
    Singapore = 9,
    Sydney = 10,
    Toronto = 11,
    SaoPaulo = 12,
    Crypto = 13,
    FuturesFx = 14,
    UnitedStates = 15,
    India = 16,
    Other = 18,
};

constexpr bool is_table_market(Market m) { return static_cast<std::uint8_t>(m) <= 12; }

// Exact, case-sensitive lookups; unknown codes fall to the kind. No allocation.
Market market_of_exchange(std::string_view code, AssetClass kind);
Market market_of_symbol(const Symbol& symbol);
Market market_of_symbol_id(std::string_view id, AssetClass kind);

// The two Indian stock exchanges ("NSE", "BSE"), where Indian symbols take
// their data, their lakh-and-crore figures and their own corporate actions.
bool is_indian_exchange(std::string_view code);
// The three U.S. stock listings ("NYSE", "NASDAQ", "AMEX"): the exchanges of
// U.S. shares, which U.S. stock data services serve. Not every code of the
// U.S. market (indices, options, brokers) is one.
bool is_us_stock_exchange(std::string_view code);

// The IANA name of the zone a market's calendar is stated in.
std::string_view market_zone_name(Market m);

// The zone from the time-zone database; UTC when the database lacks it.
const date::time_zone* market_time_zone(Market m);
// A zone by its IANA name; null when the name is empty or the database lacks it.
const date::time_zone* find_zone(std::string_view name);
// A zone by name, UTC when unknown (nullptr only when the database has no UTC either).
const date::time_zone* zone_or_utc(std::string_view name);

// Texts shown next to a market (empty for the markets without a place).
std::string_view market_city(Market m);
std::string_view market_exchange_name(Market m);

}  // namespace orv::core
