// strategy.* built-ins on the broker emulator: orders placed, replaced and
// cancelled, and the read-outs of positions and trades.
#include "pine/natives/strategy.hpp"
#include "pine/symbol_context.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include "tests/pine/value_makers.hpp"

#include <bit>
#include <cmath>
#include <map>
#include <vector>

namespace orv::pine {
namespace {

// Arguments by position; the others are na.
std::vector<Value> at(std::map<std::size_t, Value> given) {
    // The map is sorted by index, so its last key sets the length: keys 0, 1 and 10 give eleven
    // values. An empty map has no last key to read, hence the zero length.
    std::vector<Value> out(given.empty() ? 0 : given.rbegin()->first + 1);
    for (auto& [i, v] : given) out[i] = v;
    return out;
}

// A refused call is recorded as a test failure, but the test goes on with na as the result. close
// is the price that open positions are valued at.
Value call(engine::Broker* b, const char* name, std::map<std::size_t, Value> given = {}, double close = 100.0) {
    auto r = strategy_call(name, b, at(std::move(given)), close);
    EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message);
    return r ? *r : Value::na();
}

// A call that succeeds gives "no error", so a refusal that did not happen shows up as a text
// mismatch.
std::string fail(engine::Broker* b, const char* name, std::map<std::size_t, Value> given = {}) {
    auto r = strategy_call(name, b, at(std::move(given)), 100.0);
    return r ? std::string("no error") : r.error().message;
}

engine::Bar bar(std::int64_t i, double o, double h, double l, double c) {
    return engine::Bar{1'704'067'200'000 + i * 86'400'000, o, h, l, c, 1000};
}

TEST(PineStrategy, GatesAndDirections) {
    const std::string gate(kStrategyGateError);
    // Argument 10 set to false turns the entry into a no-op that answers na before the broker is
    // needed, so a null broker gives no error.
    EXPECT_EQ(call(nullptr, "strategy.entry", {{0, S("L")}, {1, S("long")}, {10, B(false)}}).tag, ValueTag::Na);
    EXPECT_EQ(fail(nullptr, "strategy.entry", {{0, S("L")}, {1, S("long")}}), gate);
    // Both the direction and the broker are bad here, and the direction is what gets reported: it
    // is checked before the gate.
    EXPECT_EQ(fail(nullptr, "strategy.entry", {{0, S("L")}, {1, S("up")}}),
              "The direction must be strategy.long or strategy.short.");
    engine::Broker b = engine::new_broker({});
    EXPECT_EQ(fail(&b, "strategy.order", {{0, S("L")}}), "The direction must be strategy.long or strategy.short.");
    for (const char* name : {"strategy.exit", "strategy.close", "strategy.close_all", "strategy.cancel",
                             "strategy.cancel_all", "strategy.risk.allow_entry_in", "strategy.default_entry_qty",
                             "strategy.position_size", "strategy.closedtrades", "strategy.opentrades.size"})
        EXPECT_EQ(fail(nullptr, name), gate) << name;
    EXPECT_EQ(call(nullptr, "strategy.closedtrades.first_index").i, 0);
    EXPECT_EQ(call(&b, "strategy.closedtrades.first_index").i, 0);
    EXPECT_TRUE(is_strategy_builtin("strategy.opentrades.max_drawdown"));
    EXPECT_FALSE(is_strategy_builtin("strategy.long"));
}

// The ids and comments an order would keep are weighed against what the
// script's memory budget has left; an order that does not fit is refused
// whole, with the budget's message.
TEST(PineStrategy, OrdersWhoseTextsOverrunTheBudgetAreRefused) {
    const std::string comment(1000, 'c');
    const Value text = Value::string(comment);
    struct Case {
        const char* name;
        std::map<std::size_t, Value> args;
        // Counted from the script's own texts: the exit keeps the ids X and L and two comments, 1
        // + 1 + 1000 + 1000 = 2002; the order keeps L, g and one comment, 1002. close_all has no
        // id, so just 1000.
        std::uint64_t needs;  // the bytes the order keeps
    };
    const Case cases[] = {
        {"strategy.entry", {{0, S("L")}, {1, B(true)}, {3, F(90)}, {7, text}}, 1001},
        {"strategy.order", {{0, S("L")}, {1, B(false)}, {5, S("g")}, {7, text}}, 1002},
        {"strategy.exit", {{0, S("X")}, {1, S("L")}, {5, F(120)}, {12, text}, {14, text}}, 2002},
        {"strategy.close", {{0, S("L")}, {1, text}}, 1001},
        {"strategy.close_all", {{0, text}}, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Broker b = engine::new_broker({});
        // Close orders are placed only while an entry is open.
        engine::broker_process_bar(b, 0, bar(0, 100, 100, 100, 100));
        // Placed between the two steps of bar 0, the entry fills at the open of bar 1, so the
        // position is open when the case's call is made.
        call(&b, "strategy.entry", {{0, S("L")}, {1, B(true)}, {5, S("")}});
        engine::broker_fill_on_close(b, bar(0, 100, 100, 100, 100));
        engine::broker_process_bar(b, 1, bar(1, 100, 100, 100, 100));
        ASSERT_EQ(b.entries.size(), 1u);
        // Both figures are taken before the refused call, to show that it leaves neither an order
        // nor part of its texts behind.
        const std::size_t pending = b.pending.size();
        const std::uint64_t kept = engine::broker_text_bytes(b);

        // The budget counts the broker's texts once for each copy a chart keeps.
        const std::uint64_t needs = engine::kBrokerCopies * c.needs;
        auto r = strategy_call(c.name, &b, at(c.args), 100.0, needs - 1);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kMemoryLimitText);
        EXPECT_EQ(b.pending.size(), pending);
        EXPECT_EQ(engine::broker_text_bytes(b), kept);

        // The exact amount is enough: the check refuses only what goes over the budget.
        r = strategy_call(c.name, &b, at(c.args), 100.0, needs);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(b.pending.size(), pending + 1);
    }
}

// No bar is processed in this test, so nothing fills and the size of b.pending tells whether a
// call added, replaced, ignored or removed an order.
TEST(PineStrategy, PendingOrders) {
    engine::Broker b = engine::new_broker({});
    call(&b, "strategy.entry", {{0, S("L")}, {1, B(true)}, {3, F(90)}});
    call(&b, "strategy.entry", {{0, S("L")}, {1, B(true)}, {3, F(95)}});
    ASSERT_EQ(b.pending.size(), 1u);
    EXPECT_EQ(b.pending[0].limit, 95.0);
    EXPECT_EQ(b.pending[0].comment, "L");
    EXPECT_TRUE(b.pending[0].long_);
    // The same id does not replace across kinds of order: the order L and the exit L each stand
    // beside the entry L, which makes three.
    call(&b, "strategy.order", {{0, S("L")}, {1, S("long")}});
    call(&b, "strategy.exit", {{0, S("L")}, {6, F(10)}});
    EXPECT_EQ(b.pending.size(), 3u);
    // An exit without a price level places nothing, and argument 9 alone is not enough either: it
    // needs argument 10 beside it. The count stays 3.
    call(&b, "strategy.exit", {{0, S("X")}, {1, S("L")}});
    call(&b, "strategy.exit", {{0, S("X")}, {1, S("L")}, {9, F(5)}});
    EXPECT_EQ(b.pending.size(), 3u);
    // Arguments 9 and 10 together make a complete exit. The 150 percent in argument 3 is capped to
    // 100.
    call(&b, "strategy.exit", {{0, S("X")}, {1, S("L")}, {9, F(5)}, {10, F(2)}, {3, F(150)}});
    ASSERT_EQ(b.pending.size(), 4u);
    EXPECT_EQ(b.pending[3].qty_percent, 100.0);
    EXPECT_EQ(b.pending[3].comment, "X");
    // A close needs an open entry, not a pending one.
    call(&b, "strategy.close", {{0, S("L")}});
    call(&b, "strategy.close_all");
    EXPECT_EQ(b.pending.size(), 4u);
    // Cancelling by id takes the entry, the order and the exit named L at once, 4 - 3 = 1. The
    // exit X stays although it names L as its entry.
    call(&b, "strategy.cancel", {{0, S("L")}});
    EXPECT_EQ(b.pending.size(), 1u);
    call(&b, "strategy.cancel_all", {{0, B(false)}});
    EXPECT_EQ(b.pending.size(), 1u);
    call(&b, "strategy.cancel_all");
    EXPECT_TRUE(b.pending.empty());
    // OCA texts.
    call(&b, "strategy.entry", {{0, S("A")}, {1, S("short")}, {5, S("g")}, {6, S("strategy.oca.reduce")}});
    EXPECT_EQ(b.pending[0].oca_type, engine::OcaType::Reduce);
    EXPECT_FALSE(b.pending[0].long_);
    call(&b, "strategy.risk.allow_entry_in", {{0, S("strategy.direction.long")}});
    EXPECT_EQ(b.props.allow_entry_in, engine::AllowedDirection::Long);
    // An unknown text is no error: it sets the direction to All, replacing the Long set just
    // before.
    call(&b, "strategy.risk.allow_entry_in", {{0, S("sideways")}});
    EXPECT_EQ(b.props.allow_entry_in, engine::AllowedDirection::All);
}

TEST(PineStrategy, DefaultEntryQuantities) {
    engine::StrategyProps cash;
    cash.default_qty_type = engine::QtyType::Cash;
    cash.default_qty_value = 0.3;
    cash.qty_step = 1;
    engine::Broker b = engine::new_broker(cash);
    // 0.3 / 0.1 is 2.9999999999999996 in doubles. Cutting that down to a step of 1 would give 2,
    // so the expected 3 shows that the rounding allows for such an error.
    EXPECT_EQ(call(&b, "strategy.default_entry_qty", {{0, F(0.1)}}).f, 3.0);
    // A price of 0 or na cannot turn cash into a quantity, so the answer is 0 and not infinity or
    // NaN.
    EXPECT_EQ(call(&b, "strategy.default_entry_qty", {{0, F(0)}}).f, 0.0);
    EXPECT_EQ(call(&b, "strategy.default_entry_qty", {{0, NA}}).f, 0.0);
    engine::StrategyProps fixed;
    fixed.default_qty_value = 2.5;
    engine::Broker f = engine::new_broker(fixed);
    EXPECT_EQ(call(&f, "strategy.default_entry_qty", {{0, NA}}).f, 2.5);
}

// A script's bar: the broker's open/path step, the script's calls, the close step.
template <class Script>
void run_bars(engine::Broker& b, const std::vector<engine::Bar>& bars, Script&& script) {
    // The order of the three steps matters. An order the script places on bar i comes after that
    // bar's open, so a market order shows in the script's read-outs from bar i + 1 on.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        engine::broker_process_bar(b, i, bars[i]);
        script(i, bars[i]);
        engine::broker_fill_on_close(b, bars[i]);
    }
}

