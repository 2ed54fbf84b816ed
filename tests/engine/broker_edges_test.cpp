// The broker's rules at their edges: a trade that closes even, figures at
// equality, orders priced at zero, one row each, every expectation worked out
// by hand from the rule rather than read from the broker.
#include "engine/broker.hpp"

#include "tests/engine/scenario.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orv::engine::test {
namespace {

struct TallyCase {
    const char* name;
    std::vector<double> profits;
    std::int64_t wins, losses, evens;
    double win_sum, loss_sum;
};

// A profit of exactly zero is even, neither a win nor a loss; one that is not
// a number is none of the three.
TEST(BrokerEdges, TheRunningTallySortsEachClosedTradeAsItsProfitSays) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<TallyCase> cases = {
        {"one even trade", {0.0}, 0, 0, 1, 0.0, 0.0},
        {"an even trade written as -0", {-0.0}, 0, 0, 1, 0.0, 0.0},
        {"a win, an even trade, a loss", {5.0, 0.0, -3.0}, 1, 1, 1, 5.0, -3.0},
        {"the smallest profits either side of zero", {4.9e-324, -4.9e-324}, 1, 1, 0, 4.9e-324, -4.9e-324},
        {"a profit that is not a number counts nowhere", {nan, 2.0}, 1, 0, 0, 2.0, 0.0},
    };
    for (const TallyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Broker b = new_broker(plain_props());
        for (double p : c.profits) {
            ClosedTrade t;
            t.size = 1;
            t.entry_price = 100;
            t.profit = p;
            broker_close_trade(b, t);
        }
        EXPECT_EQ(b.closed_tally.wins, c.wins);
        EXPECT_EQ(b.closed_tally.losses, c.losses);
        EXPECT_EQ(b.closed_tally.evens, c.evens);
        EXPECT_EQ(b.closed_tally.win_sum, c.win_sum);
        EXPECT_EQ(b.closed_tally.loss_sum, c.loss_sum);
        EXPECT_EQ(b.closed_trades.size(), c.profits.size());
    }
}

struct Fill {
    std::string id;
    std::uint64_t bar;
    double price;
    double qty;
};

struct OrderCase {
    const char* name;
    StrategyProps props;
    std::vector<Bar> bars;
    std::vector<Placement> orders;
    std::vector<Fill> fills;
};

void expect_fills(const OrderCase& c) {
    SCOPED_TRACE(c.name);
    const Broker b = run_orders(c.props, c.bars, c.orders);
    ASSERT_EQ(b.fills.size(), c.fills.size());
    for (std::size_t i = 0; i < c.fills.size(); ++i) {
        EXPECT_EQ(b.fills[i].id, c.fills[i].id) << "fill " << i;
        EXPECT_EQ(b.fills[i].bar_index, c.fills[i].bar) << "fill " << i;
        EXPECT_DOUBLE_EQ(b.fills[i].price, c.fills[i].price) << "fill " << i;
        EXPECT_DOUBLE_EQ(b.fills[i].qty, c.fills[i].qty) << "fill " << i;
    }
}

// A stop-limit placed again unchanged keeps the stop it already reached; any
// other change of its levels starts it over.
TEST(BrokerEdges, AStopLimitPlacedAgainKeepsItsReachedStopOnlyWhenUnchanged) {
    const StrategyProps plain = plain_props();
    // Bar 1 reaches the stop (105) but not the limit (103); bar 2 comes down
    // to the limit without reaching the stop again.
    const std::vector<Bar> bars = {flat(0, 100), bar(1, 104, 106, 104, 105), bar(2, 104, 104.5, 102.5, 103.5)};
    const std::vector<OrderCase> cases = {
        {"placed again at the same stop and limit",
         plain,
         bars,
         {{0, buy("L").qty(1).stop(105).limit(103)}, {1, buy("L").qty(1).stop(105).limit(103)}},
         {{"L", 2, 103, 1}}},
        {"not placed again", plain, bars, {{0, buy("L").qty(1).stop(105).limit(103)}}, {{"L", 2, 103, 1}}},
        {"placed again at another limit",
         plain,
         bars,
         {{0, buy("L").qty(1).stop(105).limit(103)}, {1, buy("L").qty(1).stop(105).limit(102.75)}},
         {}},
        {"placed again at another stop",
         plain,
         bars,
         {{0, buy("L").qty(1).stop(105).limit(103)}, {1, buy("L").qty(1).stop(104.75).limit(103)}},
         {}},
        {"another order's id placed at the same levels",
         plain,
         bars,
         {{0, buy("L").qty(1).stop(105).limit(103)}, {1, buy("M").qty(1).stop(105).limit(103)}},
         {{"L", 2, 103, 1}}},
    };
    for (const OrderCase& c : cases) expect_fills(c);
}

