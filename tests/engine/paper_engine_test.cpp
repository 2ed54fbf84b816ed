#include "engine/paper/account.hpp"
#include "engine/paper/fills.hpp"
#include "engine/paper/orders.hpp"
#include "engine/paper/step.hpp"
#include "engine/trade_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::engine {
namespace {

const double kPaperNaN = std::numeric_limits<double>::quiet_NaN();
const double kPaperInf = std::numeric_limits<double>::infinity();

Account paper_flat(double commission = 0.0, double slippage = 0.0) {
    Account a = new_paper_account("Paper account", 100000.0);
    a.commission_pct = commission;
    a.slippage_pct = slippage;
    return a;
}

OrderRequest paper_req(Kind kind, bool buy, double qty, std::string symbol = "NASDAQ:AAPL") {
    return OrderRequest{.symbol = std::move(symbol), .currency = "USD", .kind = kind, .qty = qty, .buy = buy};
}

// One working order, a path of prices, and where and how it fills.
struct TriggerCase {
    const char* name;
    Kind kind;
    bool buy;
    double commission_pct;
    double slippage_pct;
    double placed_at;          // the price when it is placed
    std::vector<double> path;  // prices seen afterwards, one frame each
    int fills_at;              // index into path of the filling price, -1 never
    double fill_price;         // after slippage
    double commission;         // of the fill, account currency
};

TEST(PaperTriggers, KindsTriggersAndFills) {
    const TriggerCase cases[] = {
        {"buy limit fills at the price seen, not at its limit",
         Kind::limit_at(100),
         true,
         0,
         0,
         101,
         {101, 99.5},
         1,
         99.5,
         0},
        {"buy limit: 100.5 no, 100 yes", Kind::limit_at(100), true, 0, 0, 101, {100.5, 100}, 1, 100, 0},
        {"sell limit never slips", Kind::limit_at(110), false, 0, 0.5, 105, {109, 111}, 1, 111, 0},
        {"sell stop with slippage 0.1 %", Kind::stop_at(95), false, 0, 0.1, 100, {96, 94}, 1, 93.906, 0},
        {"buy stop slips up and pays commission",
         Kind::stop_at(105),
         true,
         0.1,
         0.5,
         100,
         {104, 106},
         1,
         106.53,
         0.10653},
        {"buy stop limit arms above and fills back inside",
         Kind::stop_limit(105, 106),
         true,
         0,
         0.5,
         100,
         {108, 105.5},
         1,
         105.5,
         0},
        {"sell stop limit arms and fills in one price", Kind::stop_limit(95, 94), false, 0, 0, 100, {94.5}, 0, 94.5, 0},
        {"sell stop limit armed below its limit waits",
         Kind::stop_limit(95, 94),
         false,
         0,
         0,
         100,
         {93.5, 96},
         1,
         96,
         0},
        {"sell trailing follows the high", Kind::trailing(2, 0), false, 0, 0, 100, {103, 101.5, 100.9}, 2, 100.9, 0},
        {"sell trailing 100,103,101.5,101", Kind::trailing(2, 0), false, 0, 0, 100, {103, 101.5, 101}, 2, 101, 0},
        {"buy trailing follows the low and slips", Kind::trailing(2, 0), true, 0, 1, 100, {97, 98, 99}, 2, 99.99, 0},
        {"buy limit never reached", Kind::limit_at(90), true, 0, 0, 100, {95, 91, 120}, -1, 0, 0},
        {"sell limit exactly at its limit", Kind::limit_at(110), false, 0, 0, 105, {109, 110}, 1, 110, 0},
        {"buy stop exactly at its stop", Kind::stop_at(105), true, 0, 0, 100, {104, 105}, 1, 105, 0},
        {"sell stop exactly at its stop", Kind::stop_at(95), false, 0, 0, 100, {96, 95}, 1, 95, 0},
        {"buy stop limit arms exactly at its stop", Kind::stop_limit(105, 106), true, 0, 0, 100, {105}, 0, 105, 0},
        {"sell stop limit arms exactly at its stop", Kind::stop_limit(95, 94), false, 0, 0, 100, {95}, 0, 95, 0},
        {"buy stop limit fills exactly at its limit",
         Kind::stop_limit(105, 106),
         true,
         0,
         0,
         100,
         {108, 106},
         1,
         106,
         0},
        {"sell stop limit fills exactly at its limit", Kind::stop_limit(95, 94), false, 0, 0, 100, {93, 94}, 1, 94, 0},
        {"buy stop limit under its stop waits, though its limit is met",
         Kind::stop_limit(105, 106),
         true,
         0,
         0,
         100,
         {101, 120},
         -1,
         0,
         0},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Account a = paper_flat(c.commission_pct, c.slippage_pct);
        const auto id = place_paper_order(a, paper_req(c.kind, c.buy, 1.0), c.placed_at, 1000);
        ASSERT_TRUE(id.has_value()) << id.error();
        std::vector<PaperFill> fills;
        int filled_at = -1;
        for (std::size_t i = 0; i < c.path.size(); ++i) {
            account_price_step(a, "NASDAQ:AAPL", c.path[i], 2000 + std::int64_t(i), fills);
            if (!fills.empty() && filled_at < 0) filled_at = int(i);
        }
        EXPECT_EQ(filled_at, c.fills_at);
        if (c.fills_at < 0) {
            EXPECT_EQ(a.orders.size(), 1u);
            continue;
        }
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NEAR(fills[0].price, c.fill_price, 1e-9);
        EXPECT_NEAR(fills[0].commission, c.commission, 1e-9);
        EXPECT_NEAR(fills[0].realized, -c.commission, 1e-9);
        EXPECT_EQ(fills[0].order, *id);
        EXPECT_TRUE(a.orders.empty());
        ASSERT_EQ(a.positions.size(), 1u);
        EXPECT_DOUBLE_EQ(a.positions[0].qty, c.buy ? 1.0 : -1.0);
        EXPECT_NEAR(a.balance, 100000.0 - c.commission, 1e-9);
    }
}

TEST(PaperTriggers, ArmingAndBestStayWhenNothingTriggers) {
    PaperOrder sl{.buy = true, .kind = Kind::stop_limit(105, 100)};
    EXPECT_FALSE(order_triggers(sl, 106));
    EXPECT_TRUE(sl.kind.armed);
    EXPECT_FALSE(order_triggers(sl, 104));  // armed stays armed, still above the limit
    EXPECT_TRUE(order_triggers(sl, 99));
    PaperOrder tr{.buy = false, .kind = Kind::trailing(2, kPaperNaN)};
    EXPECT_FALSE(order_triggers(tr, 50));
    EXPECT_EQ(tr.kind.best, 50);
}

struct FillCase {
    const char* name;
    double start_qty, start_avg;  // 0 qty: flat
    bool buy;
    double qty, price;
    double realized;
    double end_qty, end_avg;
    bool reopened;
};

TEST(PaperFills, PositionsAndRealized) {
    const FillCase cases[] = {
        {"partial close of a long", 10, 100, false, 4, 110, 40, 6, 100, false},
        {"a long flips short", 10, 100, false, 15, 90, -100, -5, 90, true},
        {"a short closes at a profit", -10, 50, true, 10, 40, 100, 0, 0, false},
        {"adding averages", 10, 100, true, 10, 110, 0, 20, 105, false},
        {"opening", 0, 0, true, 3, 20, 0, 3, 20, true},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        Account a = paper_flat();
        if (c.start_qty != 0)
            a.positions.push_back({.symbol = "X:Y", .qty = c.start_qty, .avg = c.start_avg, .opened = 1});
        PaperOrder o{.id = 9, .symbol = "X:Y", .buy = c.buy, .qty = c.qty, .kind = Kind::market()};
        const auto fill = fill_order(a, o, c.price, 50);
        ASSERT_TRUE(fill);
        EXPECT_DOUBLE_EQ(fill->realized, c.realized);
        EXPECT_DOUBLE_EQ(a.balance, 100000.0 + c.realized);
        if (c.end_qty == 0) {
            EXPECT_TRUE(a.positions.empty());
            continue;
        }
        ASSERT_EQ(a.positions.size(), 1u);
        EXPECT_DOUBLE_EQ(a.positions[0].qty, c.end_qty);
        EXPECT_DOUBLE_EQ(a.positions[0].avg, c.end_avg);
        EXPECT_EQ(a.positions[0].opened, c.reopened ? 50 : 1);
    }
}

TEST(PaperFills, ReduceOnlyCutsOrDoesNothing) {
    Account a = paper_flat();
    a.positions.push_back({.symbol = "X:Y", .qty = 5, .avg = 10});
    a.orders.push_back({.id = 3, .symbol = "X:Y", .buy = false, .qty = 1, .kind = Kind::stop_at(1), .oco = 7});
    PaperOrder o{
        .id = 4, .symbol = "X:Y", .buy = false, .qty = 20, .kind = Kind::limit_at(12), .oco = 7, .reduce_only = true};
    const auto fill = fill_order(a, o, 12, 1);
    ASSERT_TRUE(fill);
    EXPECT_DOUBLE_EQ(fill->qty, 5);
    EXPECT_TRUE(a.orders.empty());  // its group partner went first
    // Against no position it only removes its partners.
    a.orders.push_back({.id = 5, .symbol = "X:Y", .buy = true, .qty = 1, .kind = Kind::stop_at(1), .oco = 8});
    PaperOrder again = o;
    again.oco = 8;
    EXPECT_FALSE(fill_order(a, again, 12, 2));
    EXPECT_TRUE(a.orders.empty());
    // A reduce-only order the way of the position adds nothing.
    Account b = paper_flat();
    b.positions.push_back({.symbol = "X:Y", .qty = 5, .avg = 10});
    const PaperOrder more{.id = 6, .symbol = "X:Y", .buy = true, .qty = 2, .kind = Kind::market(), .reduce_only = true};
    EXPECT_FALSE(fill_order(b, more, 12, 3));
    ASSERT_EQ(b.positions.size(), 1u);
    EXPECT_EQ(b.positions[0].qty, 5);
}

TEST(PaperFills, ReduceOnlyOrdersGoWithTheirOwnPositionOnly) {
    auto two_positions = [] {
        Account a = paper_flat();
        a.positions.push_back({.symbol = "X:Y", .qty = 5, .avg = 10});
        a.positions.push_back({.symbol = "Z:Z", .qty = 3, .avg = 10});
        a.orders.push_back(
            {.id = 1, .symbol = "X:Y", .buy = false, .qty = 5, .kind = Kind::limit_at(20), .reduce_only = true});
        a.orders.push_back(
            {.id = 2, .symbol = "Z:Z", .buy = false, .qty = 3, .kind = Kind::limit_at(20), .reduce_only = true});
        return a;
    };
    // Closed by a fill of the position's size.
    Account a = two_positions();
    ASSERT_TRUE(fill_order(a, {.id = 3, .symbol = "X:Y", .buy = false, .qty = 5, .kind = Kind::market()}, 11, 1));
    ASSERT_EQ(a.orders.size(), 1u);
    EXPECT_EQ(a.orders[0].id, 2u);
    // Closed by hand.
    Account b = two_positions();
    ASSERT_TRUE(close_position(b, "X:Y", 11, 1));
    ASSERT_EQ(b.orders.size(), 1u);
    EXPECT_EQ(b.orders[0].id, 2u);
}

TEST(PaperFills, ChildrenFormOneGroupAndCancelEachOther) {
    Account a = paper_flat();
    a.next_id = 5;
    PaperOrder entry{
        .id = 4, .symbol = "X:Y", .buy = true, .qty = 10, .kind = Kind::market(), .take_profit = 110, .stop_loss = 95};
    ASSERT_TRUE(fill_order(a, entry, 100, 1));
    ASSERT_EQ(a.orders.size(), 2u);
    EXPECT_EQ(a.orders[0].id, 6u);
    EXPECT_EQ(a.orders[0].kind, Kind::limit_at(110));
    EXPECT_EQ(a.orders[1].id, 7u);
    EXPECT_EQ(a.orders[1].kind, Kind::stop_at(95));
    for (const PaperOrder& c : a.orders) {
        EXPECT_EQ(c.oco, std::optional<std::uint64_t>(5));
        EXPECT_TRUE(c.reduce_only);
        EXPECT_FALSE(c.buy);
        EXPECT_EQ(c.qty, 10);
    }
    EXPECT_EQ(a.next_id, 8u);
    // The stop-loss triggers; the take-profit goes with it.
    std::vector<PaperFill> fills;
    account_price_step(a, "X:Y", 94, 2, fills);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].order, 7u);
    EXPECT_TRUE(a.orders.empty());
    EXPECT_TRUE(a.positions.empty());
    EXPECT_DOUBLE_EQ(a.balance, 100000.0 - 60.0);
}

