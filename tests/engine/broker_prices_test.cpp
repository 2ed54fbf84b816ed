// The broker at prices at and below zero (spreads and some futures trade
// there): orders fill at any price that is a number, and sizes, margin and
// commission take the price's magnitude.
#include "engine/broker.hpp"
#include "engine/report.hpp"

#include "tests/engine/scenario.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::engine::test {
namespace {

struct PriceCase {
    const char* name;
    StrategyProps props;
    std::vector<Bar> bars;
    std::vector<Placement> orders;
    std::vector<std::pair<double, double>> fills;  // price, signed quantity
    double position;
    double commission;
};

StrategyProps props_with(auto change) {
    StrategyProps p = plain_props();
    change(p);
    return p;
}

TEST(BrokerPricesBelowZero, OrdersFillAtThem) {
    const std::vector<Bar> near_minus = {flat(0, -2.5), bar(1, -2.5, -2.25, -2.75, -2.5), flat(2, -2.4)};
    const PriceCase cases[] = {
        {"a market buy on bars near -2.5", plain_props(), near_minus, {{0, buy("L").qty(1)}}, {{-2.5, 1}}, 1, 0},
        {"a short opened at 1 is covered once prices go below zero",
         plain_props(),
         {flat(0, 1), flat(1, 1), flat(2, -0.5), flat(3, -0.75)},
         {{0, sell("S").qty(2)}, {2, close_order("S")}},
         {{1, -2}, {-0.75, 2}},
         0,
         0},
        {"a buy limit below zero fills where the bar comes down to it",
         plain_props(),
         {flat(0, -2), bar(1, -2, -1.5, -4, -3.5)},
         {{0, buy("L").qty(1).limit(-3)}},
         {{-3, 1}},
         1,
         0},
        {"a sell stop below zero fills where the bar falls through it",
         plain_props(),
         {flat(0, 1), bar(1, 1, 1, -2, -1)},
         {{0, sell("S").qty(1).stop(-0.5)}},
         {{-0.5, -1}},
         -1,
         0},
        {"a fill at zero", plain_props(), {flat(0, 0), flat(1, 0)}, {{0, buy("L").qty(3)}}, {{0, 3}}, 3, 0},
        {"percent commission of the price's magnitude",
         props_with([](StrategyProps& p) { p.commission_value = 1; }),
         near_minus,
         {{0, buy("L").qty(4)}},
         {{-2.5, 4}},
         4,
         4 * 2.5 * 0.01},
        {"sized by cash at the price's magnitude",
         props_with([](StrategyProps& p) {
             p.default_qty_type = QtyType::Cash;
             p.default_qty_value = 100;
         }),
         near_minus,
         {{0, buy("L")}},
         {{-2.5, 40}},
         40,
         0},
        // 40 at -2.5 holds 100 of margin; at -2.4 the free equity is 8, short of 5 more.
        {"the margin of a position below zero is its magnitude's",
         props_with([](StrategyProps& p) {
             p.initial_capital = 100;
             p.margin_long = 100;
         }),
         {flat(0, -2.5), flat(1, -2.5), flat(2, -2.4)},
         {{0, buy("L").qty(40)}, {1, order_buy("M").qty(5)}},
         {{-2.5, 40}},
         40,
         0},
    };
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Broker b = run_orders(c.props, c.bars, c.orders);
        ASSERT_EQ(b.fills.size(), c.fills.size());
        for (std::size_t k = 0; k < c.fills.size(); ++k) {
            EXPECT_DOUBLE_EQ(b.fills[k].price, c.fills[k].first);
            EXPECT_DOUBLE_EQ(b.fills[k].qty, c.fills[k].second);
        }
        EXPECT_DOUBLE_EQ(b.position.back(), c.position);
        EXPECT_DOUBLE_EQ(b.commission, c.commission);
    }
}

// A moving-average cross on a series moved to around -5 trades as it does
// around +95: the same trades, their prices moved by -100, the same profits.
TEST(BrokerPricesBelowZero, AStrategyTradesTheSameWhereverTheSeriesLies) {
    auto run = [](double shift) {
        std::vector<Bar> bars;
        for (int i = 0; i < 60; ++i) {
            const double c = 95 + 3 * std::sin(i / 4.0) + shift;
            bars.push_back(bar(i * 86'400'000LL, c, c + 0.5, c - 0.5, c));
        }
        Broker b = new_broker(plain_props());
        double fast_prev = 0, slow_prev = 0;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            broker_process_bar(b, i, bars[i]);
            if (i >= 8) {
                double fast = 0, slow = 0;
                for (std::size_t k = i - 2; k <= i; ++k) fast += bars[k].close / 3;
                for (std::size_t k = i - 8; k <= i; ++k) slow += bars[k].close / 9;
                if (i > 8 && fast > slow && fast_prev <= slow_prev) resolve_order_qty(b, buy("L").qty(1));
                if (i > 8 && fast < slow && fast_prev >= slow_prev) resolve_order_qty(b, sell("S").qty(1));
                fast_prev = fast;
                slow_prev = slow;
            }
            broker_fill_on_close(b, bars[i]);
        }
        return b;
    };
    const Broker above = run(0);
    const Broker below = run(-100);
    ASSERT_GT(above.closed_trades.size(), 2u);
    ASSERT_EQ(below.closed_trades.size(), above.closed_trades.size());
    for (std::size_t k = 0; k < above.closed_trades.size(); ++k) {
        EXPECT_NEAR(below.closed_trades[k].entry_price, above.closed_trades[k].entry_price - 100, 1e-9);
        EXPECT_NEAR(below.closed_trades[k].profit, above.closed_trades[k].profit, 1e-9);
    }
}

}  // namespace
}  // namespace orv::engine::test
