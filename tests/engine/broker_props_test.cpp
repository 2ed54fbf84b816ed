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

#include "tests/support/generated_lists.hpp"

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

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// A bar as moves from the previous close, in whole price units, so that a
// shrunk case reads as prices.
struct BarPlan {
    enum Shape : int { Normal, Gap, Missing, Zero, NoOpen } shape = Normal;
    int open_move = 0;
    int close_move = 0;
    int up = 0;
    int down = 0;
};

// A price level relative to the bar's close when the order is placed.
struct Level {
    enum Kind : int { None, Offset, NotANumber, Zero } kind = None;
    int offset = 0;
};

struct OrderPlan {
    enum Action : int { Entry, Order, Exit, Close, Cancel, CancelAll } action = Entry;
    bool long_ = true;
    int id = 0;   // "A", "B" or "C"
    int qty = 0;  // 0: the default size
    Level limit;
    Level stop;
    int profit_ticks = 0;  // exits: 0 for none
    int loss_ticks = 0;
    int percent = 100;  // exits and closes without a quantity
    bool immediately = false;
    int trail = 0;  // exits: a trailing stop activated `trail` x 50 ticks on, trailing by `trail` x 20; 0 for none
};

struct Step {
    BarPlan bar;
    std::vector<OrderPlan> orders;
};

struct Plan {
    int capital = 1;  // 1000, 100000 or 1000000
    int pyramiding = 0;
    int commission_type = 0;
    int commission = 0;  // tenths of a unit (percent, cash per contract or per order)
    int slippage = 0;
    int qty_type = 0;
    int allowed = 2;
    int margin = 100;  // percent of a position held as margin: 0, 25 (four times leverage) or 100
    bool on_close = false;
    std::vector<Step> steps;
};

const char* const kIds[] = {"A", "B", "C"};

void showValue(const Level& l, std::ostream& os) {
    switch (l.kind) {
        case Level::None: os << "none"; break;
        case Level::Offset: os << "close" << (l.offset >= 0 ? "+" : "") << l.offset; break;
        case Level::NotANumber: os << "NaN"; break;
        case Level::Zero: os << "0"; break;
    }
}

void showValue(const Plan& p, std::ostream& os) {
    static const char* const actions[] = {"entry", "order", "exit", "close", "cancel", "cancel_all"};
    static const char* const shapes[] = {"", " gap", " missing", " zero", " no-open"};
    os << "capital "
       << (p.capital == 0   ? 1000
           : p.capital == 1 ? 100000
                            : 1000000)
       << " pyramiding " << p.pyramiding << " commission " << p.commission_type << ":" << p.commission / 10.0
       << " slippage " << p.slippage << " qty_type " << p.qty_type << " allowed " << p.allowed << " margin " << p.margin
       << " on_close " << p.on_close << "\n";
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
        const Step& s = p.steps[i];
        os << "  bar " << i << shapes[s.bar.shape] << ": open" << s.bar.open_move << " close" << s.bar.close_move
           << " up" << s.bar.up << " down" << s.bar.down << "\n";
        for (const OrderPlan& o : s.orders) {
            os << "    " << actions[o.action] << " " << kIds[o.id] << (o.long_ ? " long" : " short") << " qty " << o.qty
               << " limit ";
            showValue(o.limit, os);
            os << " stop ";
            showValue(o.stop, os);
            os << " profit " << o.profit_ticks << " loss " << o.loss_ticks << " percent " << o.percent
               << (o.immediately ? " now" : "") << (o.trail ? " trail " + std::to_string(o.trail) : "") << "\n";
        }
    }
}

rc::Gen<Level> gen_level() {
    return rc::gen::apply(
        [](int kind, int offset) {
            return Level{static_cast<Level::Kind>(kind), offset};
        },
        rc::gen::weightedElement<int>({{4, Level::None}, {5, Level::Offset}, {1, Level::NotANumber}, {1, Level::Zero}}),
        rc::gen::inRange(-12, 13));
}