TEST(PaperFills, EntryBeyondItsStopLossStopsOutAtOnce) {
    Account a = paper_flat();
    OrderRequest r = paper_req(Kind::limit_at(100), true, 1);
    r.stop_loss = 95;
    ASSERT_TRUE(place_paper_order(a, r, 120, 1));
    std::vector<PaperFill> fills;
    account_price_step(a, "NASDAQ:AAPL", 90, 2, fills);
    ASSERT_EQ(fills.size(), 2u);  // the entry, then its stop-loss at the same price
    EXPECT_TRUE(a.positions.empty());
}

TEST(PaperFills, ClosingByHandRemovesTheChildren) {
    Account a = paper_flat(0, 0.5);
    a.positions.push_back({.symbol = "X:Y", .qty = -5, .avg = 100});
    a.orders.push_back(
        {.id = 1, .symbol = "X:Y", .buy = true, .qty = 5, .kind = Kind::stop_at(120), .oco = 2, .reduce_only = true});
    a.orders.push_back({.id = 3, .symbol = "X:Y", .buy = true, .qty = 1, .kind = Kind::limit_at(50)});
    ASSERT_TRUE(close_position(a, "X:Y", 100, 9));
    EXPECT_TRUE(a.positions.empty());
    ASSERT_EQ(a.orders.size(), 1u);
    EXPECT_EQ(a.orders[0].id, 3u);
    EXPECT_DOUBLE_EQ(a.fills.back().price, 100.5);
    EXPECT_TRUE(a.fills.back().buy);
}

