/*
 * Checks what a new symbol context derives from its compile environment, language version and
 * requested bar capacity, before any bar is stepped, and how the lexer words an error about a byte
 * that isn't UTF-8.
 */
#include <gtest/gtest.h>

#include "pine/compile.hpp"
#include "pine/lexer.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine {
namespace {

std::shared_ptr<const CompileEnv> env(std::string ticker, std::string type, std::string tz) {
    auto e = std::make_shared<CompileEnv>();
    e->symbol.ticker_id = std::move(ticker);
    e->symbol.type = std::move(type);
    e->symbol.timezone = std::move(tz);
    return e;
}

TEST(PineSymbolContext, StartingState) {
    struct Case {
        const char* ticker;
        const char* type;
        const char* tz;
        const char* exchange;
        int kind;
        bool zone;
    };
    // The exchange is the ticker's part before the colon, so plain "AAPL" gives an empty one. A
    // zone name that is unknown or empty leaves zone.iana null instead of failing.
    const Case cases[] = {
        {"BINANCE:BTCUSDT", "crypto", "Etc/UTC", "BINANCE", 0, true},
        {"AAPL", "stock", "America/New_York", "", 1, true},
        {"FX:EURUSD", "forex", "Nowhere/Special", "FX", 4, false},
        {"CME:ES1!", "futures", "", "CME", 5, false},
        {"TVC:SPX", "index", "UTC", "TVC", 3, true},
        {"X:Y", "fund", "UTC", "X", 2, true},
    };
    for (const auto& c : cases) {
        SymbolContext ctx = new_symbol_context(env(c.ticker, c.type, c.tz), 5, 0);
        EXPECT_EQ(ctx.exchange, c.exchange) << c.ticker;
        EXPECT_EQ(ctx.market_kind, c.kind) << c.ticker;
        EXPECT_EQ(ctx.zone.iana != nullptr, c.zone) << c.ticker;
        // The capacity asked for above is 0, which is raised to 1.
        EXPECT_EQ(ctx.bar_capacity, 1u);
        EXPECT_TRUE(ctx.bars.empty());
        EXPECT_FALSE(ctx.broker);
    }
    SymbolContext fold = new_symbol_context(env("A", "stock", "UTC"), 6, 1);
    EXPECT_EQ(fold.version, 6);
    EXPECT_EQ(fold.chart_timeframe, (core::Timeframe{1, core::TimeUnit::Day}));
    EXPECT_EQ(fold.drawing_limits[3], 40);
    // A null environment is accepted, and a capacity above the minimum is kept as given.
    EXPECT_EQ(new_symbol_context(nullptr, 5, 300).bar_capacity, 300u);
}

TEST(PineLexer, MalformedBytesShowAsReplacement) {
    // 0xFF never occurs in UTF-8; the message carries U+FFFD (EF BF BD) in its place, so it stays
    // valid text.
    auto r = pine_lex("x = \xff");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Unexpected character '\xEF\xBF\xBD'.");
}

}  // namespace
}  // namespace orv::pine
