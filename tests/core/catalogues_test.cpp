#include "core/catalogues.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(futures.front().timezone, "America/New_York");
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
    EXPECT_EQ(popular[3].timezone, "America/New_York");   // AMEX:SPY
    EXPECT_EQ(popular[8].timezone, "Asia/Kolkata");       // NSE:RELIANCE
    EXPECT_EQ(popular[10].timezone, "America/New_York");  // COMEX:GC1!, as the futures list has it
}

TEST(Catalogues, CatalogueZoneIsTheExchanges) {
    struct Case {
        std::string id, zone;
    };
    const Case cases[] = {
        {"NSE:NIFTY", "Asia/Kolkata"},
        {"BSE:SENSEX", "Asia/Kolkata"},
        {"NYSE:IBM", "America/New_York"},
        {"AMEX:SPY", "America/New_York"},
        {"NASDAQ:AAPL", "America/New_York"},
        {"FX:EURUSD", "America/New_York"},
        {"NSE", "Asia/Kolkata"},
        {"nse:NIFTY", "UTC"},
        {"COMEX:GC1!", "America/New_York"},
        {"XETR:SAP", "Europe/Berlin"},
        {"ASX:BHP", "Australia/Sydney"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalogue_symbol_info(c.id, "", AssetClass::Stock, "USD", 0.01).timezone, c.zone) << c.id;
    }
}

}  // namespace
}  // namespace orv::core
