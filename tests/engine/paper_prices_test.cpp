// Paper trading at prices at and below zero (spreads and some futures trade
// there), and a frame in which several symbols move at once.
#include "engine/paper/account.hpp"
#include "engine/paper/fills.hpp"
#include "engine/paper/orders.hpp"
#include "engine/paper/step.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::engine {
namespace {

OrderRequest spread_order(Kind kind, bool buy, double qty) {
    return OrderRequest{.symbol = "NYMEX:CL1!", .currency = "USD", .kind = kind, .qty = qty, .buy = buy};
}

TEST(PaperPricesBelowZero, AreTradedAsPrices) {
    struct Case {
        const char* name;
        double price;
        bool buy;
        double commission_pct, slippage_pct;
        double fill_price, commission;
    };
    const Case cases[] = {
        {"a market buy at -2.5", -2.5, true, 0, 0, -2.5, 0},
        {"a market sell at -2.5", -2.5, false, 0, 0, -2.5, 0},
        {"a market buy at zero", 0, true, 0, 0, 0, 0},
        {"commission of the price's magnitude", -2.5, true, 1, 0, -2.5, 10 * 2.5 * 0.01},
        {"slippage makes a buy pay more below zero too", -2.5, true, 0, 1, -2.5 * 0.99, 0},
        {"slippage makes a sell get less below zero too", -2.5, false, 0, 1, -2.5 * 1.01, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Account a = new_paper_account("Paper account", 1000);
        a.commission_pct = c.commission_pct;
        a.slippage_pct = c.slippage_pct;
        const auto placed = place_paper_order(a, spread_order(Kind::market(), c.buy, 10), c.price, 1);
        ASSERT_TRUE(placed) << placed.error();
        ASSERT_EQ(a.fills.size(), 1u);
        EXPECT_DOUBLE_EQ(a.fills[0].price, c.fill_price);
        EXPECT_DOUBLE_EQ(a.fills[0].commission, c.commission);
        EXPECT_GE(a.fills[0].commission, 0);
        EXPECT_DOUBLE_EQ(a.marks.at("NYMEX:CL1!"), c.price);
        ASSERT_EQ(a.positions.size(), 1u);
        EXPECT_DOUBLE_EQ(a.positions[0].qty, c.buy ? 10 : -10);
        // A position's margin is worth its price's magnitude.
        EXPECT_DOUBLE_EQ(paper_margin_used(a), 10 * std::abs(c.price));
    }
}

TEST(PaperPricesBelowZero, AShortOpenedAboveZeroIsCoveredBelowIt) {
    Account a = new_paper_account("Paper account", 1000);
    ASSERT_TRUE(place_paper_order(a, spread_order(Kind::market(), false, 10), 1.0, 1));
    // Its stop-loss child below zero triggers when the price falls through it.
    OrderRequest r = spread_order(Kind::market(), true, 5);
    r.stop_loss = -3;
    ASSERT_TRUE(place_paper_order(a, r, 0.5, 2));
    EXPECT_DOUBLE_EQ(a.positions[0].qty, -5);
    std::vector<PaperFill> fills;
    account_price_step(a, "NYMEX:CL1!", -2, 3, fills);
    EXPECT_TRUE(fills.empty());
    ASSERT_TRUE(close_position(a, "NYMEX:CL1!", -2, 4));
    EXPECT_TRUE(a.positions.empty());
    EXPECT_DOUBLE_EQ(a.fills.back().price, -2);
    // 10 sold at 1, 5 bought back at 0.5 and 5 at -2.
    EXPECT_DOUBLE_EQ(a.balance, 1000 + 5 * 0.5 + 5 * 3);
}

TEST(PaperPricesBelowZero, AStopLossBelowZeroTriggers) {
    Account a = new_paper_account("Paper account", 1000);
    OrderRequest r = spread_order(Kind::market(), true, 10);
    r.stop_loss = -1;
    ASSERT_TRUE(place_paper_order(a, r, 1.0, 1));
    std::vector<PaperFill> fills;
    account_price_step(a, "NYMEX:CL1!", -0.5, 2, fills);
    EXPECT_TRUE(fills.empty());
    account_price_step(a, "NYMEX:CL1!", -1.5, 3, fills);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_DOUBLE_EQ(fills[0].price, -1.5);
    EXPECT_TRUE(a.positions.empty());
}

TEST(PaperPricesBelowZero, NoPriceIsNotAPriceBelowZero) {
    Account a = new_paper_account("Paper account", 1000);
    const auto placed = place_paper_order(a, spread_order(Kind::market(), true, 1), std::nan(""), 1);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "No price yet for this symbol.");
    const auto zero = place_paper_order(a, spread_order(Kind::market(), true, 1), 0.0, 1);
    EXPECT_TRUE(zero) << zero.error();
}

// The frame of the case: a short of 500 of one symbol and a long of
// 500 of another, both at 100, both at 80 in one frame. Valued at the frame's
// prices equity is 10,000 against 8,000 of margin: no call, whichever symbol
// sorts first.
TEST(PaperFrames, EveryMarkIsSetBeforeTheMarginTest) {
    struct Case {
        const char* name;
        std::string shorted, longed;
    };
    const Case cases[] = {
        {"the long sorts first", "NASDAQ:AAPL", "BINANCE:BTCUSDT"},
        {"the short sorts first", "BINANCE:BTCUSDT", "NASDAQ:AAPL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Account a = new_paper_account("Paper account", 10000);
        a.leverage = 10;
        a.positions.push_back({.symbol = c.shorted, .qty = -500, .avg = 100});
        a.positions.push_back({.symbol = c.longed, .qty = 500, .avg = 100});
        a.marks = {{c.shorted, 100}, {c.longed, 100}};
        std::map<std::string, double, std::less<>> last{{c.shorted, 100}, {c.longed, 100}};
        std::vector<std::string> quotes;
        const PriceLookup lookup = [](std::string_view) -> std::optional<double> { return 80.0; };
        Account* accounts[] = {&a};
        const PaperStepOutcome out = run_paper_step(accounts, "", lookup, last, quotes, 2);
        EXPECT_TRUE(out.fill_texts.empty());
        EXPECT_TRUE(out.notices.empty());
        EXPECT_EQ(a.positions.size(), 2u);
        EXPECT_DOUBLE_EQ(a.balance, 10000);
        EXPECT_DOUBLE_EQ(paper_equity(a), 10000);
    }
}

// A call closes at this frame's prices: both symbols fall and the account is
// called at the prices of the frame.
TEST(PaperFrames, AMarginCallClosesAtTheFramesPrices) {
    // Equity 1,000 - 250 - 200 = 550 against 1,910 of margin at leverage 5.
    Account a = new_paper_account("Paper account", 1000);
    a.leverage = 5;
    a.positions.push_back({.symbol = "X:A", .qty = 50, .avg = 100});
    a.positions.push_back({.symbol = "X:B", .qty = 50, .avg = 100});
    a.marks = {{"X:A", 100}, {"X:B", 100}};
    std::map<std::string, double, std::less<>> last{{"X:A", 100}, {"X:B", 100}};
    std::vector<std::string> quotes;
    const PriceLookup lookup = [](std::string_view s) -> std::optional<double> { return s == "X:A" ? 95.0 : 96.0; };
    Account* accounts[] = {&a};
    const PaperStepOutcome out = run_paper_step(accounts, "", lookup, last, quotes, 2);
    ASSERT_EQ(a.fills.size(), 2u);
    EXPECT_DOUBLE_EQ(a.fills[0].price, 95);
    EXPECT_DOUBLE_EQ(a.fills[1].price, 96);
    EXPECT_TRUE(a.positions.empty());
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text, kMarginCall);
}

}  // namespace
}  // namespace orv::engine