TEST(PineStrategy, ReadOutsWhenFlat) {
    engine::Broker b = engine::new_broker({});
    for (const char* zero :
         {"strategy.position_size", "strategy.openprofit", "strategy.openprofit_percent", "strategy.netprofit",
          "strategy.grossprofit", "strategy.grossloss", "strategy.max_drawdown", "strategy.max_runup",
          "strategy.max_contracts_held_all", "strategy.max_contracts_held_long", "strategy.max_contracts_held_short"})
        EXPECT_EQ(call(&b, zero).f, 0.0) << zero;
    for (const char* na : {"strategy.position_avg_price", "strategy.avg_trade", "strategy.avg_winning_trade",
                           "strategy.avg_losing_trade", "strategy.avg_trade_percent"})
        EXPECT_TRUE(std::isnan(call(&b, na).f)) << na;
    EXPECT_EQ(call(&b, "strategy.position_entry_name").text(), "");
    EXPECT_EQ(call(&b, "strategy.equity").f, call(&b, "strategy.initial_capital").f);
}

TEST(PineStrategy, PyramidedLongsAndAClose) {
    engine::StrategyProps props;
    // Lets B join A. The default has room for one entry in a direction, and B would be dropped.
    props.pyramiding = 2;
    engine::Broker b = engine::new_broker(props);
    const std::vector<engine::Bar> bars = {bar(0, 100, 101, 99, 100), bar(1, 100, 102, 99, 101),
                                           bar(2, 110, 112, 108, 111), bar(3, 111, 113, 110, 112),
                                           bar(4, 120, 121, 119, 120)};
    std::vector<double> sizes, avgs, closed;
    std::vector<std::string> names;
    run_bars(b, bars, [&](std::size_t i, const engine::Bar& x) {
        if (i == 0) call(&b, "strategy.entry", {{0, S("A")}, {1, S("long")}, {2, F(1)}}, x.close);
        if (i == 1) call(&b, "strategy.entry", {{0, S("B")}, {1, S("long")}, {2, F(3)}}, x.close);
        if (i == 3) call(&b, "strategy.close", {{0, S("A")}}, x.close);
        // Read after the bar's own calls, yet still without their effect: the close called on bar
        // 3 leaves 4 contracts there and 3 on bar 4.
        sizes.push_back(call(&b, "strategy.position_size", {}, x.close).f);
        avgs.push_back(call(&b, "strategy.position_avg_price", {}, x.close).f);
        names.push_back(std::string(call(&b, "strategy.position_entry_name", {}, x.close).text()));
        closed.push_back(double(call(&b, "strategy.closedtrades", {}, x.close).i));
    });
    // A fills at bar 1's open (100), B at bar 2's open (110); the close of A fills at bar 4's open (120).
    EXPECT_EQ(sizes, (std::vector<double>{0, 1, 4, 4, 3}));
    // Weighted by size: (1 * 100 + 3 * 110) / 4 = 107.5.
    EXPECT_EQ(avgs[2], 107.5);
    // The name is that of the latest entry, not of A, which opened the position.
    EXPECT_EQ(names[2], "B");
    EXPECT_EQ(closed, (std::vector<double>{0, 0, 0, 0, 1}));
    ASSERT_EQ(b.closed_trades.size(), 1u);
    const double close = bars.back().close;
    EXPECT_EQ(call(&b, "strategy.closedtrades.exit_id", {{0, I(0)}}, close).text(), "Close entry(s) order A");
    EXPECT_EQ(call(&b, "strategy.closedtrades.entry_comment", {{0, I(0)}}, close).text(), "A");
    EXPECT_EQ(call(&b, "strategy.closedtrades.profit", {{0, I(0)}}, close).f, 20.0);
    // Indices are cut to whole numbers, so 0.5 reads trade 0. It was ordered on bar 0 and entered
    // on bar 1.
    EXPECT_EQ(call(&b, "strategy.closedtrades.entry_bar_index", {{0, F(0.5)}}, close).i, 1);
    EXPECT_EQ(call(&b, "strategy.closedtrades.exit_bar_index", {{0, I(0)}}, close).i, 4);
    // An index below 0, na, or one past the last trade (1 with a single trade) gives na, not an
    // error.
    EXPECT_EQ(call(&b, "strategy.closedtrades.entry_price", {{0, I(-1)}}, close).tag, ValueTag::Na);
    EXPECT_EQ(call(&b, "strategy.closedtrades.entry_price", {{0, NA}}, close).tag, ValueTag::Na);
    EXPECT_EQ(call(&b, "strategy.closedtrades.entry_price", {{0, I(1)}}, close).tag, ValueTag::Na);
    // false counts as index 0. With A closed, B has become the first open trade.
    EXPECT_EQ(call(&b, "strategy.opentrades.entry_id", {{0, B(false)}}, close).text(), "B");
    EXPECT_EQ(call(&b, "strategy.opentrades.size", {{0, I(0)}}, close).f, 3.0);
    EXPECT_EQ(call(&b, "strategy.opentrades.profit", {{0, I(0)}}, close).f, 30.0);
    EXPECT_EQ(call(&b, "strategy.max_contracts_held_all", {}, close).f, 4.0);
}