rc::Gen<OrderPlan> gen_order() {
    return rc::gen::apply(
        [](int action, bool is_long, int id, int qty, Level limit, Level stop, int profit, int loss, int percent,
           bool now, int trail) {
            OrderPlan o;
            o.action = static_cast<OrderPlan::Action>(action);
            o.long_ = is_long;
            o.id = id;
            o.qty = qty;
            o.limit = limit;
            o.stop = stop;
            o.profit_ticks = profit;
            o.loss_ticks = loss;
            o.percent = percent;
            o.immediately = now;
            o.trail = trail;
            return o;
        },
        rc::gen::weightedElement<int>({{6, OrderPlan::Entry},
                                       {2, OrderPlan::Order},
                                       {4, OrderPlan::Exit},
                                       {2, OrderPlan::Close},
                                       {1, OrderPlan::Cancel},
                                       {1, OrderPlan::CancelAll}}),
        rc::gen::arbitrary<bool>(), rc::gen::inRange(0, 3), rc::gen::element(0, 1, 2, 5, 12, 30), gen_level(),
        gen_level(), rc::gen::element(0, 0, 150, 600), rc::gen::element(0, 0, 150, 600),
        rc::gen::element(100, 100, 50, 25), rc::gen::weightedElement<bool>({{5, false}, {1, true}}),
        rc::gen::weightedElement<int>({{4, 0}, {1, 1}, {1, 3}}));
}

rc::Gen<BarPlan> gen_bar() {
    return rc::gen::apply(
        [](int shape, int open_move, int close_move, int up, int down) {
            BarPlan b;
            b.shape = static_cast<BarPlan::Shape>(shape);
            b.open_move = shape == BarPlan::Gap ? open_move * 6 : open_move;
            b.close_move = close_move;
            b.up = up;
            b.down = down;
            return b;
        },
        rc::gen::weightedElement<int>({{12, BarPlan::Normal},
                                       {3, BarPlan::Gap},
                                       {1, BarPlan::Missing},
                                       {1, BarPlan::Zero},
                                       {1, BarPlan::NoOpen}}),
        rc::gen::inRange(-3, 4), rc::gen::inRange(-6, 7), rc::gen::inRange(0, 5), rc::gen::inRange(0, 5));
}

rc::Gen<Plan> gen_plan() {
    const auto step = rc::gen::apply(
        [](BarPlan bar, std::vector<OrderPlan> orders) {
            return Step{bar, std::move(orders)};
        },
        gen_bar(), ::orv::test::gen_list(4, gen_order()));
    return rc::gen::apply(
        [](int capital, int pyramiding, int ctype, int commission, int slippage, int qty_type, int allowed, int margin,
           bool on_close, std::vector<Step> steps) {
            Plan p;
            p.capital = capital;
            p.pyramiding = pyramiding;
            p.commission_type = ctype;
            p.commission = commission;
            p.slippage = slippage;
            p.qty_type = qty_type;
            p.allowed = allowed;
            p.margin = margin;
            p.on_close = on_close;
            p.steps = std::move(steps);
            return p;
        },
        rc::gen::inRange(0, 3), rc::gen::inRange(0, 4), rc::gen::inRange(0, 3), rc::gen::inRange(0, 20),
        rc::gen::element(0, 0, 0, 3), rc::gen::weightedElement<int>({{4, 0}, {1, 1}, {1, 2}}),
        rc::gen::weightedElement<int>({{4, 2}, {1, 0}, {1, 1}}), rc::gen::element(0, 25, 100),
        rc::gen::weightedElement<bool>({{3, false}, {1, true}}), ::orv::test::gen_list(30, step));
}

StrategyProps props_of(const Plan& p) {
    StrategyProps props;
    props.initial_capital = p.capital == 0 ? 1000.0 : p.capital == 1 ? 100000.0 : 1000000.0;
    props.pyramiding = std::uint32_t(p.pyramiding);
    props.commission_type = static_cast<CommissionType>(p.commission_type);
    props.commission_value = p.commission / 10.0;
    props.slippage = std::uint32_t(p.slippage);
    props.default_qty_type = static_cast<QtyType>(p.qty_type);
    props.default_qty_value = p.qty_type == 0 ? 1.0 : p.qty_type == 1 ? 500.0 : 10.0;
    props.allow_entry_in = static_cast<AllowedDirection>(p.allowed);
    props.margin_long = p.margin;
    props.margin_short = p.margin;
    props.process_orders_on_close = p.on_close;
    return props;
}

