#include "core/catalogues.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/markets.hpp"

namespace orv::core {
namespace {

Symbol sym(std::string id, AssetClass kind) {
    Symbol s;
    s.id = std::move(id);
    s.kind = kind;
    return s;
}

TEST(Catalogues, CommodityIconKeywords) {
    using A = AssetClass;
    struct Case {
        std::string id;
        A kind;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"COMEX:GC1!", A::Commodity, "gold"},
        {"OANDA:XAUUSD", A::Commodity, "gold"},
        {"OANDA:WTICOUSD", A::Commodity, "wti"},
        {"ICEEUR:BRN1!", A::Commodity, "brent"},
        {"OANDA:BCOUSD", A::Commodity, "brent"},
        {"CBOT:ZC1!", A::Commodity, "corn"},
        {"OANDA:CORNUSD", A::Commodity, "corn"},
        {"CME:LE1!", A::Commodity, "cattle"},
        {"NYMEX:HO1!", A::Commodity, "heating-oil"},
        {"comex:gc1!", A::Commodity, "gold"},
        {"GC1!", A::Commodity, "gold"},
        {"COMEX:GC1!", A::Futures, std::nullopt},
        {"COMEX:XX1!", A::Commodity, std::nullopt},
        {"OANDA:USD", A::Commodity, std::nullopt},
        {"NYMEX:NG11!!", A::Commodity, "natgas"},
    };
    for (const auto& c : cases) {
        auto got = commodity_icon_keyword(sym(c.id, c.kind));
        EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.want) << c.id;
    }
}

TEST(Catalogues, ListsInOrderWithTheirRecords) {
    const auto futures = commodity_futures();
    ASSERT_EQ(futures.size(), 18u);
    EXPECT_EQ(futures.front(), futures_symbol_info("COMEX:GC1!", "Gold", AssetClass::Commodity, "USD", 0.1));
    EXPECT_EQ(futures.front().timezone, "UTC");  // COMEX:GC1!, a popular symbol first
    EXPECT_EQ(futures[1].timezone, "America/New_York");
    EXPECT_EQ(futures.back().id, "CME:LE1!");
    EXPECT_EQ(futures.back().currency, "USX");

    const auto spot = spot_commodities();
    ASSERT_EQ(spot.size(), 12u);
    EXPECT_EQ(spot.front().id, "OANDA:XAUUSD");
    EXPECT_EQ(spot.back().id, "OANDA:SUGARUSD");
    EXPECT_EQ(spot.back().tick_size, 0.00001);
    EXPECT_EQ(spot.back().kind, AssetClass::Commodity);

    const auto indices = world_index_symbols();
    ASSERT_EQ(indices.size(), 31u);
    EXPECT_EQ(indices.front().id, "SP:SPX");
    EXPECT_EQ(indices.back().id, "TVC:DXY");
    EXPECT_EQ(indices[24].currency, "%");  // TVC:US10Y
    EXPECT_EQ(world_index_yahoo_ticker("TVC:DXY"), "DX-Y.NYB");
    EXPECT_EQ(world_index_yahoo_ticker("NASDAQ:AAPL"), std::nullopt);
    for (const auto& s : indices) {
        EXPECT_EQ(s.kind, AssetClass::Index);
        EXPECT_EQ(s.min_qty, 0.0);
        EXPECT_NE(zone_or_utc(s.timezone), nullptr);
    }

    const auto popular = popular_symbols();
    ASSERT_EQ(popular.size(), 12u);
    EXPECT_EQ(popular.front().id, "BINANCE:BTCUSDT");
    EXPECT_EQ(popular.front().timezone, "UTC");
    EXPECT_EQ(popular[3].timezone, "America/New_York");  // AMEX:SPY
    EXPECT_EQ(popular[8].timezone, "Asia/Kolkata");      // NSE:RELIANCE
    EXPECT_EQ(popular[9].timezone, "UTC");               // FX:EURUSD
    EXPECT_EQ(popular[10].timezone, "UTC");              // COMEX:GC1!
}