TEST(PineStrategy, ReadOutsOfAnOpenShort) {
    engine::StrategyProps props;
    props.commission_type = engine::CommissionType::CashPerOrder;
    props.commission_value = 1;
    engine::Broker b = engine::new_broker(props);
    // Short 2 from bar 1's open (100); bar 1 reaches 104 and 95 and closes at 98.
    run_bars(b, {bar(0, 100, 100, 100, 100), bar(1, 100, 104, 95, 98)}, [&](std::size_t i, const engine::Bar& x) {
        if (i == 0) call(&b, "strategy.entry", {{0, S("S")}, {1, S("short")}, {2, F(2)}}, x.close);
    });
    b.net_profit = 50;  // as if a trade had closed before
    // Two contracts from 100 down to 98 make 4, and the trade's own profit has the entry's
    // commission taken off.
    EXPECT_EQ(call(&b, "strategy.opentrades.profit", {{0, I(0)}}, 98).f, 4.0 - 1.0);
    // The percentage leaves the commission out: 4 / (100 * 2) is 2 percent, where 3 would give
    // 1.5.
    EXPECT_DOUBLE_EQ(call(&b, "strategy.opentrades.profit_percent", {{0, I(0)}}, 98).f, 2.0);
    // Best and worst come from the bar's extremes, not its close, and a short gains at the low:
    // (100 - 95) * 2 = 10 and (104 - 100) * 2 = 8, both read as positive.
    EXPECT_EQ(call(&b, "strategy.opentrades.max_runup", {{0, I(0)}}, 98).f, 10.0);
    EXPECT_EQ(call(&b, "strategy.opentrades.max_drawdown", {{0, I(0)}}, 98).f, 8.0);
    EXPECT_EQ(call(&b, "strategy.openprofit", {}, 98).f, 4.0);
    EXPECT_EQ(call(&b, "strategy.equity", {}, 98).f, 1'000'000.0 + 50 + 4);
    EXPECT_EQ(call(&b, "strategy.max_contracts_held_short", {}, 98).f, 2.0);
    EXPECT_EQ(call(&b, "strategy.max_contracts_held_long", {}, 98).f, 0.0);
}

