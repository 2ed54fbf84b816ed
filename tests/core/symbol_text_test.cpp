/*
 * Checks how an id's text is cut into exchange and ticker, and which record is made up for an id
 * when nothing but its text is given. Both work on the text as it stands, without trimming spaces
 * or changing case.
 */
#include "core/symbol_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orv::core {
namespace {

// Later colons stay in the ticker. AAPL and :AAPL give the same two halves, so the halves alone
// cannot rebuild the id.
TEST(SymbolText, SplitsAtTheFirstColon) {
    struct Case {
        std::string id, exchange, ticker;
    };
    const Case cases[] = {
        {"NASDAQ:AAPL", "NASDAQ", "AAPL"},
        {"AAPL", "", "AAPL"},
        {"NSE", "", "NSE"},
        {"TASTYTRADE:/ES:XCME", "TASTYTRADE", "/ES:XCME"},
        {"NASDAQ:AAPL/NASDAQ:MSFT", "NASDAQ", "AAPL/NASDAQ:MSFT"},
        {"A:B:C", "A", "B:C"},
        {":AAPL", "", "AAPL"},
        {"NASDAQ:", "NASDAQ", ""},
        {"", "", ""},
        {" nyse :x ", " nyse ", "x "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(symbol_exchange(c.id), c.exchange) << c.id;
        EXPECT_EQ(symbol_ticker(c.id), c.ticker) << c.id;
    }
}

// The exchange match is exact: BINANCE:BTCUSDT is Crypto, while the lower-case id and the bare
// word BINANCE fall back to Stock.
TEST(SymbolText, DefaultRecordOfAnId) {
    struct Case {
        std::string id;
        AssetClass kind;
    };
    const Case cases[] = {
        {"BINANCE:BTCUSDT", AssetClass::Crypto}, {"binance:btcusdt", AssetClass::Stock}, {"BINANCE", AssetClass::Stock},
        {"BYBIT:BTCUSDT.P", AssetClass::Stock},  {"NASDAQ:AAPL", AssetClass::Stock},
    };
    for (const auto& c : cases) {
        const Symbol s = default_symbol_info(c.id);
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.kind, c.kind) << c.id;
        EXPECT_EQ(s.description, "");
        EXPECT_EQ(s.currency, "");
        EXPECT_EQ(s.tick_size, 0.01);
        EXPECT_EQ(s.min_qty, 0.0);
        EXPECT_EQ(s.timezone, "UTC");
    }
    EXPECT_EQ(default_timezone(), "UTC");
}

}  // namespace
}  // namespace orv::core
