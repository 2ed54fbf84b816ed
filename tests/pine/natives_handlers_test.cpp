// The built-in table reaches the built-in modules through their handlers.
#include <gtest/gtest.h>

#include <memory>

#include "pine/builtin_table.hpp"
#include "pine/compile.hpp"
#include "pine/natives/time.hpp"
#include "pine/symbol_context.hpp"
#include "tests/pine/handler_call.hpp"

namespace orv::pine {
namespace {

using test_handlers::call;

// An hourly New York chart with two bars. The last one pushed, 09:30, is the current bar for the
// handlers, so tests move time on by pushing another.
SymbolContext context() {
    auto env = std::make_shared<CompileEnv>();
    env->symbol.ticker_id = "BINANCE:BTCUSDT";
    env->symbol.currency = "USDT";
    env->symbol.type = "crypto";
    env->symbol.timezone = "America/New_York";
    env->symbol.mintick = 0.25;
    SymbolContext ctx = new_symbol_context(env, 6, 10);
    ctx.chart_timeframe = {1, core::TimeUnit::Hour};
    ctx.bars.push_back(PineBar{1'705'325'400'000, 1, 2, 0.5, 1.5, 10});  // 2024-01-15 08:30 New York
    ctx.bars.push_back(PineBar{1'705'329'000'000, 1, 2, 0.5, 1.5, 10});  // 09:30
    return ctx;
}

// Calls go by built-in name, and the expected values depend on the context reaching each module:
// its symbol, timeframe, zone and bars.
TEST(PineHandlers, ReachTheModules) {
    SymbolContext ctx = context();
    EXPECT_EQ(call(ctx, "str.upper", {Value::string("straße")}).text(), "STRASSE");
    EXPECT_EQ(call(ctx, "math.round", {Value::floating(2.5)}).i, 3);
    EXPECT_EQ(call(ctx, "math.abs", {Value::integer(-3)}).i, 3);
    EXPECT_EQ(call(ctx, "syminfo.basecurrency", {}).text(), "BTC");
    EXPECT_EQ(call(ctx, "syminfo.pricescale", {}).i, 4);
    EXPECT_EQ(call(ctx, "timeframe.period", {}).text(), "60");
    EXPECT_TRUE(call(ctx, "timeframe.isminutes", {}).flag);
    EXPECT_EQ(call(ctx, "hour", {}).i, 9);
    EXPECT_EQ(call(ctx, "time", {Value::string("D")}).i, 1'705'294'800'000);
    // The fourth argument counts bars back: 1 is the 08:30 bar, and 2 is na because only two bars
    // exist.
    EXPECT_EQ(call(ctx, "time", {Value::na(), Value::na(), Value::na(), Value::integer(1)}).i, 1'705'325'400'000);
    EXPECT_EQ(call(ctx, "time", {Value::na(), Value::na(), Value::na(), Value::integer(2)}).tag, ValueTag::Na);
    // Rounds to the symbol's tick of 0.25: 3.14159 / 0.25 = 12.57, so 13 ticks, or 3.25.
    EXPECT_EQ(call(ctx, "str.tostring", {Value::floating(3.14159), Value::string("format.mintick")}).text(), "3.25");
    EXPECT_EQ(call(ctx, "timestamp", {Value::integer(2024), Value::integer(1), Value::integer(15)}).i,
              1'705'294'800'000);
    // The cell keeps the call's state between bars. The first call fills it and reports no change;
    // the same cell must be passed again for the new day to be seen.
    Value cell = Value::absent();
    EXPECT_FALSE(call(ctx, "timeframe.change", {Value::string("D")}, &cell).flag);
    EXPECT_EQ(cell.tag, ValueTag::TimeState);
    ctx.bars.push_back(PineBar{1'705'382'000'000, 1, 2, 0.5, 1.5, 10});  // next day
    EXPECT_TRUE(call(ctx, "timeframe.change", {Value::string("D")}, &cell).flag);
    // A cell of its own, since fixnan stores the last value that wasn't na here.
    Value held = Value::absent();
    call(ctx, "fixnan", {Value::floating(2)}, &held);
    EXPECT_EQ(call(ctx, "fixnan", {Value::na()}, &held).f, 2.0);
    // Looked up directly because the error itself is wanted.
    auto err = native_lookup("ticker.heikinashi")->handler(ctx, {}, held);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().message, "Heikin Ashi tickers in request.security aren't supported yet.");
}

}  // namespace
}  // namespace orv::pine