// The bars of a plan; a missing bar keeps the last real close for the next.
std::vector<Bar> bars_of(const Plan& p) {
    std::vector<Bar> bars;
    double close = 100.0;
    std::int64_t time = 1'704'067'200'000;
    for (const Step& s : p.steps) {
        const BarPlan& b = s.bar;
        Bar bar{time, 0, 0, 0, 0, 0};
        time += 86'400'000;
        switch (b.shape) {
            case BarPlan::Missing: bar.open = bar.high = bar.low = bar.close = kNan; break;
            case BarPlan::Zero: break;
            default: {
                const double open = std::max(1.0, close + b.open_move);
                const double c = std::max(1.0, open + b.close_move);
                bar.open = open;
                bar.close = c;
                bar.high = std::max(open, c) + b.up;
                bar.low = std::max(0.5, std::min(open, c) - b.down);
                if (b.shape == BarPlan::NoOpen) bar.open = kNan;
                close = c;
            }
        }
        bars.push_back(bar);
    }
    return bars;
}

std::optional<double> level_price(const Level& l, double close) {
    switch (l.kind) {
        case Level::None: return std::nullopt;
        case Level::Offset: return close + l.offset;
        case Level::NotANumber: return kNan;
        case Level::Zero: return 0.0;
    }
    return std::nullopt;
}

void place(Broker& b, const OrderPlan& p, double close) {
    const std::string id = kIds[p.id];
    switch (p.action) {
        case OrderPlan::Cancel: cancel_order_by_id(b, id); return;
        case OrderPlan::CancelAll: cancel_all_orders(b); return;
        case OrderPlan::Entry:
        case OrderPlan::Order: {
            BrokerOrder o =
                new_broker_order(id, p.action == OrderPlan::Entry ? OrderKind::Entry : OrderKind::Order, p.long_);
            if (p.qty > 0) o.qty = double(p.qty);
            o.limit = level_price(p.limit, close);
            o.stop = level_price(p.stop, close);
            o.immediately = p.immediately;
            resolve_order_qty(b, std::move(o));
            return;
        }
        case OrderPlan::Exit: {
            BrokerOrder o = new_broker_order("x" + id, OrderKind::Exit, true);
            o.from_entry = p.long_ ? id : std::string();
            if (p.qty > 0) o.qty = double(p.qty);
            o.qty_percent = p.percent;
            o.limit = level_price(p.limit, close);
            o.stop = level_price(p.stop, close);
            if (p.profit_ticks > 0) o.profit = double(p.profit_ticks);
            if (p.loss_ticks > 0) o.loss = double(p.loss_ticks);
            if (p.trail > 0) {
                o.trail_points = 50.0 * p.trail;
                o.trail_offset = 20.0 * p.trail;
            }
            carry_trailing_state(b, o);
            resolve_order_qty(b, std::move(o));
            return;
        }
        case OrderPlan::Close: {
            BrokerOrder o = new_broker_order(p.long_ ? id : std::string(), OrderKind::Close, true);
            if (p.qty > 0) o.qty = double(p.qty);
            o.qty_percent = p.percent;
            o.immediately = p.immediately;
            resolve_order_qty(b, std::move(o));
            return;
        }
    }
}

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
    Broker b = new_broker(props_of(plan));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        broker_process_bar(b, i, bars[i]);
        for (const OrderPlan& o : plan.steps[i].orders) place(b, o, bars[i].close);
        broker_fill_on_close(b, bars[i]);
        check_bar(b, bars[i], i);
    }
    if (!bars.empty()) check_report(b, bars);
}

}  // namespace orv::engine::broker_props