TEST(PaperFills, NoFillAtAPriceThatIsNotAPrice) {
    // A price at or below zero is a price (tests/engine/paper_prices_test.cpp).
    for (double bad : {kPaperNaN, kPaperInf, -kPaperInf}) {
        SCOPED_TRACE(bad);
        Account a = paper_flat();
        a.positions.push_back({.symbol = "X:Y", .qty = 2, .avg = 100});
        EXPECT_FALSE(close_position(a, "X:Y", bad, 1).has_value());
        EXPECT_EQ(a.positions.size(), 1u);
        EXPECT_TRUE(a.fills.empty());
        // The fill itself refuses too, whoever calls it.
        const PaperOrder o{.id = 7, .symbol = "X:Y", .buy = true, .qty = 1, .kind = Kind::market()};
        EXPECT_FALSE(fill_order(a, o, bad, 1).has_value());
        ASSERT_EQ(a.positions.size(), 1u);
        EXPECT_EQ(a.positions[0].qty, 2);
        EXPECT_TRUE(a.fills.empty());
        const auto placed = place_paper_order(a, paper_req(Kind::market(), true, 1, "X:Y"), bad, 1);
        ASSERT_FALSE(placed);
        EXPECT_EQ(placed.error(), "No price yet for this symbol.");
        EXPECT_TRUE(a.fills.empty());
        EXPECT_DOUBLE_EQ(a.balance, 100000.0);
    }
}

struct PlaceCase {
    const char* name;
    OrderRequest request;
    std::optional<double> price;
    const char* refusal;  // nullptr: accepted
};

OrderRequest with_brackets(OrderRequest r, std::optional<double> tp, std::optional<double> sl) {
    r.take_profit = tp;
    r.stop_loss = sl;
    return r;
}