// A symbol's one zone, as the lists of built-in records give it where they
// hold the symbol (the first of them in the order the search joins them),
// else as its exchange gives it.
TEST(Catalogues, ASymbolHasTheZoneItsListsOrItsExchangeGive) {
    struct Case {
        std::string_view id, zone;
    };
    const Case cases[] = {
        // The popular symbols, zoned by their exchange: the futures and
        // currency markets keep UTC, so gold and oil are a popular symbol's
        // before they are a future's.
        {"FX:EURUSD", "UTC"},
        {"COMEX:GC1!", "UTC"},
        {"NYMEX:CL1!", "UTC"},
        {"BINANCE:BTCUSDT", "UTC"},
        {"AMEX:SPY", "America/New_York"},
        {"NSE:NIFTY", "Asia/Kolkata"},
        // The other futures, the E-minis and the spot commodities in New York.
        {"COMEX:SI1!", "America/New_York"},
        {"CBOT:ZC1!", "America/New_York"},
        {"ICEEUR:BRN1!", "America/New_York"},
        {"CME:LE1!", "America/New_York"},
        {"CME:ES1!", "America/New_York"},
        {"CME:NQ1!", "America/New_York"},
        {"OANDA:XAUUSD", "America/New_York"},
        {"OANDA:SUGARUSD", "America/New_York"},
        // The world indices in the zones of their table.
        {"TVC:DXY", "America/New_York"},
        {"SP:SPX", "America/New_York"},
        {"TVC:NI225", "Asia/Tokyo"},
        {"TVC:UKX", "Europe/London"},
        {"XETR:DAX", "Europe/Berlin"},
        {"ASX:XJO", "Australia/Sydney"},
        // Anything else by its exchange.
        {"FX:USDJPY", "UTC"},
        {"OANDA:EURUSD", "UTC"},
        {"OANDA:XAU", "UTC"},
        {"COMEX:GC2!", "UTC"},
        {"CME:6E1!", "UTC"},
        {"ICEEUR:X", "UTC"},
        {"TVC:FOO", "UTC"},
        {"NASDAQ:AAPL", "America/New_York"},
        {"NYSE:IBM", "America/New_York"},
        {"AMEX:XLF", "America/New_York"},
        {"CBOE:VIX9D", "America/New_York"},
        {"TASTYTRADE:AAPL", "America/New_York"},
        {"TASTYTRADE:/ES", "America/New_York"},
        {"IBKR:AAPL", "America/New_York"},
        {"NSE:RELIANCE", "Asia/Kolkata"},
        {"BSE:500325", "Asia/Kolkata"},
        {"NSE", "Asia/Kolkata"},
        {"XETR:SAP", "Europe/Berlin"},
        {"ASX:BHP", "Australia/Sydney"},
        {"TSX:RY", "America/Toronto"},
        {"BINANCE:DOGEUSDT", "UTC"},
        {"nasdaq:AAPL", "UTC"},
        {"YAHOO:AAPL", "UTC"},
        {"AAPL", "UTC"},
        {"EURUSD", "UTC"},
        {"", "UTC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exchange_time_zone(c.id), c.zone) << c.id;
        EXPECT_EQ(catalogue_symbol_info(c.id, "", AssetClass::Stock, "USD", 0.01).timezone, c.zone) << c.id;
        EXPECT_EQ(futures_symbol_info(c.id, "", AssetClass::Futures, "USD", 0.01).timezone, c.zone) << c.id;
    }
}

// Every record the built-in lists hold has its symbol's one zone, whichever
// list it comes from.
TEST(Catalogues, EveryListedRecordHasItsSymbolsZone) {
    for (const auto& list : {popular_symbols(), commodity_futures(), equity_index_futures(), spot_commodities(),
                             world_index_symbols(), crypto_major_pairs()}) {
        for (const Symbol& s : list) EXPECT_EQ(s.timezone, exchange_time_zone(s.id)) << s.id;
    }
}

// Every built-in record fills its seven fields: a pair is found by its
// coin's name too.
TEST(Catalogues, CryptoMajorsCarryTheirNames) {
    const auto pairs = crypto_major_pairs();
    ASSERT_EQ(pairs.size(), crypto_majors().size());
    for (const Symbol& s : pairs) {
        EXPECT_TRUE(s.id.starts_with("BINANCE:") && s.id.ends_with("USDT")) << s.id;
        EXPECT_TRUE(s.description.ends_with(" / TetherUS")) << s.id;
        EXPECT_GT(s.description.size(), std::string_view(" / TetherUS").size()) << s.id;
        EXPECT_EQ(s.kind, AssetClass::Crypto) << s.id;
        EXPECT_EQ(s.currency, "USDT") << s.id;
        EXPECT_GT(s.tick_size, 0.0) << s.id;
        EXPECT_EQ(s.min_qty, 0.0) << s.id;
        EXPECT_EQ(s.timezone, "UTC") << s.id;
    }
    const auto doge =
        std::find_if(pairs.begin(), pairs.end(), [](const Symbol& s) { return s.id == "BINANCE:DOGEUSDT"; });
    ASSERT_NE(doge, pairs.end());
    EXPECT_EQ(doge->description, "Dogecoin / TetherUS");
    EXPECT_EQ(doge->tick_size, 0.0001);
    // The majors the popular list holds too are named as it names them.
    for (const Symbol& p : popular_symbols())
        for (const Symbol& s : pairs)
            if (s.id == p.id) {
                EXPECT_EQ(s.description, p.description) << s.id;
            }
}

}  // namespace
}  // namespace orv::core
