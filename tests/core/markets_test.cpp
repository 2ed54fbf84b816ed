/*
 * Tables of inputs and expected answers pin down how an instrument is assigned to a market and
 * what is then known about that market. A symbol goes in with its id and asset class and comes out
 * as one market; a bare exchange code can be asked the same question, or tested for being Indian
 * or a U.S. stock venue. The market is in turn the key to its time zone, city and exchange names.
 * The cases share no state, so rows can be added or moved freely.
 */
#include "core/markets.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <string>

namespace orv::core {
namespace {

TEST(Markets, SymbolsFindTheirMarket) {
    struct Case {
        std::string id;
        AssetClass kind;
        Market want;
    };
    using A = AssetClass;
    // Prefixes are matched exactly, so lower case or a space before the colon makes them unknown.
    // With an unknown or absent prefix the class can still decide: binance:btcusdt is Crypto as
    // crypto but Other as a stock. Under one shared prefix the ticker decides: UKX is London, DXY
    // is FuturesFx and VIX is Other. Likewise /ES and /NQ are FuturesFx while /CL, of the same
    // class, is UnitedStates.
    const Case cases[] = {
        {"BINANCE:BTCUSDT", A::Crypto, Market::Crypto},
        {"NASDAQ:AAPL", A::Stock, Market::UnitedStates},
        {"NSE:RELIANCE", A::Stock, Market::India},
        {"BSE:SENSEX", A::Index, Market::India},
        {"XETR:DAX", A::Index, Market::Frankfurt},
        {"SIX:SMI", A::Index, Market::Zurich},
        {"SSE:000001", A::Index, Market::Shanghai},
        {"TWSE:TAIEX", A::Index, Market::Taipei},
        {"ASX:XJO", A::Index, Market::Sydney},
        {"TSX:TSX", A::Index, Market::Toronto},
        {"BMFBOVESPA:IBOV", A::Index, Market::SaoPaulo},
        {"COMEX:GC1!", A::Commodity, Market::FuturesFx},
        {"FX:EURUSD", A::Forex, Market::FuturesFx},
        {"TVC:UKX", A::Index, Market::London},
        {"TVC:NI225", A::Index, Market::Tokyo},
        {"TVC:CAC40", A::Index, Market::Paris},
        {"TVC:HSI", A::Index, Market::HongKong},
        {"TVC:KOSPI", A::Index, Market::Seoul},
        {"TVC:STI", A::Index, Market::Singapore},
        {"TVC:SX5E", A::Index, Market::Frankfurt},
        {"TVC:US10Y", A::Index, Market::UnitedStates},
        {"TVC:DXY", A::Index, Market::FuturesFx},
        {"TVC:VIX", A::Index, Market::Other},
        {"TASTYTRADE:SPY", A::Fund, Market::UnitedStates},
        {"TASTYTRADE:/ES", A::Futures, Market::FuturesFx},
        {"TASTYTRADE:/NQ", A::Futures, Market::FuturesFx},
        {"TASTYTRADE:/CL", A::Futures, Market::UnitedStates},
        {"ZZZ:FOO", A::Index, Market::Other},
        {"EURUSD", A::Forex, Market::FuturesFx},
        {"BTCUSDT", A::Crypto, Market::Crypto},
        {"binance:btcusdt", A::Stock, Market::Other},
        {"binance:btcusdt", A::Crypto, Market::Crypto},
        {"NYSE :IBM", A::Stock, Market::Other},
        {"tvc:ukx", A::Index, Market::Other},
    };
    for (const auto& c : cases) {
        Symbol s;
        s.id = c.id;
        s.kind = c.kind;
        EXPECT_EQ(market_of_symbol(s), c.want) << c.id;
    }
    // An empty code leaves only the class to go by: a stock then has no home, forex still has one.
    EXPECT_EQ(market_of_exchange("", AssetClass::Stock), Market::Other);
    EXPECT_EQ(market_of_exchange("", AssetClass::Forex), Market::FuturesFx);
}

TEST(Markets, IndianAndUsStockExchanges) {
    struct Case {
        std::string_view code;
        bool indian, us_stock;
    };
    // Codes are compared whole, so a longer code, a trailing space or a full id with its ticker
    // fails both tests.
    const Case cases[] = {
        {"NSE", true, false},   {"BSE", true, false},           {"NYSE", false, true},        {"NASDAQ", false, true},
        {"AMEX", false, true},  {"nse", false, false},          {"Nse", false, false},        {"NSE ", false, false},
        {"NSEX", false, false}, {"NSE:RELIANCE", false, false}, {"", false, false},           {"nyse", false, false},
        {"ARCA", false, false}, {"CBOE", false, false},         {"TASTYTRADE", false, false}, {"SP", false, false},
        {"IBKR", false, false}, {"YAHOO", false, false},        {"BINANCE", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_indian_exchange(c.code), c.indian) << c.code;
        EXPECT_EQ(is_us_stock_exchange(c.code), c.us_stock) << c.code;
        // Every Indian exchange is the India market's; no other code is.
        EXPECT_EQ(market_of_exchange(c.code, AssetClass::Stock) == Market::India, c.indian) << c.code;
    }
}

TEST(Markets, Zones) {
    struct Case {
        Market m;
        std::string zone;
    };
    const Case cases[] = {
        {Market::Other, "UTC"},
        {Market::Crypto, "UTC"},
        {Market::India, "Asia/Kolkata"},
        {Market::UnitedStates, "America/New_York"},
        {Market::FuturesFx, "America/New_York"},
        {Market::SaoPaulo, "America/Sao_Paulo"},
        {Market::Tokyo, "Asia/Tokyo"},
        {Market::Frankfurt, "Europe/Berlin"},
    };
    for (const auto& c : cases) {
        const auto* zone = market_time_zone(c.m);
        ASSERT_NE(zone, nullptr);
        // Comparing addresses is enough, because locate_zone returns a pointer into the loaded
        // zone database.
        EXPECT_EQ(zone, date::locate_zone(c.zone)) << static_cast<int>(c.m);
    }
    // locate_zone throws on a name it doesn't know; this wrapper answers with UTC instead.
    EXPECT_EQ(zone_or_utc("Mars/Olympus_Mons"), date::locate_zone("UTC"));
    // The expected text is UTF-8 bytes. The escape \xA3 ends before the "o" because that is no hex
    // digit.
    EXPECT_EQ(market_city(Market::SaoPaulo), "S\xC3\xA3o Paulo");
    EXPECT_EQ(market_exchange_name(Market::UnitedStates), "NYSE \xC2\xB7 NASDAQ");
}

}  // namespace
}  // namespace orv::core