TEST(PaperPlacement, Refusals) {
    const PlaceCase cases[] = {
        {"zero quantity", paper_req(Kind::limit_at(1), true, 0), 1, "Enter a quantity above zero."},
        {"NaN quantity", paper_req(Kind::limit_at(1), true, kPaperNaN), 1, "Enter a quantity above zero."},
        {"limit without price", paper_req(Kind::limit_at(0), true, 1), 1, "Enter a price."},
        {"stop limit with limit 0", paper_req(Kind::stop_limit(5, 0), true, 1), 1,
         "Enter both the stop and the limit price."},
        {"trailing without offset", paper_req(Kind::trailing(0, 0), true, 1), 1,
         "Enter how far the stop trails the price."},
        {"buy limit with take-profit at entry", with_brackets(paper_req(Kind::limit_at(100), true, 1), 100, {}), 1,
         "The take-profit has to be above the entry price."},
        {"buy limit with a tight bracket", with_brackets(paper_req(Kind::limit_at(100), true, 1), 100.01, 99.99), 1,
         nullptr},
        {"sell stop with stop-loss below", with_brackets(paper_req(Kind::stop_at(50), false, 1), {}, 49), 1,
         "The stop-loss has to be above the entry price."},
        {"market without a price before its take-profit", with_brackets(paper_req(Kind::market(), true, 1), 1, {}),
         std::nullopt, "No price yet for this symbol."},
        {"trailing checks around price plus offset", with_brackets(paper_req(Kind::trailing(2, 0), true, 1), 102, {}),
         100, "The take-profit has to be above the entry price."},
        {"a take-profit that is not a number", with_brackets(paper_req(Kind::limit_at(100), true, 1), kPaperNaN, {}), 1,
         "Enter a take-profit and stop-loss that are prices."},
        {"too big for the cash", paper_req(Kind::market(), true, 2000), 100, "Not enough buying power for this order."},
        {"sell trailing checks around price less offset",
         with_brackets(paper_req(Kind::trailing(2, 0), false, 1), {}, 99), 100, nullptr},
        {"buy limit with stop-loss at entry", with_brackets(paper_req(Kind::limit_at(100), true, 1), {}, 100), 1,
         "The stop-loss has to be below the entry price."},
        {"a limit order waits for a price", paper_req(Kind::limit_at(100), true, 1), std::nullopt, nullptr},
        {"a trailing stop needs a price to start from", paper_req(Kind::trailing(2, 0), true, 1), std::nullopt,
         "No price yet for this symbol."},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Account a = paper_flat();
        const auto got = place_paper_order(a, c.request, c.price, 1);
        if (!c.refusal) {
            EXPECT_TRUE(got.has_value());
            continue;
        }
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), c.refusal);
    }
}

TEST(PaperPlacement, IdsAfterRefusals) {
    Account a = paper_flat();
    // No price: the id is used up.
    EXPECT_FALSE(place_paper_order(a, paper_req(Kind::market(), true, 1), std::nullopt, 1));
    // No buying power: the id is given back.
    EXPECT_FALSE(place_paper_order(a, paper_req(Kind::market(), true, 1e9), 100.0, 1));
    const auto id = place_paper_order(a, paper_req(Kind::limit_at(90), true, 1), 100.0, 1);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, 2u);
    EXPECT_EQ(a.orders.back().placed, 1);
}

TEST(PaperPlacement, TrailingStartsFromThePrice) {
    Account a = paper_flat();
    ASSERT_TRUE(place_paper_order(a, paper_req(Kind::trailing(2, 0), true, 1), 100.0, 1));
    EXPECT_EQ(a.orders[0].kind.best, 100);
    EXPECT_EQ(order_level(a.orders[0]), std::optional<double>(102));
    ASSERT_TRUE(place_paper_order(a, paper_req(Kind::trailing(2, 0), false, 1), 100.0, 1));
    EXPECT_EQ(order_level(a.orders[1]), std::optional<double>(98));
}

TEST(PaperBuyingPower, CommissionAndSlippageCount) {
    Account a = paper_flat(0.1, 0.05);
    a.balance = a.initial = 1001.5;
    PaperOrder o{.symbol = "X:Y", .buy = true, .qty = 10, .kind = Kind::market()};
    EXPECT_TRUE(check_buying_power(a, o, 100));
    a.balance = 1001.49;
    EXPECT_FALSE(check_buying_power(a, o, 100));
}

TEST(PaperBuyingPower, ShrinkingPassesAndNaNRefuses) {
    Account a = paper_flat();
    a.balance = -5000;
    a.positions.push_back({.symbol = "X:Y", .qty = 10, .avg = 100});
    PaperOrder sell{.symbol = "X:Y", .buy = false, .qty = 4, .kind = Kind::market()};
    EXPECT_TRUE(check_buying_power(a, sell, 100));
    Account b = paper_flat();
    PaperOrder buy{.symbol = "X:Y", .buy = true, .qty = 1, .kind = Kind::market()};
    EXPECT_FALSE(check_buying_power(b, buy, kPaperNaN));
    b.balance = kPaperNaN;
    EXPECT_FALSE(check_buying_power(b, buy, 10));
}