TEST(PineStrategy, EntriesAreEntriesAndAZeroQuantityIsTheDefault) {
    engine::Broker b = engine::new_broker({});
    const std::vector<engine::Bar> bars = {bar(0, 100, 100, 100, 100), bar(1, 100, 100, 100, 100),
                                           bar(2, 100, 100, 100, 100)};
    std::vector<double> sizes;
    run_bars(b, bars, [&](std::size_t i, const engine::Bar& x) {
        // Quantity 0 is taken as not given, so the default of 1 is bought and bar 1 reads 1.
        if (i == 0) call(&b, "strategy.entry", {{0, S("L")}, {1, S("long")}, {2, F(0)}}, x.close);
        // The default pyramiding has no room for a second long, so the size stays 1 on bar 2.
        if (i == 1) call(&b, "strategy.entry", {{0, S("M")}, {1, S("long")}, {2, F(1)}}, x.close);  // one too many
        sizes.push_back(call(&b, "strategy.position_size", {}, x.close).f);
    });
    EXPECT_EQ(sizes, (std::vector<double>{0, 1, 1}));
}

TEST(PineStrategy, ClosedTradesFromTheirFirstReadOutToTheirLast) {
    engine::Broker b = engine::new_broker({});
    auto t = engine::ClosedTrade{};
    t.entry_price = 80;
    t.size = 2;
    // Stored with a minus sign and read as a positive share of the entry's value: 4 / (80 * 2) *
    // 100 = 2.5.
    t.max_drawdown = -4;
    engine::broker_close_trade(b, t);
    EXPECT_EQ(call(&b, "strategy.closedtrades.entry_price", {{0, I(0)}}).f, 80.0);
    EXPECT_EQ(call(&b, "strategy.closedtrades.max_drawdown_percent", {{0, I(0)}}).f, 2.5);
}

