// Generated order sequences (market, limit, stop and stop-limit entries and
// netting orders of both sides, brackets with take-profit, stop-loss and
// trailing legs, partial closes, pyramiding, cancels) over generated bars
// (gaps, missing prices, zero prices), held to the broker's
// invariants: the position is the sum of the fills, every fill lies inside its
// bar, equity is cash plus marks, commission is never negative, the closed
// trades' profits sum to the net profit and the report's figures are the same
// figures worked out again from the trade list.
#include "engine/broker.hpp"
#include "engine/report.hpp"

#include "tests/engine/broker_plan.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace orv::engine::broker_props {

using namespace broker_plan;

bool near(double a, double b) { return std::abs(a - b) <= 1e-7 * std::max({1.0, std::abs(a), std::abs(b)}); }

// The report's trade figures of one side, worked out again from the list.
void check_stats(const TradeStats& s, const std::vector<ClosedTrade>& trades, int side) {
    std::uint64_t total = 0, winners = 0, losers = 0;
    double net = 0, gross_profit = 0, gross_loss = 0, commission = 0, largest_win = 0, largest_loss = 0;
    double bars = 0;
    for (const ClosedTrade& t : trades) {
        if ((side == 1 && !t.long_) || (side == 2 && t.long_)) continue;
        ++total;
        net += t.profit;
        commission += t.commission;
        bars += double(t.exit_bar_index - t.entry_bar_index);
        if (t.profit > 0) ++winners, gross_profit += t.profit;
        if (t.profit < 0) ++losers, gross_loss -= t.profit;
        largest_win = std::max(largest_win, t.profit);
        largest_loss = std::min(largest_loss, t.profit);
    }
    RC_ASSERT(s.total_trades == total);
    RC_ASSERT(s.winners == winners);
    RC_ASSERT(s.losers == losers);
    RC_ASSERT(s.even == total - winners - losers);
    RC_ASSERT(near(s.net_profit, net));
    RC_ASSERT(near(s.gross_profit, gross_profit));
    RC_ASSERT(near(s.gross_loss, gross_loss));
    RC_ASSERT(near(s.commission, commission));
    RC_ASSERT(near(s.largest_win, largest_win));
    RC_ASSERT(near(s.largest_loss, largest_loss));
    if (total > 0) {
        RC_ASSERT(near(s.avg_trade, net / double(total)));
        RC_ASSERT(near(s.avg_bars, bars / double(total)));
        RC_ASSERT(near(s.percent_profitable, 100.0 * double(winners) / double(total)));
    }
}

// The invariants after one bar's two steps.
void check_bar(const Broker& b, const Bar& bar, std::uint64_t index) {
    const double slip = b.props.slippage * b.props.mintick;
    double filled = 0;
    double flows = 0;
    for (const FillEvent& f : b.fills) {
        RC_ASSERT(std::isfinite(f.price));
        RC_ASSERT(std::isfinite(f.qty));
        filled += f.qty;
        flows -= f.qty * f.price;
        if (f.bar_index == index) {
            // Every price of a bar lies between its low and its high (the
            // open included, gapped or not), slippage aside.
            RC_ASSERT(f.price >= bar.low - slip - 1e-9);
            RC_ASSERT(f.price <= bar.high + slip + 1e-9);
        }
    }
    RC_ASSERT(near(filled, net_position(b)));
    RC_ASSERT(near(b.position.back(), net_position(b)));

    double profits = 0;
    double commission = 0;
    for (const ClosedTrade& t : b.closed_trades) {
        RC_ASSERT(t.commission >= 0);
        RC_ASSERT(t.entry_commission >= 0);
        RC_ASSERT(t.size > 0);
        profits += t.profit;
        commission += t.commission;
    }
    double open_commission = 0;
    double open_profit = 0;
    for (const OpenEntry& e : b.entries) {
        RC_ASSERT(e.commission >= 0);
        RC_ASSERT(e.size > 0);
        open_commission += e.commission;
        open_profit += (bar.close - e.entry_price) * e.size * (e.long_ ? 1.0 : -1.0);
    }
    RC_ASSERT(b.commission >= 0);
    RC_ASSERT(near(b.commission, commission + open_commission));
    RC_ASSERT(near(profits, b.net_profit));

    if (std::isfinite(bar.close)) {
        // Cash is what the fills paid and took in, less the commission charged
        // so far; the marks value the position at the close.
        const double cash = b.props.initial_capital + flows - (b.commission - open_commission);
        RC_ASSERT(near(b.equity.back(), cash + net_position(b) * bar.close));
        RC_ASSERT(near(b.equity.back(), b.props.initial_capital + profits + open_profit));
    }
}

void check_report(const Broker& b, const std::vector<Bar>& bars) {
    const StrategyReport r = compute_strategy_report(b, bars);
    check_stats(r.all, b.closed_trades, 0);
    check_stats(r.long_, b.closed_trades, 1);
    check_stats(r.short_, b.closed_trades, 2);
    RC_ASSERT(near(r.all.net_profit, b.net_profit));
    RC_ASSERT(r.long_.total_trades + r.short_.total_trades == r.all.total_trades);
    RC_ASSERT(r.open_trades == b.entries.size());
    double open_pnl = 0;
    double contracts = 0;
    for (const OpenEntry& e : b.entries)
        open_pnl += (bars.back().close - e.entry_price) * e.size * (e.long_ ? 1.0 : -1.0);
    for (double p : b.position) contracts = std::max(contracts, std::abs(p));
    if (std::isfinite(bars.back().close)) RC_ASSERT(near(r.open_pnl, open_pnl));
    RC_ASSERT(near(r.all.max_contracts, contracts));
    RC_ASSERT(r.margin_calls == b.margin_calls.size());
}

RC_GTEST_PROP(BrokerProperties, GeneratedOrdersKeepTheBooks, ()) {
    const Plan plan = *gen_plan();
    const std::vector<Bar> bars = bars_of(plan);
    const Broker b = run_plan(plan, bars, [&](const Broker& broker, std::size_t i) { check_bar(broker, bars[i], i); });
    if (!bars.empty()) check_report(b, bars);
}

}  // namespace orv::engine::broker_props