TEST(PaperBuyingPower, TheHeldPositionCountsAtItsMark) {
    // 100 held at 50, 100 more at 60: the held part's margin is released at
    // its mark and the whole taken again at the order's price.
    Account a = paper_flat();
    a.balance = 11500;
    a.positions.push_back({.symbol = "X:Y", .qty = 100, .avg = 50});
    const PaperOrder buy{.symbol = "X:Y", .buy = true, .qty = 100, .kind = Kind::market()};
    EXPECT_TRUE(check_buying_power(a, buy, 60));  // without a mark: at the order's price, 11,000
    a.marks["X:Y"] = 50;
    EXPECT_FALSE(check_buying_power(a, buy, 60));  // 5,000 - 5,000 + 12,000
    Account b = paper_flat();
    b.positions.push_back({.symbol = "X:Y", .qty = 1000, .avg = 50});
    b.marks["X:Y"] = 50;
    const PaperOrder half{.symbol = "X:Y", .buy = true, .qty = 500, .kind = Kind::market()};
    EXPECT_TRUE(check_buying_power(b, half, 50));  // 50,000 - 50,000 + 75,000
}

TEST(PaperBuyingPower, TurningALargePositionRoundToTheSameSizeNeedsNoMore) {
    // Its whole buying power held, with a commission that a new order would pay.
    Account a = paper_flat(0.1);
    a.positions.push_back({.symbol = "X:Y", .qty = 20000, .avg = 5});
    a.marks["X:Y"] = 5;
    const PaperOrder round{.symbol = "X:Y", .buy = false, .qty = 40000, .kind = Kind::market()};
    EXPECT_TRUE(check_buying_power(a, round, 5));
    const PaperOrder further{.symbol = "X:Y", .buy = false, .qty = 40001, .kind = Kind::market()};
    EXPECT_FALSE(check_buying_power(a, further, 5));
}

TEST(PaperOrders, MovingAndCancelling) {
    std::vector<PaperOrder> orders = {
        {.id = 1, .kind = Kind::stop_limit(105, 106, true)},
        {.id = 2, .kind = Kind::trailing(2, 100)},
        {.id = 3, .kind = Kind::market()},
    };
    EXPECT_TRUE(modify_paper_order(orders, 1, 107));
    EXPECT_EQ(orders[0].kind.limit, 107);
    EXPECT_EQ(orders[0].kind.stop, 105);
    EXPECT_EQ(modify_paper_order(orders, 2, 5).error(), "A trailing stop follows the price; it can't be moved.");
    EXPECT_EQ(modify_paper_order(orders, 3, 5).error(), "A market order has no price to move.");
    EXPECT_EQ(modify_paper_order(orders, 4, 5).error(), "That order isn't working any more.");
    EXPECT_EQ(modify_paper_order(orders, 1, kPaperNaN).error(), "That price isn't valid.");
    Account a = paper_flat();
    a.orders = orders;
    EXPECT_TRUE(cancel_paper_order(a, 2));
    EXPECT_FALSE(cancel_paper_order(a, 2));
    EXPECT_EQ(a.orders.size(), 2u);
}

TEST(PaperOrders, ResetKeepsSettingsAndRates) {
    Account a = paper_flat(0.1, 0.2);
    a.currency = "EUR";
    a.rates["USD"] = 0.9;
    a.balance = 5;
    a.next_id = 40;
    a.positions.push_back({.symbol = "X:Y", .qty = 1});
    reset_paper_account(a);
    EXPECT_EQ(a.balance, 100000.0);
    EXPECT_TRUE(a.positions.empty());
    EXPECT_EQ(a.next_id, 1u);
    EXPECT_EQ(a.currency, "EUR");
    EXPECT_EQ(a.rates.at("USD"), 0.9);
    EXPECT_EQ(a.commission_pct, 0.1);
}

TEST(PaperMarginCall, BelowHalfClosesEverything) {
    // Leverage 10: 100 at 100 is 1,000 of margin; the price then sets equity.
    struct Case {
        double price;
        bool called;
    };
    // Equity = 1000 + 100 × (p − 100); margin = 10 × p. At p = 95: 500 vs 475.
    // At p = 0 the equity is −9,000 but no margin is in use, and the test
    // asks for margin above zero.
    for (const Case c : {Case{92, true}, Case{95, false}, Case{0, false}}) {
        SCOPED_TRACE(c.price);
        Account a = paper_flat();
        a.balance = a.initial = 1000;
        a.leverage = 10;
        a.positions.push_back({.symbol = "X:Y", .qty = 100, .avg = 100});
        a.orders.push_back({.id = 1, .symbol = "Z:Z", .buy = true, .qty = 1, .kind = Kind::limit_at(1)});
        std::vector<PaperFill> fills;
        account_price_step(a, "X:Y", c.price, 1, fills);
        EXPECT_EQ(a.positions.empty(), c.called);
        EXPECT_EQ(fills.size(), c.called ? 1u : 0u);
        EXPECT_EQ(a.orders.size(), 1u);  // working entries stay
        if (c.called) {
            ASSERT_EQ(a.messages.size(), 1u);
            EXPECT_EQ(a.messages[0], kMarginCall);
        }
    }
}

TEST(PaperMarginCall, EachPositionClosesAtItsOwnMark) {
    Account a = paper_flat();
    a.balance = a.initial = 1000;
    a.leverage = 10;
    a.positions.push_back({.symbol = "X:Y", .qty = 100, .avg = 100});
    a.positions.push_back({.symbol = "Z:Z", .qty = 10, .avg = 20});
    a.marks["Z:Z"] = 25;
    std::vector<PaperFill> fills;
    account_price_step(a, "X:Y", 92, 1, fills);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].price, 92);
    EXPECT_EQ(fills[1].symbol, "Z:Z");
    EXPECT_EQ(fills[1].price, 25);
}