TEST(PineStrategy, TradeStatistics) {
    engine::Broker b = engine::new_broker({});
    auto trade = [](double profit, bool long_, double size) {
        engine::ClosedTrade t;
        t.profit = profit;
        t.long_ = long_;
        t.size = size;
        t.entry_price = 100;
        t.max_drawdown = -7;
        return t;
    };
    for (const auto& t : {trade(50, true, 1), trade(-20, false, 2), trade(0, true, 1)})
        engine::broker_close_trade(b, t);
    b.net_profit = 30;
    EXPECT_EQ(call(&b, "strategy.grossprofit").f, 50.0);
    // Gross loss is read as a positive amount, while the average losing trade below keeps its
    // minus sign.
    EXPECT_EQ(call(&b, "strategy.grossloss").f, 20.0);
    EXPECT_EQ(call(&b, "strategy.wintrades").i, 1);
    EXPECT_EQ(call(&b, "strategy.losstrades").i, 1);
    // A profit of exactly 0 is neither won nor lost, but it still counts in the average over all
    // trades: 30 / 3 = 10.
    EXPECT_EQ(call(&b, "strategy.eventrades").i, 1);
    EXPECT_EQ(call(&b, "strategy.avg_trade").f, 10.0);
    EXPECT_EQ(call(&b, "strategy.avg_winning_trade").f, 50.0);
    EXPECT_EQ(call(&b, "strategy.avg_losing_trade").f, -20.0);
    // Each trade's own percentage is averaged: 50 / 100, -20 / (100 * 2) and 0 give 50, -10 and 0.
    EXPECT_EQ(call(&b, "strategy.avg_trade_percent").f, (50.0 - 10.0 + 0.0) / 3.0);
    EXPECT_EQ(call(&b, "strategy.closedtrades.size", {{0, I(1)}}).f, -2.0);
    EXPECT_EQ(call(&b, "strategy.closedtrades.max_drawdown", {{0, I(1)}}).f, 7.0);
    EXPECT_EQ(call(&b, "strategy.closedtrades.profit_percent", {{0, B(true)}}).f, -10.0);
    EXPECT_EQ(call(&b, "strategy.netprofit_percent").f, 30.0 / 1'000'000.0 * 100.0);
}

