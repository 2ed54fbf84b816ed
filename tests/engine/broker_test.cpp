/*
 * Feeds hand-written bars and orders to the broker and compares the fills, trades, equity,
 * commissions and pending orders with values worked out by hand. Rules that show in the fills are
 * rows of one table that two tests run: one checks the fills, the other the running count of kept
 * text. An order is placed after its bar has been processed, so it ordinarily fills from the next
 * bar on; an immediate order or process_orders_on_close lets a market order fill at the placing
 * bar's close. The other tests check what a row cannot show, such as trade records, default sizes,
 * margin and snapshots, some by calling the broker's functions directly. Each test builds its own
 * broker, so no state passes between them.
 */
#include "engine/broker.hpp"

#include "tests/engine/scenario.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::engine::test {
namespace {

// Rows fill this by position, so the order of the fields is part of the table. An order that turns
// the position round gives two of these, the closing part first: buying 2 against a short of 5
// gives 5 with exit true, then 2 with exit false.
struct ExpectedFill {
    // Entries, netting orders and exits keep the id they were placed under. A close order gets a
    // made-up id, "Close entry(s) order A", or "Close entry(s) order all" when it was given an
    // empty id, and a forced close is called "Margin call".
    std::string id;
    // Index of the bar the fill happens on, not of the bar that placed the order.
    std::uint64_t bar;
    // The price after slippage, where the row sets any.
    double price;
    // Signed by the side of the fill and not by the side of the position: closing a long is
    // negative, closing a short is positive. The fills of a row therefore add up to its final
    // position.
    double qty;
    // True for a fill that closes size, even when it comes from an entry or a netting order and
    // not from an exit.
    bool exit;
};

// One row of the table: settings, bars, orders and everything the broker should have filled by the
// end. An empty fills list is a real expectation, namely that the order was refused, dropped or is
// still waiting.
struct FillCase {
    // A bare pointer is enough because the rows use string literals, which outlive any copy of the
    // row.
    const char* name;
    StrategyProps props;
    std::vector<Bar> bars;
    // Pairs of a bar index and an order. Orders of the same bar are placed in list order, and rows
    // rely on it: an exit listed before its entry is tried before it within each leg of a bar.
    std::vector<Placement> orders;
    std::vector<ExpectedFill> fills;
    double position;  // net position after the last bar
};

// The settings come in by value, so the edit touches a private copy and the shared base stays as
// it was for the next row. The callable has to take its argument by reference, as the lambdas here
// do; one taking it by value would compile and change nothing.
StrategyProps with(StrategyProps p, auto change) {
    change(p);
    return p;
}

// The usual placing bar: all four prices are 100, so an order placed on it meets its first price
// on bar 1.
const Bar b100 = flat(0, 100);

// Inside a bar the rows expect the price to go from the open to the nearer extreme, then to the
// other one, then to the close, with the high first on a tie. For 100, 111, 94, 105 the low is 6
// away and the high 11, so a stop at 95 fills before a limit at 110; for 108, 111, 94, 100 the
// high is 3 away and the limit fills first. A new row is also run by the kept-text test.
std::vector<FillCase> fill_cases() {
    // The rows lean on these base values: a tick of 0.25 (slippage of 2 takes a buy at 100 to
    // 100.5), no second entry in the same direction, and the v6 rules switched on. A change to
    // them moves expected prices in rows that never mention the setting.
    const StrategyProps plain = plain_props();
    return {
        {"market entry fills at the next open",
         plain,
         {bar(0, 100, 101, 99, 100), bar(1, 102, 103, 101, 102)},
         {{0, buy("L").qty(1)}},
         {{"L", 1, 102, 1, false}},
         1},
        {"process_orders_on_close fills at the placing bar's close",
         with(plain, [](auto& p) { p.process_orders_on_close = true; }),
         {bar(0, 100, 101, 99, 100.5), bar(1, 102, 103, 101, 102)},
         {{0, buy("L").qty(2)}},
         {{"L", 0, 100.5, 2, false}},
         2},
        {"an immediate order fills at the placing bar's close",
         plain,
         {bar(0, 100, 101, 99, 100.5), bar(1, 102, 103, 101, 102)},
         {{0, buy("L").qty(1).now()}},
         {{"L", 0, 100.5, 1, false}},
         1},
        {"a market order not filled at the open is dropped",
         with(plain, [](auto& p) { p.allow_entry_in = AllowedDirection::Long; }),
         {b100, flat(1, 100), flat(2, 100)},
         {{0, sell("S").qty(1)}},
         {},
         0},
        {"a market order waits through a bar without prices",
         plain,
         {b100, bar(1, std::nan(""), std::nan(""), std::nan(""), std::nan("")), bar(2, 103, 104, 102, 103)},
         {{0, buy("L").qty(1)}},
         {{"L", 2, 103, 1, false}},
         1},
        {"an immediate order waits when the close is missing",
         plain,
         {bar(0, 100, 101, 99, std::nan("")), bar(1, 102, 103, 101, 102)},
         {{0, buy("L").qty(1).now()}},
         {{"L", 1, 102, 1, false}},
         1},
        {"buy limit already passed at the open fills at the open",
         plain,
         {b100, bar(1, 99, 100, 98, 99.5)},
         {{0, buy("L").qty(1).limit(101)}},
         {{"L", 1, 99, 1, false}},
         1},
        {"buy limit inside the bar fills at the limit",
         plain,
         {b100, bar(1, 100, 103, 97, 101)},
         {{0, buy("L").qty(1).limit(98)}},
         {{"L", 1, 98, 1, false}},
         1},
        {"sell limit fills at the limit",
         plain,
         {b100, bar(1, 100, 104, 99, 103)},
         {{0, sell("S").qty(1).limit(102)}},
         {{"S", 1, 102, -1, false}},
         -1},
        {"buy stop already passed at the open fills at the open",
         plain,
         {b100, bar(1, 105, 106, 104, 105)},
         {{0, buy("L").qty(1).stop(101)}},
         {{"L", 1, 105, 1, false}},
         1},
        {"buy stop inside the bar fills at the stop",
         plain,
         {b100, bar(1, 100, 102, 99, 101)},
         {{0, buy("L").qty(1).stop(101)}},
         {{"L", 1, 101, 1, false}},
         1},
        {"sell stop inside the bar fills at the stop",
         plain,
         {b100, bar(1, 100, 101, 95, 96)},
         {{0, sell("S").qty(1).stop(97)}},
         {{"S", 1, 97, -1, false}},
         -1},
        {"buy stop-limit fills at once, bounded by its limit",
         plain,
         {b100, bar(1, 102, 103, 101, 102)},
         {{0, buy("L").qty(1).stop(100).limit(101)}},
         {{"L", 1, 101, 1, false}},
         1},
        {"a stop-limit past its stop at the open fills where that segment comes down to its limit, before a "
         "limit of its one-cancels-all group that the segment reaches too",
         plain,
         {b100, bar(1, 101, 110, 95, 100)},
         {{0, buy("X").qty(1).stop(100).limit(95).oca("G", OcaType::Cancel)},
          {0, buy("Y").qty(1).limit(95).oca("G", OcaType::Cancel)}},
         {{"X", 1, 95, 1, false}},
         1},
        {"a buy stop-limit reached above its limit fills only where the price comes down to it",
         plain,
         {bar(0, 97, 97, 91, 91), bar(1, 88, 88, 82, 82), bar(2, 82, 83, 78, 80)},
         {{0, buy("L").qty(1).stop(85).limit(79)}},
         {{"L", 2, 79, 1, false}},
         1},
        {"a sell stop-limit reached below its limit fills only where the price comes up to it",
         plain,
         {bar(0, 103, 109, 103, 109), bar(1, 112, 118, 112, 118), bar(2, 118, 122, 117, 120)},
         {{0, sell("S").qty(1).stop(115).limit(121)}},
         {{"S", 2, 121, -1, false}},
         -1},
        {"an unreached limit keeps waiting",
         plain,
         {b100, bar(1, 100, 101, 99, 100), bar(2, 100, 100, 90, 91)},
         {{0, buy("L").qty(1).limit(95)}},
         {{"L", 2, 95, 1, false}},
         1},
        {"pyramiding 0 refuses a second entry in the same direction",
         plain,
         {b100, flat(1, 100), flat(2, 101), flat(3, 102)},
         {{0, buy("A").qty(1)}, {1, buy("B").qty(1)}},
         {{"A", 1, 100, 1, false}},
         1},
        {"pyramiding 3 allows three entries and refuses the fourth",
         with(plain, [](auto& p) { p.pyramiding = 3; }),
         {b100, flat(1, 100), flat(2, 101), flat(3, 102), flat(4, 103)},
         {{0, buy("A").qty(1)}, {1, buy("B").qty(1)}, {2, buy("C").qty(1)}, {3, buy("D").qty(1)}},
         {{"A", 1, 100, 1, false}, {"B", 2, 101, 1, false}, {"C", 3, 102, 1, false}},
         3},
        {"netting orders are not limited by pyramiding",
         plain,
         {b100, flat(1, 100), flat(2, 101)},
         {{0, order_buy("A").qty(1)}, {1, order_buy("B").qty(1)}},
         {{"A", 1, 100, 1, false}, {"B", 2, 101, 1, false}},
         2},
        {"a long entry while short closes the short whole and opens in full",
         plain,
         {b100, flat(1, 100), flat(2, 104)},
         {{0, sell("S").qty(5)}, {1, buy("L").qty(2)}},
         {{"S", 1, 100, -5, false}, {"L", 2, 104, 5, true}, {"L", 2, 104, 2, false}},
         2},
        {"with entries allowed short only, a long entry only closes the short",
         with(plain, [](auto& p) { p.allow_entry_in = AllowedDirection::Short; }),
         {b100, flat(1, 100), flat(2, 104)},
         {{0, sell("S").qty(5)}, {1, buy("L").qty(2)}},
         {{"S", 1, 100, -5, false}, {"L", 2, 104, 5, true}},
         0},
        {"a sell order smaller than the position closes first in, first out",
         plain,
         {b100, flat(1, 100), flat(2, 103)},
         {{0, order_buy("A").qty(2)}, {0, order_buy("B").qty(3)}, {1, order_sell("X").qty(3)}},
         {{"A", 1, 100, 2, false}, {"B", 1, 100, 3, false}, {"X", 2, 103, -3, true}},
         2},
        {"a sell order larger than the position opens the rest short",
         plain,
         {b100, flat(1, 100), flat(2, 103)},
         {{0, order_buy("A").qty(2)}, {0, order_buy("B").qty(3)}, {1, order_sell("X").qty(8)}},
         {{"A", 1, 100, 2, false}, {"B", 1, 100, 3, false}, {"X", 2, 103, -5, true}, {"X", 2, 103, -3, false}},
         -3},
        {"a close order with a percent closes part of its own entry only",
         plain,
         {b100, flat(1, 100), flat(2, 101)},
         {{0, order_buy("A").qty(4)}, {0, order_buy("B").qty(6)}, {1, close_order("A").percent(50)}},
         {{"A", 1, 100, 4, false}, {"B", 1, 100, 6, false}, {"Close entry(s) order A", 2, 101, -2, true}},
         8},
        {"slippage moves market fills against the trader",
         with(plain, [](auto& p) { p.slippage = 2; }),
         {b100, flat(1, 100), flat(2, 100)},
         {{0, buy("L").qty(1)}, {1, close_order("")}},
         {{"L", 1, 100.5, 1, false}, {"Close entry(s) order all", 2, 99.5, -1, true}},
         0},
        {"stop-loss first when the low is nearer to the open",
         with(plain, [](auto& p) { p.slippage = 1; }),
         {b100, flat(1, 100), bar(2, 100, 111, 94, 105)},
         {{0, buy("L").qty(1)}, {1, exit_order("X").from("L").limit(110).stop(95)}},
         {{"L", 1, 100.25, 1, false}, {"X", 2, 94.75, -1, true}},
         0},
        {"equal distances to the extremes: the high comes first",
         plain,
         {b100, flat(1, 100), bar(2, 100, 102, 98, 100)},
         {{0, buy("L").qty(1)}, {1, exit_order("X").from("L").limit(101).stop(99)}},
         {{"L", 1, 100, 1, false}, {"X", 2, 101, -1, true}},
         0},
        {"take-profit first when the high is nearer to the open",
         with(plain, [](auto& p) { p.slippage = 1; }),
         {b100, flat(1, 100), bar(2, 108, 111, 94, 100)},
         {{0, buy("L").qty(1)}, {1, exit_order("X").from("L").limit(110).stop(95)}},
         {{"L", 1, 100.25, 1, false}, {"X", 2, 110, -1, true}},
         0},
        {"partial exits inside one bar fill in the order of the path",
         with(plain, [](auto& p) { p.slippage = 1; }),
         {b100, flat(1, 100), bar(2, 100, 111, 94, 105)},
         {{0, buy("L").qty(2)},
          {1, exit_order("TP").from("L").percent(50).limit(110)},
          {1, exit_order("SL").from("L").percent(50).stop(95)}},
         {{"L", 1, 100.25, 2, false}, {"SL", 2, 94.75, -1, true}, {"TP", 2, 110, -1, true}},
         0},
        {"both legs passed at the open: the take-profit wins",
         with(plain, [](auto& p) { p.slippage = 1; }),
         {b100, flat(1, 100), flat(2, 105.5)},
         {{0, buy("L").qty(1)}, {1, exit_order("X").from("L").limit(105).stop(106)}},
         {{"L", 1, 100.25, 1, false}, {"X", 2, 105.5, -1, true}},
         0},
        {"ticks: take-profit and stop-loss from the average entry price",
         with(plain, [](auto& p) { p.mintick = 0.5; }),
         {b100, flat(1, 100), bar(2, 100, 100.5, 96, 97)},
         {{0, sell("S").qty(1)}, {1, exit_order("X").profit(6).loss(2)}},
         {{"S", 1, 100, -1, false}, {"X", 2, 97, 1, true}},
         0},
        {"v6 rules: the nearer of the limit and the profit ticks",
         with(plain, [](auto& p) { p.mintick = 0.1; }),
         {b100, flat(1, 100), bar(2, 100, 112, 99, 111)},
         {{0, buy("L").qty(1)}, {1, exit_order("X").limit(110).profit(50)}},
         {{"L", 1, 100, 1, false}, {"X", 2, 105, -1, true}},
         0},
        {"before v6 the limit wins over the profit ticks",
         with(plain,
              [](auto& p) {
                  // Fifty ticks of 0.1 put the profit level at 105, below the limit of 110. The
                  // bar climbs to 112 and passes both, so the fill price alone tells which of the
                  // two was used.
                  p.mintick = 0.1;
                  // The one setting that differs from the v6 row before it; the bars and orders
                  // are the same, and there the fill is at 105.
                  p.v6_rules = false;
              }),
         {b100, flat(1, 100), bar(2, 100, 112, 99, 111)},
         {{0, buy("L").qty(1)}, {1, exit_order("X").limit(110).profit(50)}},
         {{"L", 1, 100, 1, false}, {"X", 2, 110, -1, true}},
         0},
        {"trailing stop activates, follows the best price and fills",
         with(plain, [](auto& p) { p.mintick = 1; }),
         {b100, flat(1, 100), bar(2, 100, 110, 99, 109), bar(3, 112, 120, 111, 119), bar(4, 118, 118, 114, 116)},
         {{0, buy("L").qty(1)}, {1, exit_order("T").trail(10, 5)}},
         {{"L", 1, 100, 1, false}, {"T", 4, 115, -1, true}},
         0},
        {"an exit for an entry not yet open waits for it",
         with(plain, [](auto& p) { p.pyramiding = 2; }),
         {b100, flat(1, 100), bar(2, 100, 106, 100, 106), bar(3, 100, 106, 99, 105)},
         {{0, buy("B").qty(1)}, {0, exit_order("X").from("A").limit(105)}, {2, buy("A").qty(1)}},
         {{"B", 1, 100, 1, false}, {"A", 3, 100, 1, false}, {"X", 3, 105, -1, true}},
         1},
        {"a cancel group drops the orders ahead and the next one is still tried",
         plain,
         {b100, bar(1, 100, 100, 96, 97)},
         {{0, order_buy("A").qty(1).limit(95).oca("g", OcaType::Cancel)},
          {0, order_buy("B").qty(1).limit(98).oca("g", OcaType::Cancel)},
          {0, order_buy("C").qty(1).limit(97)}},
         {{"B", 1, 98, 1, false}, {"C", 1, 97, 1, false}},
         2},
        {"market orders of one cancel group both fill at the open",
         plain,
         {b100, flat(1, 101)},
         {{0, order_buy("A").qty(1).oca("g", OcaType::Cancel)},
          {0, order_buy("B").qty(1).oca("g", OcaType::Cancel)},
          {0, order_buy("C").qty(1).limit(90).oca("g", OcaType::Cancel)}},
         {{"A", 1, 101, 1, false}, {"B", 1, 101, 1, false}},
         2},
        {"a reduce group shrinks the other order by the filled quantity",
         plain,
         {b100, bar(1, 100, 100, 99, 99.5), bar(2, 95, 95, 89, 90)},
         {{0, order_buy("A").qty(3).limit(99.5).oca("g", OcaType::Reduce)},
          {0, order_buy("B").qty(5).limit(90).oca("g", OcaType::Reduce)}},
         {{"A", 1, 99.5, 3, false}, {"B", 2, 90, 2, false}},
         5},
        {"a reduce group removes an order reduced to nothing",
         plain,
         {b100, bar(1, 100, 100, 99, 99.5), bar(2, 95, 95, 89, 90)},
         {{0, order_buy("A").qty(5).limit(99.5).oca("g", OcaType::Reduce)},
          {0, order_buy("B").qty(5).limit(90).oca("g", OcaType::Reduce)}},
         {{"A", 1, 99.5, 5, false}},
         5},
        {"margin call closes the position when free equity runs out",
         with(plain,
              [](auto& p) {
                  // Buying 40 at 50 costs 2000 and ties up 1000 at 50 percent, exactly the whole
                  // capital, so the entry just passes. At 40 the equity is 600 while the margin
                  // needed is 800, which leaves 200 missing.
                  p.initial_capital = 1000;
                  // A percentage of the position's value, so a shortfall of 200 at a price of 40
                  // is covered by 200 / 0.5 / 40 = 10 units. The call closes four times that, here
                  // the whole 40.
                  p.margin_long = 50;
                  // Ten is already a whole number of steps, so rounding plays no part in the
                  // expected quantity.
                  p.qty_step = 1;
                  p.mintick = 1;
              }),
         {flat(0, 50), flat(1, 50), flat(2, 40)},
         {{0, buy("L").qty(40)}},
         {{"L", 1, 50, 40, false}, {"Margin call", 2, 40, -40, true}},
         0},
        {"an entry over the free equity is refused",
         with(plain,
              [](auto& p) {
                  // The order is worth 10.01 * 100 = 1001, one more than the capital. It is
                  // refused whole and not cut down to the 10 units that would fit.
                  p.initial_capital = 1000;
                  p.margin_long = 100;
              }),
         {b100, flat(1, 100)},
         {{0, buy("L").qty(10.01)}},
         {},
         0},
        {"a cancel group's order right after the filled one goes, and the next order still fills in that leg",
         plain,
         {b100, bar(1, 100, 101, 97, 100)},
         {{0, order_buy("A").qty(1).limit(99).oca("g", OcaType::Cancel)},
          {0, order_buy("B").qty(1).limit(90).oca("g", OcaType::Cancel)},
          {0, order_buy("C").qty(1).limit(98)}},
         {{"A", 1, 99, 1, false}, {"C", 1, 98, 1, false}},
         2},
        {"an entry the pyramiding refuses leaves its cancel group in place",
         plain,
         {b100, flat(1, 100), bar(2, 100, 100, 97, 97.5)},
         {{0, buy("E").qty(1)},
          {1, buy("A").qty(1).limit(99).oca("g", OcaType::Cancel)},
          {1, order_buy("B").qty(1).limit(98).oca("g", OcaType::Cancel)}},
         {{"E", 1, 100, 1, false}, {"B", 2, 98, 1, false}},
         2},
        {"a cancel type without a group name cancels nothing",
         plain,
         {b100, bar(1, 100, 101, 97, 100)},
         {{0, order_buy("A").qty(1).limit(99).oca("", OcaType::Cancel)}, {0, order_buy("B").qty(1).limit(98)}},
         {{"A", 1, 99, 1, false}, {"B", 1, 98, 1, false}},
         2},
        {"a reduce group leaves the orders outside it whole",
         plain,
         {b100, bar(1, 100, 100, 99, 99.5), bar(2, 95, 95, 88, 90)},
         {{0, order_buy("A").qty(3).limit(99.5).oca("g", OcaType::Reduce)},
          {0, order_buy("B").qty(5).limit(90).oca("g", OcaType::Reduce)},
          {0, order_buy("C").qty(4).limit(89)}},
         {{"A", 1, 99.5, 3, false}, {"B", 2, 90, 2, false}, {"C", 2, 89, 4, false}},
         9},
        {"an entry of a reduce group reduced to nothing goes and cannot close the position later",
         plain,
         {b100, bar(1, 100, 100, 99, 99.5), bar(2, 100, 106, 100, 105)},
         {{0, order_buy("A").qty(5).limit(99.5).oca("g", OcaType::Reduce)},
          {0, sell("B").qty(5).limit(105).oca("g", OcaType::Reduce)}},
         {{"A", 1, 99.5, 5, false}},
         5},
        {"v6 rules: the nearer of the stop and the loss ticks",
         with(plain, [](auto& p) { p.mintick = 0.1; }),
         {b100, flat(1, 100), bar(2, 100, 100.5, 94, 96)},
         {{0, buy("L").qty(1)}, {1, exit_order("X").stop(90).loss(50)}},
         {{"L", 1, 100, 1, false}, {"X", 2, 95, -1, true}},
         0},
        {"a short gapping over its stop exits there, though the bar falls through its take-profit",
         plain,
         {b100, flat(1, 100), bar(2, 106, 119, 94, 100)},
         {{0, sell("S").qty(1)}, {1, exit_order("X").limit(95).stop(105)}},
         {{"S", 1, 100, -1, false}, {"X", 2, 106, 1, true}},
         0},
        {"trailing points without an offset never trail",
         plain,
         {b100, flat(1, 100), bar(2, 100, 115, 99, 101), flat(3, 100)},
         {{0, buy("L").qty(1)}, {1, exit_order("T").trail_points(10)}},
         {{"L", 1, 100, 1, false}},
         1},
        {"a long trailing stop waits for its activation level",
         with(plain, [](auto& p) { p.mintick = 1; }),
         {b100, flat(1, 100), bar(2, 100, 105, 99, 104), flat(3, 99)},
         {{0, buy("L").qty(1)}, {1, exit_order("T").trail(10, 5)}},
         {{"L", 1, 100, 1, false}},
         1},
        {"a short trailing stop waits for its activation level",
         with(plain, [](auto& p) { p.mintick = 1; }),
         {b100, flat(1, 100), bar(2, 100, 104, 99, 103), flat(3, 103)},
         {{0, sell("S").qty(1)}, {1, exit_order("T").trail(10, 5)}},
         {{"S", 1, 100, -1, false}},
         -1},
        {"a long trailing stop activated exactly at its level fills on the pullback of the same bar",
         with(plain, [](auto& p) { p.mintick = 1; }),
         {b100, flat(1, 100), bar(2, 100, 110, 99, 104)},
         {{0, buy("L").qty(1)}, {1, exit_order("T").trail(10, 5)}},
         {{"L", 1, 100, 1, false}, {"T", 2, 105, -1, true}},
         0},
        {"a short trailing stop activated exactly at its level fills on the pullback of the same bar",
         with(plain, [](auto& p) { p.mintick = 1; }),
         {b100, flat(1, 100), bar(2, 100, 101, 90, 96)},
         {{0, sell("S").qty(1)}, {1, exit_order("T").trail(10, 5)}},
         {{"S", 1, 100, -1, false}, {"T", 2, 95, 1, true}},
         0},
        // An order without a size is sized at its fill price; a price of zero
        // is worth nothing, so it sizes nothing and closes nothing either.
        {"a netting order sized by cash at a price of zero closes nothing",
         with(plain,
              [](auto& p) {
                  // The netting sell has no quantity of its own, so this default sizes it. A bare
                  // 1000 / 0 is infinite in floating point and would close the long, whereas the
                  // row expects the long of 1 to remain.
                  p.default_qty_type = QtyType::Cash;
                  p.default_qty_value = 1000;
              }),
         {b100, flat(1, 100), flat(2, 0), flat(3, 0)},
         {{0, buy("L").qty(1)}, {2, order_sell("X")}},
         {{"L", 1, 100, 1, false}},
         1},
        {"a netting order sized by equity at a price of zero closes nothing",
         with(plain,
              [](auto& p) {
                  // A separate path from the cash row, because the equity has to be worked out
                  // first, with the long marked at zero: 100'000 - 100 = 99'900, of which 10
                  // percent is 9'990. Even that amount buys no quantity at a price of zero.
                  p.default_qty_type = QtyType::PercentOfEquity;
                  p.default_qty_value = 10;
              }),
         {b100, flat(1, 100), flat(2, 0), flat(3, 0)},
         {{0, buy("L").qty(1)}, {2, order_sell("X")}},
         {{"L", 1, 100, 1, false}},
         1},
        {"a margin call at a price of zero, which is a price, closes what the lost equity needs",
         with(plain,
              [](auto& p) {
                  // At a price of zero the 40 units have lost 2000, so the equity is -1000 while
                  // the margin needed is 0. The shortfall cannot be turned into units by dividing
                  // by the price, and the whole position goes.
                  p.initial_capital = 1000;
                  p.margin_long = 50;
                  p.qty_step = 1;
                  // The last bar, at 45, tells a zero price from a missing one: if bar 2 were
                  // passed over, any call would come on bar 3 at 45 and the expected fill at 0
                  // would not match.
                  p.mintick = 1;
              }),
         {flat(0, 50), flat(1, 50), flat(2, 0), flat(3, 45)},
         {{0, buy("L").qty(40)}},
         {{"L", 1, 50, 40, false}, {"Margin call", 2, 0, -40, true}},
         0},
        {"a margin call at the bar's low, reached after its high",
         with(plain,
              [](auto& p) {
                  // The high is 1 away from the open and the low 10, so the path runs 50, 51, 40,
                  // 45. At 40 the equity of 600 is under the 800 needed and all 40 units go. A
                  // check made only at the close of 45 would find 100 missing and give another
                  // price and a smaller quantity.
                  p.initial_capital = 1000;
                  p.margin_long = 50;
                  p.qty_step = 1;
                  p.mintick = 1;
              }),
         {flat(0, 50), flat(1, 50), bar(2, 50, 51, 40, 45)},
         {{0, buy("L").qty(40)}},
         {{"L", 1, 50, 40, false}, {"Margin call", 2, 40, -40, true}},
         0},
        {"a margin call without a quantity step closes what the free equity needs",
         with(plain,
              [](auto& p) {
                  // At 45 the 40 units have lost 200, so the equity is 800 against a margin of
                  // 900. The missing 100 is 100 / 0.5 / 45 = 4.44 units; four times that, about
                  // 17.78, is closed and about 22.22 stay open.
                  p.initial_capital = 1000;
                  p.margin_long = 50;
                  // Zero means no rounding, which is why the expected quantity keeps its fraction
                  // and is written as the full expression.
                  p.qty_step = 0;
              }),
         {flat(0, 50), flat(1, 50), flat(2, 45)},
         {{0, buy("L").qty(40)}},
         {{"L", 1, 50, 40, false}, {"Margin call", 2, 45, -4 * 100.0 / 0.5 / 45, true}},
         40 - 4 * 100.0 / 0.5 / 45},
        {"an entry of size zero fills nothing", plain, {b100, flat(1, 100)}, {{0, buy("L").qty(0)}}, {}, 0},
        {"a second entry counts the margin the first one holds",
         with(plain,
              [](auto& p) {
                  // The first entry holds 5 * 100 = 500 of this, so 500 is free and the second,
                  // which needs 600, is refused. Taken alone the second would fit, so the row
                  // fails if held margin is left out.
                  p.initial_capital = 1000;
                  p.margin_long = 100;
                  // Leaves room for a second entry, so that only the margin can be the reason it
                  // is refused.
                  p.pyramiding = 2;
              }),
         {b100, flat(1, 100), flat(2, 100)},
         {{0, buy("A").qty(5)}, {1, buy("B").qty(6)}},
         {{"A", 1, 100, 5, false}},
         5},
        {"slippage moves netting order fills against the trader",
         with(plain, [](auto& p) { p.slippage = 2; }),
         {b100, flat(1, 100), flat(2, 100)},
         {{0, order_buy("A").qty(1)}, {1, order_sell("B").qty(1)}},
         {{"A", 1, 100.5, 1, false}, {"B", 2, 99.5, -1, true}},
         0},
        {"slippage moves a short entry's fill down and its close's fill up",
         with(plain, [](auto& p) { p.slippage = 2; }),
         {b100, flat(1, 100), flat(2, 100)},
         {{0, sell("S").qty(1)}, {1, close_order("")}},
         {{"S", 1, 99.5, -1, false}, {"Close entry(s) order all", 2, 100.5, 1, true}},
         0},
        {"a short entry while long closes the long whole and opens in full",
         plain,
         {b100, flat(1, 100), flat(2, 104)},
         {{0, buy("L").qty(5)}, {1, sell("S").qty(2)}},
         {{"L", 1, 100, 5, false}, {"S", 2, 104, -5, true}, {"S", 2, 104, -2, false}},
         -2},
        {"with entries allowed long only, a short entry only closes the long",
         with(plain, [](auto& p) { p.allow_entry_in = AllowedDirection::Long; }),
         {b100, flat(1, 100), flat(2, 104)},
         {{0, buy("L").qty(5)}, {1, sell("S").qty(2)}},
         {{"L", 1, 100, 5, false}, {"S", 2, 104, -5, true}},
         0},
        {"with entries allowed long only, a short entry leaves a netted short alone",
         with(plain, [](auto& p) { p.allow_entry_in = AllowedDirection::Long; }),
         {b100, flat(1, 100), flat(2, 104)},
         {{0, order_sell("O").qty(1)}, {1, sell("S").qty(2)}},
         {{"O", 1, 100, -1, false}},
         -1},
        {"a reversing entry reduces its group by all it filled, closed and opened",
         plain,
         {b100, flat(1, 100), bar(2, 100, 100, 99, 99), bar(3, 95, 95, 89, 90)},
         {{0, buy("L").qty(1)},
          {1, sell("S").qty(2).limit(100).oca("g", OcaType::Reduce)},
          {1, order_sell("B").qty(5).stop(95).oca("g", OcaType::Reduce)}},
         {{"L", 1, 100, 1, false}, {"S", 2, 100, -1, true}, {"S", 2, 100, -2, false}, {"B", 3, 95, -2, false}},
         -4},
        {"a close of more than the whole closes the entry once",
         plain,
         {b100, flat(1, 100), flat(2, 101)},
         {{0, buy("L").qty(2)}, {1, close_order("L").percent(150)}},
         {{"L", 1, 100, 2, false}, {"Close entry(s) order L", 2, 101, -2, true}},
         0},
        {"with process_orders_on_close a limit order still waits for its price",
         with(plain, [](auto& p) { p.process_orders_on_close = true; }),
         {bar(0, 100, 101, 99, 100.5), flat(1, 100)},
         {{0, buy("L").qty(1).limit(90)}},
         {},
         0},
        {"the profit of closed trades counts in the free equity of a margin call",
         with(plain,
              [](auto& p) {
                  // The first trade earns (60 - 50) * 10 = 100. With it, the equity at 48 is 1000
                  // + 100 - 80 = 1020 against a margin of 40 * 48 * 0.5 = 960, so no call comes.
                  // Without it the equity would be 920 and part of the position would be closed.
                  p.initial_capital = 1000;
                  p.margin_long = 50;
                  p.qty_step = 1;
                  p.mintick = 1;
              }),
         {flat(0, 50), flat(1, 50), flat(2, 60), flat(3, 50), flat(4, 48)},
         {{0, buy("A").qty(10)}, {1, close_order("A")}, {2, buy("L").qty(40)}},
         {{"A", 1, 50, 10, false}, {"Close entry(s) order A", 2, 60, -10, true}, {"L", 3, 50, 40, false}},
         40},
        // A level met exactly at the end of a leg fills in that leg: an exit
        // placed before its entry, tried first in each leg, can then close the
        // entry in the next leg of the same bar.
        {"a buy stop met exactly at the bar's high fills there, and its exit closes it later in the bar",
         plain,
         {b100, bar(1, 100, 102, 99, 100.5)},
         {{0, exit_order("X").from("L").stop(101)}, {0, buy("L").qty(1).stop(102)}},
         {{"L", 1, 102, 1, false}, {"X", 1, 101, -1, true}},
         0},
        {"a sell stop met exactly at the bar's low fills there, and its exit closes it later in the bar",
         plain,
         {b100, bar(1, 100, 101, 98, 99.5)},
         {{0, exit_order("X").from("S").stop(99)}, {0, sell("S").qty(1).stop(98)}},
         {{"S", 1, 98, -1, false}, {"X", 1, 99, 1, true}},
         0},
        {"a buy limit met exactly at the bar's low fills there, and its exit closes it later in the bar",
         plain,
         {b100, bar(1, 100, 101, 98, 101)},
         {{0, exit_order("X").from("L").limit(100.5)}, {0, buy("L").qty(1).limit(98)}},
         {{"L", 1, 98, 1, false}, {"X", 1, 100.5, -1, true}},
         0},
        {"a sell limit met exactly at the bar's high fills there, and its exit closes it later in the bar",
         plain,
         {b100, bar(1, 100, 102, 99, 99.5)},
         {{0, exit_order("X").from("S").limit(100)}, {0, sell("S").qty(1).limit(102)}},
         {{"S", 1, 102, -1, false}, {"X", 1, 100, 1, true}},
         0},
        // An exit leg met exactly at the end of a leg closes there, before an
        // entry the other way at the same price that was placed after it.
        {"a long's take-profit met exactly at the high closes it before a short entry there",
         plain,
         {b100, flat(1, 100), bar(2, 100, 102, 99.5, 101)},
         {{0, buy("L").qty(1)}, {1, exit_order("X").from("L").limit(102)}, {1, sell("Z").qty(1).limit(102)}},
         {{"L", 1, 100, 1, false}, {"X", 2, 102, -1, true}, {"Z", 2, 102, -1, false}},
         -1},
        {"a short's take-profit met exactly at the low closes it before a long entry there",
         plain,
         {b100, flat(1, 100), bar(2, 100, 100.5, 98, 99)},
         {{0, sell("S").qty(1)}, {1, exit_order("X").from("S").limit(98)}, {1, buy("Z").qty(1).limit(98)}},
         {{"S", 1, 100, -1, false}, {"X", 2, 98, 1, true}, {"Z", 2, 98, 1, false}},
         1},
        {"a long's stop-loss met exactly at the low closes it before a short entry there",
         plain,
         {b100, flat(1, 100), bar(2, 100, 100.5, 98, 99)},
         {{0, buy("L").qty(1)}, {1, exit_order("X").from("L").stop(98)}, {1, sell("Z").qty(1).stop(98)}},
         {{"L", 1, 100, 1, false}, {"X", 2, 98, -1, true}, {"Z", 2, 98, -1, false}},
         -1},
        {"a short's stop-loss met exactly at the high closes it before a long entry there",
         plain,
         {b100, flat(1, 100), bar(2, 100, 102, 99.5, 101)},
         {{0, sell("S").qty(1)}, {1, exit_order("X").from("S").stop(102)}, {1, buy("Z").qty(1).stop(102)}},
         {{"S", 1, 100, -1, false}, {"X", 2, 102, 1, true}, {"Z", 2, 102, 1, false}},
         1},
    };
}

// Runs every row on a broker of its own and compares the fills one by one, in order. The traces
// put the row's name and the index of the fill into a failure message, without which a failed
// price could not be tied to its row.
TEST(BrokerFills, OrderSequencesGiveTheirFills) {
    for (const auto& c : fill_cases()) {
        SCOPED_TRACE(c.name);
        const Broker b = run_orders(c.props, c.bars, c.orders);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with one
        // counter. It leaves the whole test, so the rows after a wrong count are not run.
        ASSERT_EQ(b.fills.size(), c.fills.size());
        for (std::size_t k = 0; k < c.fills.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(b.fills[k].id, c.fills[k].id);
            EXPECT_EQ(b.fills[k].bar_index, c.fills[k].bar);
            // Compared to within a few units in the last place, since some expected values are
            // themselves results of rounding, such as those built from a tick of 0.1 or from 100.0
            // / 0.5 / 45.
            EXPECT_DOUBLE_EQ(b.fills[k].price, c.fills[k].price);
            EXPECT_DOUBLE_EQ(b.fills[k].qty, c.fills[k].qty);
            EXPECT_EQ(b.fills[k].exit, c.fills[k].exit);
        }
        // The broker adds one position and one equity value per bar, also for a bar without prices
        // on which nothing can fill. Lists of another length would no longer line up with the bar
        // indexes.
        ASSERT_EQ(b.position.size(), c.bars.size());
        EXPECT_DOUBLE_EQ(b.position.back(), c.position);
        EXPECT_EQ(b.equity.size(), c.bars.size());
    }
}

// The fill of a margin call is covered by the table; this follows the same event into the list of
// calls, the trade list and the equity. Buying 40 at 50 on a capital of 1000 leaves no free
// equity, and the fall to 40 forces the close.
TEST(BrokerFills, MarginCallIsRecordedAndBookedAsATrade) {
    StrategyProps p = plain_props();
    p.initial_capital = 1000;
    p.margin_long = 50;
    p.qty_step = 1;
    const Broker b = run_orders(p, {flat(0, 50), flat(1, 50), flat(2, 40)}, {{0, buy("L").qty(40)}});
    // The braces make a list with the single value 40; round brackets would make forty zeros.
    ASSERT_EQ(b.margin_calls, std::vector<double>{40});
    ASSERT_EQ(b.closed_trades.size(), 1u);
    EXPECT_EQ(b.closed_trades[0].exit_id, "Margin call");
    // No order stands behind a forced close, so the broker supplies both the id and the comment.
    EXPECT_EQ(b.closed_trades[0].exit_comment, "Margin call");
    // (40 - 50) * 40, with no commission in the base settings.
    EXPECT_EQ(b.closed_trades[0].profit, -400);
    // With everything closed, the equity is the capital of 1000 less the 400 lost.
    EXPECT_EQ(b.equity.back(), 600);
}

// The exit carries a general comment and one for each leg. From an open of 100 the low of 94 is
// nearer than the high of 111, so the stop at 95 fills first and its own text, "sl", is recorded
// in place of "bracket". The exit id stays that of the order.
TEST(BrokerFills, LegCommentsNameTheLegThatFilled) {
    const Broker b = run_orders(
        plain_props(), {b100, flat(1, 100), bar(2, 100, 111, 94, 105)},
        {{0, buy("L").qty(1)}, {1, exit_order("X").limit(110).stop(95).comment("bracket").legs("tp", "sl")}});
    ASSERT_EQ(b.closed_trades.size(), 1u);
    EXPECT_EQ(b.closed_trades[0].exit_comment, "sl");
    EXPECT_EQ(b.closed_trades[0].exit_id, "X");
}

// One way of charging commission, applied to the same round trip of 10 units in every row, so that
// the rows differ only in the charge.
struct CommissionCase {
    const char* name;
    CommissionType type;
    // Its unit depends on the type: a percentage of the traded value, money per unit, or money per
    // order.
    double value;
    double commission;  // the broker's total
    // The price profit less the commission of both sides, not only of the exit.
    double net_profit;
};

TEST(BrokerFills, CommissionOfEachKind) {
    // Long 10 at 100, closed at 110: 100 of price profit.
    const CommissionCase cases[] = {
        {"percent", CommissionType::Percent, 0.1, 1.0 + 1.1, 100 - 1.0 - 1.1},
        {"cash per contract", CommissionType::CashPerContract, 2, 20 + 20, 60},
        {"cash per order", CommissionType::CashPerOrder, 5, 5 + 5, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StrategyProps p = plain_props();
        p.commission_type = c.type;
        p.commission_value = c.value;
        const Broker b =
            run_orders(p, {b100, flat(1, 100), flat(2, 110)}, {{0, buy("L").qty(10)}, {1, close_order("L")}});
        ASSERT_EQ(b.closed_trades.size(), 1u);
        EXPECT_DOUBLE_EQ(b.commission, c.commission);
        EXPECT_DOUBLE_EQ(b.net_profit, c.net_profit);
        // The single trade is closed whole, so it carries the entry's charge as well as the exit's
        // and equals the broker's total. With an entry still open the two would differ by the
        // commission that entry holds.
        EXPECT_DOUBLE_EQ(b.closed_trades[0].commission, c.commission);
        EXPECT_DOUBLE_EQ(b.closed_trades[0].profit, c.net_profit);
    }
}

// One close order that ends two entries is charged once for each of them, although it appears as
// one fill. Counting fills would therefore give 3 where the commission is 4.
TEST(BrokerFills, CashPerOrderIsChargedForEveryEntryAnExitCloses) {
    StrategyProps p = plain_props();
    p.commission_type = CommissionType::CashPerOrder;
    p.commission_value = 1;
    // Needed for the second entry to open at all; under the base settings it would be refused and
    // the exit would close just one.
    p.pyramiding = 2;
    const Broker b = run_orders(p, {b100, flat(1, 100), flat(2, 100), flat(3, 100)},
                                {{0, buy("A").qty(1)}, {1, buy("B").qty(1)}, {2, close_order("")}});
    EXPECT_EQ(b.closed_trades.size(), 2u);
    EXPECT_EQ(b.commission, 2 + 2);  // two entries, then one exit charged twice
    ASSERT_EQ(b.fills.size(), 3u);
    // Both entries are closed by this one fill, while the trade list holds a record for each.
    EXPECT_EQ(b.fills[2].qty, -2);
}

// A partial close splits the entry in two: the closed share becomes a trade and takes its part of
// the entry commission along, the rest stays open. Closing 25 percent of 4 units moves 1 unit and
// 1 of the 4 paid.
TEST(BrokerFills, PartialCloseKeepsInitialSizeAndShrinksCommission) {
    StrategyProps p = plain_props();
    p.commission_type = CommissionType::CashPerContract;
    p.commission_value = 1;
    const Broker b =
        run_orders(p, {b100, flat(1, 100), flat(2, 100)}, {{0, buy("L").qty(4)}, {1, close_order("L").percent(25)}});
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(b.entries[0].size, 3);
    // The size at opening is kept apart from the size that is left, so it still reads 4 when 3
    // remain.
    EXPECT_EQ(b.entries[0].initial_size, 4);
    EXPECT_EQ(b.entries[0].commission, 3);
    // Only the entry's share. Together with the 3 left on the open entry it makes up the 4 charged
    // at the start, so nothing is lost or counted twice.
    EXPECT_EQ(b.closed_trades[0].entry_commission, 1);
}

// The extremes come from the highs and lows of the bars the trade lived through, not only from its
// entry and exit prices. Bar 2 reaches 108 and 96, and both are multiplied by the size of 2.
TEST(BrokerFills, TradeRecordsRunUpAndDrawdownInsideTheTrade) {
    const Broker b = run_orders(plain_props(), {b100, flat(1, 100), bar(2, 100, 108, 96, 104), flat(3, 102)},
                                {{0, buy("L").qty(2)}, {2, close_order("L")}});
    ASSERT_EQ(b.closed_trades.size(), 1u);
    const ClosedTrade& t = b.closed_trades[0];
    EXPECT_EQ(t.max_runup, 16);
    // A trade's drawdown is kept as a negative amount, (96 - 100) * 2, unlike the broker's own
    // max_drawdown, which is a positive distance.
    EXPECT_EQ(t.max_drawdown, -8);
    EXPECT_EQ(t.profit, 4);
    // Written in this form because the comparison is exact: 102.0 / 100.0 - 1.0 is not quite 0.02
    // in binary, so the result lies a hair above 2 and a plain 2 would fail.
    EXPECT_EQ(t.profit_percent, (102.0 / 100.0 - 1.0) * 100.0);
    EXPECT_EQ(t.entry_bar_index, 1u);
    EXPECT_EQ(t.exit_bar_index, 3u);
}

// One unit bought at the open of 100 is marked at three prices of the same bar: 110 for the high,
// 95 for the low and 105 for the close.
TEST(BrokerFills, EquityHighAndLowFollowTheBar) {
    const Broker b = run_orders(plain_props(), {b100, bar(1, 100, 110, 95, 105)}, {{0, buy("L").qty(1)}});
    EXPECT_EQ(b.equity.back(), 100'005);
    EXPECT_EQ(b.equity_high.back(), 100'010);
    EXPECT_EQ(b.equity_low.back(), 99'995);
    // Run-up and peak follow the equity at the close; measured at the bar's high they would be 10
    // and 100'010.
    EXPECT_EQ(b.max_runup, 5);
    EXPECT_EQ(*b.peak_equity, 100'005);
}

// A free equity below zero is not enough for a recorded call; the call must also close something.
// The entry stays whole and the list of calls stays empty.
TEST(BrokerFills, AMarginCallThatClosesNothingIsNotRecorded) {
    StrategyProps p = plain_props();
    p.initial_capital = 1000;
    p.margin_long = 50;
    // With no step, rounding down to whole units cannot be what removes the tiny quantity, so the
    // broker's own limit on what counts as a quantity is what is tested.
    p.qty_step = 0;
    // A hair under the price where the free equity is exactly zero: the call
    // asks for less than the broker counts as a quantity.
    const Broker b =
        run_orders(p, {flat(0, 50), flat(1, 50), flat(2, std::nextafter(50.0, 0.0))}, {{0, buy("L").qty(40)}});
    EXPECT_TRUE(b.margin_calls.empty());
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(b.entries[0].size, 40);
}

// The boundary between closing one entry and reaching into the next. The sell of 2 uses up the
// first entry exactly, and nothing is left over that could shave the second or add an empty trade
// for it.
TEST(BrokerFills, ClosingTheFirstEntryExactlyLeavesTheNextAlone) {
    const Broker b = run_orders(plain_props(), {b100, flat(1, 100), flat(2, 101)},
                                {{0, order_buy("A").qty(2)}, {0, order_buy("B").qty(3)}, {1, order_sell("X").qty(2)}});
    ASSERT_EQ(b.closed_trades.size(), 1u);
    EXPECT_EQ(b.closed_trades[0].entry_id, "A");
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(b.entries[0].size, 3);
}

// The closes go 100, 104, 97, 99 with one unit held. The late rise from 97 to 99 is smaller than
// the first one and does not replace it.
TEST(BrokerFills, MaxDrawdownAndRunUpFollowTheCloses) {
    const Broker b =
        run_orders(plain_props(), {b100, flat(1, 100), flat(2, 104), flat(3, 97), flat(4, 99)}, {{0, buy("L").qty(1)}});
    EXPECT_EQ(b.max_drawdown, 7);  // from 100'004 down to 99'997
    EXPECT_EQ(b.max_runup, 4);     // from the initial 100'000 up to 100'004
}

// One default sizing rule with the settings it depends on and the quantity it should give for an
// order that names none.
struct SizeCase {
    const char* name;
    QtyType type;
    // Read according to the type: units for a fixed size, money for cash, a percentage for a share
    // of the equity.
    double value;
    CommissionType commission_type;
    double commission;
    // Cash and equity sizes are rounded down to a multiple of this; zero leaves them unrounded. A
    // fixed size is not rounded even when a step is set.
    double step;
    // The price the size is worked out from. Zero stands for a broker that has not seen a bar.
    double close;
    // Empty when no size can be given yet, which is different from a size of zero.
    std::optional<double> qty;
};

// A share of the equity leaves room for the order's commission. Of 100'000, a charge of 5 per
// order leaves 99'995, which at 100 is 999.95 and is cut to 999; a charge of 0.25 per contract
// makes each unit cost 99.75 + 0.25, so 1000 fit; 25 percent makes a unit at 80 cost 100, so again
// 1000 fit.
TEST(BrokerOrders, DefaultSizeAtTheBarClose) {
    const SizeCase cases[] = {
        {"fixed is not floored", QtyType::Fixed, 1.5, CommissionType::Percent, 0, 1, 100, 1.5},
        {"cash floored to whole units", QtyType::Cash, 10'000, CommissionType::Percent, 0, 1, 3000, 3},
        {"cash floored to 0.001", QtyType::Cash, 10'000, CommissionType::Percent, 0, 0.001, 3000, 3333 * 0.001},
        {"cash without step", QtyType::Cash, 10'000, CommissionType::Percent, 0, 0, 4000, 2.5},
        {"percent of equity less the order commission", QtyType::PercentOfEquity, 10, CommissionType::CashPerOrder, 5,
         1, 100, 999},
        {"percent of equity with a per-contract commission", QtyType::PercentOfEquity, 10,
         CommissionType::CashPerContract, 0.25, 0, 99.75, 1000},
        {"percent of equity with a percent commission", QtyType::PercentOfEquity, 10, CommissionType::Percent, 25, 0,
         80, 1000},
        {"no bar yet: no quantity", QtyType::Fixed, 1, CommissionType::Percent, 0, 0, 0, std::nullopt},
        {"cash of exactly ten units keeps all ten", QtyType::Cash, 10'000, CommissionType::Percent, 0, 1, 1000, 10},
        {"a hair under a step from rounding counts as the step", QtyType::Cash, 0.3, CommissionType::Percent, 0, 0.1, 1,
         3 * 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StrategyProps p;
        p.initial_capital = 1'000'000;
        p.default_qty_type = c.type;
        p.default_qty_value = c.value;
        p.commission_type = c.commission_type;
        p.commission_value = c.commission;
        p.qty_step = c.step;
        Broker b = new_broker(p);
        // Set by hand in place of running a bar, so that nothing but the sizing is exercised.
        b.bar_close = c.close;
        resolve_order_qty(b, buy("L"));
        // An order that cannot be sized yet is kept all the same, with its quantity left empty.
        ASSERT_EQ(b.pending.size(), 1u);
        // An exact comparison in which two empty values count as equal. The rounding row needs
        // care here: 0.3 / 0.1 comes out just under 3, so cutting it bluntly would give 2 steps,
        // while the row expects three steps of 0.1.
        EXPECT_EQ(b.pending[0].qty, c.qty);
    }
}

// Three orders share the id L but differ in kind. Placing the entry again replaces only the
// earlier entry of that id, while the exit and the close stay where they are.
TEST(BrokerOrders, ReplacingAndCancelling) {
    Broker b = new_broker(plain_props());
    resolve_order_qty(b, buy("L").qty(1));
    resolve_order_qty(b, exit_order("L").limit(110));
    resolve_order_qty(b, close_order("L"));
    resolve_order_qty(b, buy("M").qty(1));
    resolve_order_qty(b, buy("L").qty(2));
    ASSERT_EQ(b.pending.size(), 4u);
    EXPECT_EQ(b.pending[0].kind, OrderKind::Exit);
    // The replacement goes to the end of the list and does not take the old one's place. The
    // position matters because pending orders are tried in that order.
    EXPECT_EQ(b.pending[3].id, "L");
    EXPECT_EQ(b.pending[3].qty, 2);

    cancel_order_by_id(b, "L");
    // Cancelling by id takes the exit and the entry called L, but a close order is left pending
    // even though it was placed for L.
    ASSERT_EQ(b.pending.size(), 2u);
    EXPECT_EQ(b.pending[0].kind, OrderKind::Close);
    EXPECT_EQ(b.pending[1].id, "M");
    cancel_order_by_id(b, "nothing");
    // An id that matches nothing changes nothing.
    EXPECT_EQ(b.pending.size(), 2u);
    cancel_all_orders(b);
    // Cancelling everything spares the close order as well, so a close already asked for still
    // goes through.
    ASSERT_EQ(b.pending.size(), 1u);
    EXPECT_EQ(b.pending[0].kind, OrderKind::Close);
}

// With no entry open there is no average price, and the answer is NaN and not 0, which would read
// as a price. Equity is then the starting capital plus the closed profit, whatever price is passed
// in.
TEST(BrokerOrders, AveragePriceAndEquityWithoutEntries) {
    Broker b = new_broker(plain_props());
    EXPECT_TRUE(std::isnan(position_avg_price(b)));
    b.net_profit = 250;
    EXPECT_EQ(equity_at_price(b, 123), 100'250);
}

// The average is weighted by size: (1 * 100 + 2 * 106) / 3 = 104. An unweighted mean would give
// 103.
TEST(BrokerOrders, AveragePriceOverEntries) {
    StrategyProps p = plain_props();
    p.pyramiding = 2;
    const Broker b = run_orders(p, {b100, flat(1, 100), flat(2, 106)}, {{0, buy("A").qty(1)}, {1, buy("B").qty(2)}});
    EXPECT_EQ(position_avg_price(b), 104);
    // Each entry is marked against its own price: (110 - 100) * 1 and (110 - 106) * 2.
    EXPECT_EQ(equity_at_price(b, 110), 100'000 + 10 + 8);
}

// The function that opens an entry returns the quantity it opened, so a refusal shows as 0. An
// order that needs exactly the capital, 10 * 100 = 1000, still passes; 10.01 does not.
TEST(BrokerOrders, MarginTestAtTheLimit) {
    StrategyProps p = plain_props();
    p.initial_capital = 1000;
    p.margin_long = 100;
    for (const auto& [q, opened] : {std::pair{10.0, 10.0}, std::pair{10.01, 0.0}}) {
        // A new broker on each pass, since margin held by an earlier entry would change the
        // outcome of the next.
        Broker b = new_broker(p);
        EXPECT_EQ(broker_open_entry(b, buy("L"), q, 100), opened);
    }
    // A margin of zero turns the test off: an order worth 100 million opens on a capital of 1000.
    p.margin_long = 0;
    Broker b = new_broker(p);
    EXPECT_EQ(broker_open_entry(b, buy("L"), 1e6, 100), 1e6);
}

// A snapshot shows how the broker would stand after the last, still moving bar without committing
// it. It works on a copy, so the same bar can be processed again when its prices change.
TEST(BrokerSnapshot, ProcessesTheFormingBarOnACopy) {
    const std::vector<Bar> bars = {b100, flat(1, 100), flat(2, 103)};
    // Stops one bar short with the order placed on the last committed bar, so the order is still
    // pending and bar 2 is where it can fill.
    Broker committed = run_orders(plain_props(), {bars[0], bars[1]}, {{1, buy("L").qty(1)}});
    ASSERT_EQ(committed.pending.size(), 1u);

    auto snap = broker_snapshot(&committed, nullptr, bars, bars.size(), true);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->entries.size(), 1u);
    EXPECT_EQ(snap->equity.size(), 3u);
    EXPECT_EQ(committed.pending.size(), 1u);  // the study's own broker is untouched
    EXPECT_EQ(committed.equity.size(), 2u);

    ASSERT_EQ(snap->fills.size(), 1u);  // the order fills on the last bar given, as that bar
    EXPECT_EQ(snap->fills[0].bar_index, 2u);
    EXPECT_EQ(snap->fills[0].price, 103);
    EXPECT_EQ(snap->position.size(), 3u);
    // Bought at 103 and marked at 103, so the open position adds neither profit nor loss.
    EXPECT_EQ(snap->equity.back(), 100'000);

    // With a bar count of zero there is nothing to process, and the result is the committed state
    // as it stands, with its two equity values.
    auto plain_copy = broker_snapshot(&committed, nullptr, bars, 0, true);
    ASSERT_TRUE(plain_copy);
    EXPECT_EQ(plain_copy->equity.size(), 2u);

    Broker forming = committed;
    // A marker value that the committed broker lacks, which shows whose copy comes back.
    forming.net_profit = 7;
    // With the flag off and a forming broker given, the copy is taken from the forming one.
    auto from_forming = broker_snapshot(&committed, &forming, bars, bars.size(), false);
    ASSERT_TRUE(from_forming);
    EXPECT_EQ(from_forming->net_profit, 7);

    // Without any broker there is nothing to copy and the result is empty, so a caller has to test
    // it before use.
    EXPECT_FALSE(broker_snapshot(nullptr, nullptr, bars, bars.size(), true));
}

// The entry fills at the close, after the bar's prices have been gone through, and still has to
// show in that bar's equity and position. Figures fixed before the fill would leave the last bar
// without it.
TEST(BrokerFills, OnCloseEntryOnTheLastBarCountsInItsEquity) {
    StrategyProps p = plain_props();
    p.process_orders_on_close = true;
    const Broker b = run_orders(p, {b100, bar(1, 100, 110, 90, 105)}, {{1, buy("L").qty(1)}});
    ASSERT_EQ(b.entries.size(), 1u);
    EXPECT_EQ(b.entries[0].entry_price, 105);
    EXPECT_EQ(b.equity_high.back(), 100'005);  // the entry is valued at the bar's high
    EXPECT_EQ(b.position.back(), 1);
}

// An exit that names a quantity and no entry works through the entries from the oldest on. Of the
// 3 units, 2 close the first entry whole and 1 comes from the second, giving two trades but one
// fill.
TEST(BrokerFills, ExitWithAQuantityClosesThatMuchFirstInFirstOut) {
    StrategyProps p = plain_props();
    p.pyramiding = 2;
    const Broker b = run_orders(p, {b100, flat(1, 100), flat(2, 102), bar(3, 102, 106, 101, 105)},
                                {{0, buy("A").qty(2)}, {1, buy("B").qty(2)}, {2, exit_order("X").qty(3).limit(104)}});
    ASSERT_EQ(b.closed_trades.size(), 2u);
    EXPECT_EQ(b.closed_trades[0].entry_id, "A");
    EXPECT_EQ(b.closed_trades[0].size, 2);
    EXPECT_EQ(b.closed_trades[1].entry_id, "B");
    EXPECT_EQ(b.closed_trades[1].size, 1);
    ASSERT_EQ(b.fills.size(), 3u);
    EXPECT_EQ(b.fills[2].qty, -3);
    // What is left of the second entry; the first is gone, so the second has moved to the front of
    // the list.
    EXPECT_EQ(b.entries[0].size, 1);
}

// Changes a text, a number and a list length in the copy and looks for them in the original.
// Snapshots need this separation: storage shared between the two would let a forming bar alter
// committed state.
TEST(BrokerOrders, CloneSharesNothing) {
    Broker a = run_orders(plain_props(), {b100, flat(1, 100)}, {{0, buy("L").qty(1)}, {1, exit_order("X").limit(120)}});
    Broker c = broker_state_clone(a);
    c.entries[0].size = 9;
    c.pending[0].id = "changed";
    c.equity.push_back(1);
    EXPECT_EQ(a.entries[0].size, 1);
    EXPECT_EQ(a.pending[0].id, "X");
    EXPECT_EQ(a.equity.size(), 2u);
}

// Comparisons such as less-than are false when one side is NaN, so a bar of NaN prices reaches no
// level. The limit of 101 would be passed at any price up to 101, and the order still waits for
// bar 2.
TEST(BrokerFills, NanPricesTriggerNothing) {
    const double nan = std::nan("");
    const Broker b =
        run_orders(plain_props(), {b100, bar(1, nan, nan, nan, nan), flat(2, 100)}, {{0, buy("L").qty(1).limit(101)}});
    ASSERT_EQ(b.fills.size(), 1u);
    EXPECT_EQ(b.fills[0].bar_index, 2u);
}

// An exit issued again under the same id is a new order and starts with no best price, which would
// make its trailing stop begin afresh. Carrying the state over hands it the best price of the
// pending exit, so the call has to come while the old order is still in the list.
TEST(BrokerFills, TrailingStateSurvivesReissue) {
    Broker b = new_broker(plain_props());
    BrokerOrder first = exit_order("T").trail(10, 5);
    // Set by hand, standing for bars that have already moved the trailing stop along.
    first.trail_best = 120;
    resolve_order_qty(b, first);
    BrokerOrder again = exit_order("T").trail(10, 5);
    carry_trailing_state(b, again);
    EXPECT_EQ(again.trail_best, 120);
    // Only the exit of that id hands its state on: not another exit, not an entry of the id.
    BrokerOrder other = exit_order("U").trail(10, 5);
    carry_trailing_state(b, other);
    EXPECT_FALSE(other.trail_best);
    Broker with_entry = new_broker(plain_props());
    BrokerOrder entry = buy("V").qty(1).limit(50);
    // Gives the entry a best price too, so that a search by id alone, without a look at the kind,
    // would hand over 99 and be noticed.
    entry.trail_best = 99;
    resolve_order_qty(with_entry, entry);
    BrokerOrder v = exit_order("V").trail(10, 5);
    carry_trailing_state(with_entry, v);
    EXPECT_FALSE(v.trail_best);
}

}  // namespace
}  // namespace orv::engine::test

namespace orv::engine::test {
namespace {

// Every id and comment the broker keeps, counted from its lists.
std::uint64_t texts_counted_from_lists(const Broker& b) {
    // A slow recount from nothing, used as the yardstick for the total that the broker keeps as it
    // goes.
    std::uint64_t n = 0;
    for (const auto& e : b.entries) n += e.entry_id.size() + e.entry_comment.size();
    for (const auto& t : b.closed_trades)
        n += t.entry_id.size() + t.exit_id.size() + t.entry_comment.size() + t.exit_comment.size();
    for (const auto& f : b.fills) n += f.id.size() + f.comment.size();
    // Pending orders hold more texts than the other records, such as leg comments and the group
    // name, so they are counted by the function that a separate test checks text by text.
    for (const auto& o : b.pending) n += order_text_bytes(o);
    return n;
}

// Replays the rows of the fill table for their steps and not their outcome: entries, closes,
// reversals, group cancels and margin calls each create or drop texts, and the running total has
// to follow. Comparing after each step shows which one went wrong, where a check at the end would
// not.
TEST(BrokerTexts, TheKeptTextCountFollowsEveryStep) {
    // Long comments on every order, so that a text the count misses shows.
    auto with_comments = [](BrokerOrder o) {
        // The order is taken by value, so the shared row keeps its own texts.
        o.comment = std::string(1000, 'c');
        // Another length than the general comment, so that a wrong total hints at which of the two
        // was missed.
        if (o.kind == OrderKind::Exit) o.comment_loss = std::string(700, 'l');
        return o;
    };
    for (const auto& c : fill_cases()) {
        SCOPED_TRACE(c.name);
        Broker b = new_broker(c.props);
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
            // The bar is stepped through by hand, in the order process, place, fill on close,
            // because the total has to be read between the steps.
            broker_process_bar(b, i, c.bars[i]);
            EXPECT_EQ(broker_text_bytes(b), texts_counted_from_lists(b)) << "bar " << i;
            for (const auto& p : c.orders)
                if (p.bar == i) resolve_order_qty(b, with_comments(p.order));
            EXPECT_EQ(broker_text_bytes(b), texts_counted_from_lists(b)) << "bar " << i;
            broker_fill_on_close(b, c.bars[i]);
            EXPECT_EQ(broker_text_bytes(b), texts_counted_from_lists(b)) << "bar " << i;
        }
        // Many rows have no such order pending at this point; the total must then stay as it is.
        cancel_order_by_id(b, "L");
        EXPECT_EQ(broker_text_bytes(b), texts_counted_from_lists(b));
        cancel_all_orders(b);
        EXPECT_EQ(broker_text_bytes(b), texts_counted_from_lists(b));
        // The copy needs the total as well as the lists, or its first later change would start
        // from a wrong number.
        const Broker copy = broker_state_clone(b);
        EXPECT_EQ(broker_text_bytes(copy), texts_counted_from_lists(copy));
    }
}

// The texts are 1 to 7 characters long, adding up to 28. With no two of the same length, a single
// text left out shows by the size of the gap: 23 would point to the five characters of the loss
// comment.
TEST(BrokerTexts, AnOrderCountsEachOfItsTexts) {
    BrokerOrder o = exit_order("i");
    o.from_entry = "ff";
    o.comment = "ccc";
    o.comment_profit = "pppp";
    o.comment_loss = "lllll";
    o.comment_trailing = "tttttt";
    o.oca_name = "ooooooo";
    EXPECT_EQ(order_text_bytes(o), 28u);
    Broker b = new_broker(plain_props());
    resolve_order_qty(b, o);
    // The order is the only thing the broker holds, so its total has to equal the order's own.
    EXPECT_EQ(broker_text_bytes(b), 28u);
}

// The total must fall as well as rise. If dropped orders kept their share, a strategy that issues
// the same order again on each bar would seem to hold ever more text.
TEST(BrokerTexts, ATextHeldByAnOrderThatGoesGivesItsRoomBack) {
    Broker b = new_broker(plain_props());
    broker_process_bar(b, 0, b100);
    resolve_order_qty(b, buy("L").qty(1).limit(50).comment(std::string(5000, 'x')));
    // 5000 characters of comment and one for the id.
    EXPECT_EQ(broker_text_bytes(b), 5001u);
    // Replacing the order counts the new one only.
    resolve_order_qty(b, buy("L").qty(1).limit(50).comment("short"));
    // Five for the new comment and one for the id, with nothing left of the replaced order.
    EXPECT_EQ(broker_text_bytes(b), 6u);
    cancel_order_by_id(b, "L");
    // The order never filled, so no fill, entry or trade holds a copy of its texts and the total
    // returns to zero.
    EXPECT_EQ(broker_text_bytes(b), 0u);
}

}  // namespace
}  // namespace orv::engine::test