TEST(PaperTriggers, APriceThatIsNotAPriceIsNotSeen) {
    for (double bad : {kPaperNaN, kPaperInf}) {
        SCOPED_TRACE(bad);
        Account a = paper_flat();
        ASSERT_TRUE(place_paper_order(a, paper_req(Kind::limit_at(100), true, 1), 101.0, 1));
        std::vector<PaperFill> fills;
        account_price_step(a, "NASDAQ:AAPL", bad, 2, fills);
        EXPECT_TRUE(fills.empty());
        EXPECT_EQ(a.orders.size(), 1u);
        EXPECT_EQ(a.marks.at("NASDAQ:AAPL"), 101);
    }
}

TEST(PaperMarginCall, AtExactlyHalfNothingHappens) {
    Account a = paper_flat();
    a.balance = a.initial = 5000;
    a.leverage = 1;
    a.positions.push_back({.symbol = "X:Y", .qty = 100, .avg = 100});  // margin 10,000 at 100
    std::vector<PaperFill> fills;
    account_price_step(a, "X:Y", 100, 1, fills);
    EXPECT_EQ(a.positions.size(), 1u);
    a.balance = 4000;
    account_price_step(a, "X:Y", 100, 2, fills);
    EXPECT_TRUE(a.positions.empty());
}