// The read-outs over the closed trades, as a walk over the whole list makes
// them: each sum from 0 in the list's order, each mean that sum over its count.
struct Walked {
    double gross_profit, gross_loss, avg, avg_win, avg_loss, avg_percent;
    std::int64_t wins, losses, evens;
};
// Keep the order of the additions, since rounding depends on it: 1e300, 0.1 and -1e300 added in
// turn give 0, but with 0.1 last they give 0.1. The property below compares the exact bits.
Walked walk_trades(const std::vector<engine::ClosedTrade>& trades) {
    double won = 0.0, lost = 0.0, all = 0.0, percent = 0.0;
    std::int64_t wins = 0, losses = 0, evens = 0;
    for (const auto& t : trades) {
        all += t.profit;
        // A size of 0 makes this infinite, or NaN for a profit of 0, and a NaN stays in the sum
        // for the rest of the list.
        percent += t.profit / (t.entry_price * t.size) * 100.0;
        // A NaN profit fails all three comparisons, so it enters the overall sum and the trade
        // count but no tally. -0.0 equals 0 and makes an even trade.
        if (t.profit > 0) won += t.profit, ++wins;
        if (t.profit < 0) lost += t.profit, ++losses;
        if (t.profit == 0) ++evens;
    }
    const auto n = std::int64_t(trades.size());
    auto mean = [](double sum, std::int64_t k) { return k == 0 ? std::nan("") : sum / double(k); };
    // With no losing trade, lost is 0.0 and its negation -0.0, a sign the broker's figure must
    // share under same_bits.
    return {won, -lost, mean(all, n), mean(won, wins), mean(lost, losses), mean(percent, n), wins, losses, evens};
}

// Stricter than == for zeros, since 0.0 and -0.0 differ, and looser for NaN, which equals itself
// here when the bits agree.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// However the trades come, every read-out after each one closes is the walk
// over the list, to the bit (signed zeros, NaN sizes and profits among them):
// the figures are kept as the trades close, not walked at each read.
RC_GTEST_PROP(PineStrategy, ReadOutsOfClosedTradesAreTheWalkOverTheList, ()) {
    // Up to 39 trades. The eighths are exact in binary, whereas 0.1 is rounded and 1e300 swallows
    // small neighbours, so a sum made in another order tends to show.
    const auto profits = *rc::gen::container<std::vector<double>>(
        *rc::gen::inRange<std::size_t>(0, 40),
        rc::gen::oneOf(rc::gen::element(0.0, -0.0, 1e300, -1e300, std::nan(""), 0.1, -0.1),
                       rc::gen::map(rc::gen::inRange(-500, 500), [](int k) { return double(k) / 8.0; })));
    engine::Broker b = engine::new_broker({});
    for (std::size_t k = 0; k < profits.size(); ++k) {
        engine::ClosedTrade t;
        t.profit = profits[k];
        // Size 0 on each fifth trade and a negative price on each seventh bring infinities, NaNs
        // and flipped signs into the percentages; the other sizes are 1, 2 or 3.
        t.size = k % 5 == 4 ? 0.0 : double(k % 3 + 1);
        t.entry_price = k % 7 == 6 ? -2.5 : 100.0 + double(k);
        engine::broker_close_trade(b, t);
        // The walk is repeated after each close, so a running figure that goes wrong midway is
        // caught at that very trade.
        const Walked w = walk_trades(b.closed_trades);
        RC_ASSERT(same_bits(call(&b, "strategy.grossprofit").f, w.gross_profit));
        RC_ASSERT(same_bits(call(&b, "strategy.grossloss").f, w.gross_loss));
        RC_ASSERT(same_bits(call(&b, "strategy.avg_trade").f, w.avg));
        RC_ASSERT(same_bits(call(&b, "strategy.avg_winning_trade").f, w.avg_win));
        RC_ASSERT(same_bits(call(&b, "strategy.avg_losing_trade").f, w.avg_loss));
        RC_ASSERT(same_bits(call(&b, "strategy.avg_trade_percent").f, w.avg_percent));
        RC_ASSERT(call(&b, "strategy.wintrades").i == w.wins);
        RC_ASSERT(call(&b, "strategy.losstrades").i == w.losses);
        RC_ASSERT(call(&b, "strategy.eventrades").i == w.evens);
        RC_ASSERT(call(&b, "strategy.closedtrades").i == std::int64_t(k + 1));
    }
}

}  // namespace
}  // namespace orv::pine
