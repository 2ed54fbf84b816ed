// A finished strategy run worked out by hand, shared by the report's tests
// and the report panel's: four trades (a winner and an even trade long, a
// loser and a winner short), one open long entry, two margin calls.
#pragma once

#include "engine/report.hpp"
#include "tests/engine/scenario.hpp"

#include <vector>

namespace orv::engine::test {

inline constexpr std::int64_t kDay = 86'400'000;
inline constexpr std::int64_t kJan1 = 1'704'067'200'000;  // 2024-01-01 00:00 UTC

inline ClosedTrade trade(bool is_long, double profit, double pct, double commission, double entry_commission,
                         double runup, double drawdown, std::uint64_t entry_bar, std::uint64_t exit_bar) {
    ClosedTrade t;
    t.long_ = is_long;
    t.profit = profit;
    t.profit_percent = pct;
    t.commission = commission;
    t.entry_commission = entry_commission;
    t.max_runup = runup;
    t.max_drawdown = drawdown;
    t.entry_bar_index = entry_bar;
    t.exit_bar_index = exit_bar;
    return t;
}

struct Worked {
    Broker broker;
    std::vector<Bar> bars;
    StrategyReport report;
    Worked() {
        broker.props.initial_capital = 1000;
        broker.props.margin_long = 50;
        broker.props.margin_short = 100;
        broker.closed_trades = {trade(true, 12, 6, 1, 0.5, 15, -3, 1, 2), trade(false, -4, -2, 1, 0.5, 2, -6, 2, 3),
                                trade(true, 0, 0, 0, 0, 0, 0, 3, 3), trade(false, 22, 11, 1, 0.5, 25, -1, 0, 4)};
        OpenEntry e;
        e.long_ = true;
        e.size = 2;
        e.entry_price = 100;
        e.highest = 107;
        e.lowest = 99;
        e.commission = 1;
        broker.entries = {e};
        broker.equity = {1000, 1010, 990, 1030};
        // At each bar's high and low: long 2 on bar 1 (99 to 103), short 1 on bar 2 (97 to 102).
        broker.equity_high = {1000, 1012, 991, 1030};
        broker.equity_low = {1000, 1004, 986, 1030};
        broker.position = {0, 2, -1, 0};
        broker.margin_calls = {3, 5};
        bars = {bar(kJan1, 80, 101, 79, 100), bar(kJan1 + kDay, 100, 103, 99, 102),
                bar(kJan1 + 2 * kDay, 102, 102, 97, 98), bar(kJan1 + 3 * kDay, 98, 106, 98, 105)};
        report = compute_strategy_report(broker, bars);
    }
};

}  // namespace orv::engine::test