TEST(PaperCurrency, RatesAndConversion) {
    Account a = paper_flat(0.1, 0);
    EXPECT_EQ(fx_rate(a, "EUR"), std::optional<double>(1.0));  // no account currency: nothing converts
    a.currency = "EUR";
    EXPECT_EQ(fx_rate(a, "USD"), std::nullopt);
    EXPECT_EQ(fx_rate(a, "eur"), std::optional<double>(1.0));
    for (double bad : {0.0, -1.0, kPaperNaN}) {
        a.rates["USD"] = bad;
        EXPECT_EQ(fx_rate(a, "USD"), std::nullopt);
    }
    Account usd = paper_flat();
    usd.currency = "USD";
    for (const char* c : {"USDT", "usdt", "DAI", "FDUSD"}) EXPECT_EQ(fx_rate(usd, c), std::optional<double>(1.0)) << c;

    // No rate yet: equity leaves the position out, margin counts it at 1.
    a.positions.push_back({.symbol = "NASDAQ:AAPL", .qty = 10, .avg = 100, .currency = "USD"});
    a.marks["NASDAQ:AAPL"] = 110;
    a.rates.clear();
    EXPECT_DOUBLE_EQ(paper_equity(a), a.balance);
    EXPECT_DOUBLE_EQ(paper_margin_used(a), 1100);
    a.rates["USD"] = 0.9;
    EXPECT_DOUBLE_EQ(paper_equity(a), a.balance + 90);
    EXPECT_DOUBLE_EQ(paper_margin_used(a), 990);

    // A fill in dollars on a euro account: commission and result at 0.9.
    Account e = paper_flat(0.1, 0);
    e.currency = "EUR";
    e.rates["USD"] = 0.9;
    PaperOrder buy{.id = 1, .symbol = "NASDAQ:AAPL", .buy = true, .qty = 10, .kind = Kind::market(), .currency = "USD"};
    const auto f1 = fill_order(e, buy, 100, 1);
    ASSERT_TRUE(f1);
    EXPECT_NEAR(f1->commission, 0.9, 1e-12);
    PaperOrder sell = buy;
    sell.buy = false;
    const auto f2 = fill_order(e, sell, 110, 2);
    ASSERT_TRUE(f2);
    EXPECT_NEAR(f2->realized, 0.9 * 100 - 0.99, 1e-9);
    EXPECT_NEAR(e.balance - e.initial, f1->realized + f2->realized, 1e-9);

    // Placing in a currency without a rate.
    Account g = paper_flat();
    g.currency = "EUR";
    const auto refused = place_paper_order(g, paper_req(Kind::limit_at(1), true, 1), 1.0, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No USD/EUR exchange rate yet; try again in a moment.");
}

TEST(PaperCurrency, SameCurrencyIgnoresCase) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"cad", "CAD", true},
        {"zar", "ZAR", true},
        {"usdt", "USD", true},
        {"eur", "usd", false},
        {"abcdefghijklmnop", "ABCDEFGHIJKLMNOP", true},    // the longest code the short path takes
        {"abcdefghijklmnopq", "ABCDEFGHIJKLMNOPQ", true},  // longer ones take the full path
        {"\u00e9cu", "\u00c9CU", true},
        {"\u00e9cu", "\u00e9cv", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_currency(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(PaperCurrency, EquityLeavesOutAPositionWithoutAMark) {
    Account a = paper_flat();
    a.positions.push_back({.symbol = "X:Y", .qty = 10, .avg = 100});
    EXPECT_DOUBLE_EQ(paper_equity(a), a.balance);
    a.marks["X:Y"] = 101;
    EXPECT_DOUBLE_EQ(paper_equity(a), a.balance + 10);
}

TEST(PaperCurrency, LeverageBelowOneActsAsOne) {
    for (double lev : {0.0, 0.5, kPaperNaN}) {
        Account a = paper_flat();
        a.leverage = lev;
        a.positions.push_back({.symbol = "X:Y", .qty = 2, .avg = 50});
        EXPECT_DOUBLE_EQ(paper_margin_used(a), 100) << lev;
    }
}

TEST(PaperCurrency, ExchangePrefixes) {
    const std::pair<const char*, const char*> cases[] = {
        {"FX:EURUSD", "USD"},  {"OANDA:EUR_USD", "USD"},    {"FX:EURUSDX", ""},
        {"NSE:TCS", "INR"},    {"BINANCE:BTCUSDT", "USDT"}, {"XETR:SAP", ""},
        {"BSE:500325", "INR"}, {"NASDAQ:AAPL", "USD"},      {"COINBASE:BTC-EUR", "EUR"},
        {"AAPL", ""},
    };
    for (const auto& [symbol, currency] : cases) EXPECT_EQ(currency_by_exchange(symbol), currency) << symbol;
}

TEST(PaperSymbols, ForeignCurrenciesArePositionsThenOrdersNotInTheAccountsOwn) {
    struct Case {
        std::string account;
        std::vector<std::string> positions, orders;
        std::vector<std::string> foreign;
    } cases[] = {
        {"USD", {"EUR", "usd", "", "eur"}, {"JPY", "EUR"}, {"EUR", "EUR", "JPY", "EUR"}},
        {"USD", {"USDT", "USDC"}, {"usd"}, {}},  // stable coins count as the dollar
        {"usdt", {"USD", "gbp"}, {}, {"GBP"}},
        {"EUR", {}, {"USD", "eur"}, {"USD"}},
        {"", {"EUR"}, {"JPY"}, {}},  // no account currency: nothing to convert
    };
    for (const auto& c : cases) {
        Account a = paper_flat();
        a.currency = c.account;
        for (const auto& p : c.positions) a.positions.push_back({.symbol = "NASDAQ:AAPL", .currency = p});
        for (const auto& o : c.orders) a.orders.push_back({.symbol = "NASDAQ:AAPL", .currency = o});
        EXPECT_EQ(foreign_currencies(a), c.foreign) << c.account;
    }
}

TEST(PaperSymbols, WatchedAndPairs) {
    Account a = paper_flat();
    a.positions.push_back({.symbol = "NASDAQ:AAPL"});
    a.orders.push_back({.symbol = "NASDAQ:AAPL"});
    a.orders.push_back({.symbol = "BINANCE:BTCUSDT"});
    a.orders.push_back({.symbol = "NASDAQ:AAPL"});
    EXPECT_EQ(watched_symbols(a), (std::vector<std::string>{"BINANCE:BTCUSDT", "NASDAQ:AAPL"}));
    EXPECT_EQ(fx_pair_symbol("USD", "EUR"), "FX:USDEUR");
    EXPECT_EQ(fx_pair_symbol("EUR", "usdt"), "FX:EURUSD");
    EXPECT_EQ(fx_pair_symbol("USDC", "eur"), "FX:USDEUR");
}

TEST(PaperStep, TwoAccountsOnePriceAndTheirNotices) {
    Account a = paper_flat();
    a.name = "Main";
    Account b = paper_flat();
    b.name = "Swing";
    ASSERT_TRUE(place_paper_order(a, paper_req(Kind::limit_at(188), true, 10), 190.0, 1));
    ASSERT_TRUE(place_paper_order(b, paper_req(Kind::limit_at(188), true, 10), 190.0, 1));
    b.currency = "EUR";  // it needs the dollar rate from here on
    std::map<std::string, double, std::less<>> prices = {{"NASDAQ:AAPL", 190.0}};
    Account* accounts[] = {&a, &b};
    auto lookup = [&](std::string_view s) -> std::optional<double> {
        if (auto it = prices.find(s); it != prices.end()) return it->second;
        return std::nullopt;
    };
    std::map<std::string, double, std::less<>> last;
    std::vector<std::string> quotes;
    auto out = run_paper_step(accounts, "USD", lookup, last, quotes, 5);
    EXPECT_FALSE(out.changed);
    EXPECT_TRUE(out.quotes_changed);
    EXPECT_EQ(quotes, (std::vector<std::string>{"FX:USDEUR", "NASDAQ:AAPL"}));
    // Same price again: nothing is looked at.
    out = run_paper_step(accounts, "USD", lookup, last, quotes, 6);
    EXPECT_FALSE(out.changed);
    EXPECT_FALSE(out.quotes_changed);
    prices["NASDAQ:AAPL"] = 187.25;
    out = run_paper_step(accounts, "USD", lookup, last, quotes, 7);
    EXPECT_TRUE(out.changed);
    ASSERT_EQ(out.fill_texts.size(), 1u);
    EXPECT_EQ(out.fill_texts[0], "Main: Bought 10 AAPL at 187.25");
    // The euro account had no rate: its order is cancelled with the reason.
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text, "Swing: Limit order 1 on NASDAQ:AAPL cancelled: No USD/EUR exchange rate yet.");
    EXPECT_FALSE(out.notices[0].popup);
    EXPECT_TRUE(b.orders.empty());
    // The pair's price becomes the rate.
    prices["FX:USDEUR"] = 0.92;
    b.positions.push_back({.symbol = "NASDAQ:MSFT", .qty = 1, .avg = 1, .currency = "USD"});
    out = run_paper_step(accounts, "USD", lookup, last, quotes, 8);
    EXPECT_EQ(b.rates.at("USD"), 0.92);
}

TEST(PaperStep, TheChartCurrencyRateIsTheFirstAccountsOnly) {
    const struct {
        const char* chart;
        std::vector<std::string> quotes;
    } cases[] = {
        {"JPY", {"FX:JPYEUR"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chart);
        Account a = paper_flat();
        a.currency = "EUR";
        Account b = paper_flat();
        b.currency = "GBP";
        Account* accounts[] = {&a, &b};
        std::map<std::string, double, std::less<>> last;
        std::vector<std::string> quotes;
        (void)run_paper_step(
            accounts, c.chart, [](std::string_view) { return std::optional<double>(); }, last, quotes, 1);
        EXPECT_EQ(quotes, c.quotes);
    }
}

TEST(PaperStep, OneAccountsNoticesNameNoAccount) {
    Account a = paper_flat();
    ASSERT_TRUE(place_paper_order(a, paper_req(Kind::limit_at(188), true, 10), 190.0, 1));
    Account b = paper_flat();
    b.currency = "EUR";
    ASSERT_FALSE(place_paper_order(b, paper_req(Kind::limit_at(188), true, 10), 190.0, 1));
    b.orders.push_back(
        {.id = 4, .symbol = "NASDAQ:AAPL", .buy = true, .qty = 1, .kind = Kind::limit_at(188), .currency = "USD"});
    const std::map<std::string, double, std::less<>> prices = {{"NASDAQ:AAPL", 187.25}};
    auto lookup = [&](std::string_view s) -> std::optional<double> {
        if (auto it = prices.find(s); it != prices.end()) return it->second;
        return std::nullopt;
    };
    std::map<std::string, double, std::less<>> last;
    std::vector<std::string> quotes;
    Account* only_a[] = {&a};
    auto out = run_paper_step(only_a, "", lookup, last, quotes, 2);
    ASSERT_EQ(out.fill_texts.size(), 1u);
    EXPECT_EQ(out.fill_texts[0], "Bought 10 AAPL at 187.25");
    last.clear();
    Account* only_b[] = {&b};
    out = run_paper_step(only_b, "", lookup, last, quotes, 3);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text, "Limit order 4 on NASDAQ:AAPL cancelled: No USD/EUR exchange rate yet.");
}

TEST(PaperStep, NoAccountActivityNoSave) {
    Account a = paper_flat();
    a.currency = "EUR";
    Account* accounts[] = {&a};
    std::map<std::string, double, std::less<>> last;
    std::vector<std::string> quotes;
    const auto out = run_paper_step(
        accounts, "USD", [](std::string_view) { return std::optional<double>(); }, last, quotes, 1);
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(quotes, (std::vector<std::string>{"FX:USDEUR"}));
}

TEST(PaperTexts, Formats) {
    const std::pair<double, const char*> prices[] = {
        {187.25, "187.25"},     {5, "5.00"},     {1234.5, "1,234.50"},          {12.3456789, "12.3457"},
        {0.000123, "0.000123"}, {-0.5, "-0.50"}, {1234567.891, "1,234,567.89"}, {999.99999, "1,000.00"},
        {1000, "1,000.00"},     {0, "0.00"},
    };
    for (const auto& [x, text] : prices) EXPECT_EQ(format_price_auto(x), text) << x;
    const std::pair<double, const char*> amounts[] = {
        {-12.5, "\u221212.50"}, {12.5, "+12.50"},    {0, "0.00"},          {-0.0, "0.00"},
        {-0.0000001, "0.00"},   {0.0000001, "0.00"}, {-0.0000004, "0.00"}, {-0.01, "\u22120.01"},
    };
    for (const auto& [x, text] : amounts) EXPECT_EQ(format_signed_amount(x), text) << x;
    EXPECT_EQ(format_price_auto(-0.0), "0.00");
    EXPECT_EQ(format_price_auto(-0.0000001), "0.00");
    EXPECT_EQ(format_qty(0.0000004), "0");
    EXPECT_EQ(format_qty(1e21), "1000000000000000000000");
}

}  // namespace
}  // namespace orv::engine