// A margin call for less than the broker counts as a quantity books nothing,
// even where the shortfall itself is above what rounding explains. Amounts
// in powers of two, so each sum is exact: 2^-13 units bought at 2^20 at a
// margin of 50 % take all 64 of the capital; 2^-9 lower the free equity is
// -2^-23, above the slack of 64e-9, and covering it takes 2^-42 units.
TEST(BrokerEdges, AMarginCallTooSmallToTradeIsNotRecorded) {
    StrategyProps p = plain_props();
    p.initial_capital = 64;
    p.margin_long = 50;
    p.qty_step = 0;
    const double price = 1048576.0;
    const double units = 1.0 / 8192.0;
    const Broker b =
        run_orders(p, {flat(0, price), flat(1, price), flat(2, price - 1.0 / 512.0)}, {{0, buy("L").qty(units)}});
    ASSERT_EQ(b.fills.size(), 1u);
    EXPECT_TRUE(b.margin_calls.empty());
    EXPECT_TRUE(b.closed_trades.empty());
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(b.entries[0].size, units);
}

// The margin test follows each segment of the bar's path to its end, the
// close included: a short opened on the last segment, where the price comes
// back up, is short of margin only at the close. Bar 1 goes 100, 110, 90, 104:
// the stop (95) is reached on the way down, the limit (100) on the way up; at
// 104 the free equity is 10,000 + 100 x (100 - 104) - 100 x 104 = -800, which
// 800 / 104 = 7.7 units cover (7 at a step of 1), four times that closed.
TEST(BrokerEdges, AShortfallFirstReachedAtTheCloseIsCalledAtTheClose) {
    StrategyProps p = plain_props();
    p.initial_capital = 10'000;
    p.margin_short = 100;
    p.qty_step = 1;
    const Broker b =
        run_orders(p, {flat(0, 100), bar(1, 100, 110, 90, 104)}, {{0, sell("S").qty(100).stop(95).limit(100)}});
    ASSERT_EQ(b.fills.size(), 2u);
    EXPECT_EQ(b.fills[0].price, 100);
    ASSERT_EQ(b.margin_calls.size(), 1u);
    EXPECT_EQ(b.margin_calls[0], 28);
    ASSERT_EQ(b.closed_trades.size(), 1u);
    EXPECT_EQ(b.closed_trades[0].exit_id, "Margin call");
    EXPECT_EQ(b.closed_trades[0].exit_bar_index, 1u);
    EXPECT_EQ(b.closed_trades[0].exit_price, 104);
    EXPECT_EQ(b.closed_trades[0].size, 28);
}

// A quantity at or below 1e-12 is nothing: an order for that little closes
// nothing, opens nothing and fills nothing, against a position or without one.
TEST(BrokerEdges, AnOrderOfTheLeastQuantityThatCountsAsNothingDoesNothing) {
    const std::vector<Bar> bars = {flat(0, 100), flat(1, 100), flat(2, 101)};
    const Broker against =
        run_orders(plain_props(), bars, {{0, order_buy("A").qty(1)}, {1, order_sell("X").qty(1e-12)}});
    ASSERT_EQ(against.fills.size(), 1u);
    EXPECT_TRUE(against.closed_trades.empty());
    ASSERT_EQ(against.entries.size(), 1u);
    EXPECT_EQ(against.entries[0].size, 1);

    for (const bool is_long : {true, false}) {
        const Broker alone = run_orders(plain_props(), bars, {{1, Ord("Y", OrderKind::Order, is_long).qty(1e-12)}});
        EXPECT_TRUE(alone.fills.empty()) << is_long;
        EXPECT_TRUE(alone.entries.empty()) << is_long;
    }
}

// An exit that closes nothing where its level is reached, as one for 0 % of
// its entry does, is not filled: it stays pending for a later bar, and its
// one-cancels-all group keeps the other orders.
TEST(BrokerEdges, AnExitThatClosesNothingAtItsLevelStaysPending) {
    const std::vector<Bar> bars = {flat(0, 100), bar(1, 100, 106, 99, 104), flat(2, 104)};
    const Broker b = run_orders(plain_props(), bars,
                                {{0, buy("L").qty(1)},
                                 {0, exit_order("X").from("L").percent(0).limit(105).oca("G", OcaType::Cancel)},
                                 {0, order_sell("Y").qty(1).limit(200).oca("G", OcaType::Cancel)}});
    ASSERT_EQ(b.fills.size(), 1u);
    EXPECT_TRUE(b.closed_trades.empty());
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(b.entries[0].size, 1);
    std::vector<std::string> ids;
    for (const BrokerOrder& o : b.pending) ids.push_back(o.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"X", "Y"}));
}

// A one-cancels-all reduction that leaves an order exactly the least quantity
// that counts as nothing removes it. 1.25e-12 + 1e-12 is exact in doubles and
// so is taking 1.25e-12 back off, so the order left holds exactly 1e-12.
TEST(BrokerEdges, AnOrderReducedToTheLeastQuantityThatCountsAsNothingGoes) {
    StrategyProps p = plain_props();
    p.qty_step = 0;
    const double fill = 1.25e-12;
    const double other = fill + 1e-12;
    ASSERT_EQ(other - fill, 1e-12);
    const Broker b = run_orders(p, {flat(0, 100), flat(1, 100), flat(2, 100)},
                                {{0, order_buy("A").qty(fill).oca("R", OcaType::Reduce)},
                                 {0, order_buy("B").qty(other).limit(50).oca("R", OcaType::Reduce)}});
    ASSERT_EQ(b.fills.size(), 1u);
    EXPECT_EQ(b.fills[0].qty, fill);
    EXPECT_TRUE(b.pending.empty());
}

}  // namespace
}  // namespace orv::engine::test