namespace orv::engine {
namespace {

TEST(PaperOrderList, PendingOrderShowsItsBracketLegsBelowIt) {
    const std::vector<PaperOrder> orders = {
        {.id = 7,
         .symbol = "NASDAQ:AAPL",
         .buy = true,
         .qty = 10,
         .kind = Kind::limit_at(170.0),
         .take_profit = 180.0,
         .stop_loss = 165.0,
         .placed = 1000},
        {.id = 8, .symbol = "NASDAQ:MSFT", .buy = false, .qty = 2, .kind = Kind::stop_at(400.0), .stop_loss = 410.0},
        {.id = 9, .symbol = "NASDAQ:AAPL", .buy = false, .qty = 10, .kind = Kind::limit_at(180.0), .reduce_only = true},
    };
    struct Want {
        std::uint64_t id;
        bool leg;
        bool buy;
        std::string_view type;
        double level;
    };
    const Want want[] = {
        {7, false, true, "Limit", 170.0},     {7, true, false, "Take profit", 180.0},
        {7, true, false, "Stop loss", 165.0}, {8, false, false, "Stop", 400.0},
        {8, true, true, "Stop loss", 410.0},  {9, false, false, "Take profit", 180.0},
    };
    const std::vector<OrderListRow> rows = order_list_rows(orders);
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PaperOrder& o = rows[i].order;
        EXPECT_EQ(o.id, want[i].id) << i;
        EXPECT_EQ(rows[i].leg, want[i].leg) << i;
        EXPECT_EQ(o.buy, want[i].buy) << i;
        EXPECT_EQ(order_type_label(o), want[i].type) << i;
        EXPECT_EQ(order_level(o), want[i].level) << i;
        EXPECT_EQ(o.qty, orders[std::size_t(want[i].id - 7)].qty) << i;
    }
    EXPECT_EQ(rows[1].order.placed, 1000);
}

}  // namespace
}  // namespace orv::engine
