// Generated strategy runs for the broker's properties: the properties of a
// run, its bars (gaps, ties, missing prices, prices at and below zero) and
// the orders placed during each bar (market, limit, stop and stop-limit
// entries and netting orders of both sides, brackets with take-profit,
// stop-loss and trailing legs, closes, cancels, one-cancels-all groups).
// Prices are whole units from the last close, so a shrunk case reads as
// prices, and levels meet bar prices exactly as often as they pass them.
#pragma once

#include "engine/broker.hpp"

#include "tests/support/generated_lists.hpp"

#include <rapidcheck.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orv::engine::broker_plan {

inline constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// A bar as moves from the previous close.
struct BarPlan {
    enum Shape : int { Normal, Gap, Missing, Zero, NoOpen, NoClose } shape = Normal;
    int open_move = 0;
    int close_move = 0;
    int up = 0;
    int down = 0;
};

// A price level relative to the bar's close when the order is placed, or
// exactly at the next bar's high or low, which it then only touches.
struct Level {
    enum Kind : int { None, Offset, NotANumber, Zero, NextHigh, NextLow } kind = None;
    int offset = 0;
};

struct OrderPlan {
    // A trailing exit is an exit of a trailing stop alone (its levels and
    // distances aside), which lives long enough to move.
    enum Action : int { Entry, Order, Exit, Close, Cancel, CancelAll, TrailingExit } action = Entry;
    bool long_ = true;
    int id = 0;   // "A", "B" or "C"
    int qty = 0;  // 0: the default size
    Level limit;
    Level stop;
    int profit_ticks = 0;  // exits: 0 for none
    int loss_ticks = 0;
    int percent = 100;  // exits and closes without a quantity
    bool immediately = false;
    int trail = 0;  // exits: a trailing stop of `kTrails`; 0 for none
    int oca = 0;    // 0 none, 1 a cancelling group, 2 a reducing group
    bool comments = false;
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
    int margin = 100;  // percent of a position held as margin
    int step = 0;      // quantity step: 0 none, 1 whole units, 2 thousandths
    bool on_close = false;
    bool v6 = true;
    int start = 100;  // the price the bars start from: near zero they cross it, below it they stay there
    std::vector<Step> steps;
};

inline const char* const kIds[] = {"A", "B", "C"};

// Trailing stops as (activation, offset) in ticks of 0.01: some land on whole
// prices, where a bar's high or low meets them exactly.
inline constexpr double kTrails[][2] = {{0, 0}, {50, 20}, {100, 100}, {150, 60}};

inline void showValue(const Level& l, std::ostream& os) {
    switch (l.kind) {
        case Level::None: os << "none"; break;
        case Level::Offset: os << "close" << (l.offset >= 0 ? "+" : "") << l.offset; break;
        case Level::NotANumber: os << "NaN"; break;
        case Level::Zero: os << "0"; break;
        case Level::NextHigh: os << "next high"; break;
        case Level::NextLow: os << "next low"; break;
    }
}

inline double capital_of(const Plan& p) {
    switch (p.capital) {
        case 0: return 1000.0;
        case 1: return 100000.0;
        case 2: return 1000000.0;
        default: return 0.0;
    }
}

inline void showValue(const Plan& p, std::ostream& os) {
    static const char* const actions[] = {"entry", "order", "exit", "close", "cancel", "cancel_all", "trailing_exit"};
    static const char* const shapes[] = {"", " gap", " missing", " zero", " no-open", " no-close"};
    os << "capital " << capital_of(p) << " pyramiding " << p.pyramiding << " commission " << p.commission_type << ":"
       << p.commission / 10.0 << " slippage " << p.slippage << " qty_type " << p.qty_type << " allowed " << p.allowed
       << " margin " << p.margin << " step " << p.step << " on_close " << p.on_close << " v6 " << p.v6 << " start "
       << p.start << "\n";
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
               << (o.immediately ? " now" : "") << (o.trail ? " trail " + std::to_string(o.trail) : "")
               << (o.oca ? " oca " + std::to_string(o.oca) : "") << (o.comments ? " comments" : "") << "\n";
        }
    }
}

inline rc::Gen<Level> gen_level() {
    return rc::gen::apply(
        [](int kind, int offset) {
            return Level{static_cast<Level::Kind>(kind), offset};
        },
        rc::gen::weightedElement<int>({{4, Level::None},
                                       {5, Level::Offset},
                                       {1, Level::NotANumber},
                                       {1, Level::Zero},
                                       {1, Level::NextHigh},
                                       {1, Level::NextLow}}),
        // Mostly near the close, where a bar's high or low meets the level.
        rc::gen::oneOf(rc::gen::inRange(-4, 5), rc::gen::inRange(-4, 5), rc::gen::inRange(-12, 13)));
}

inline rc::Gen<OrderPlan> gen_order() {
    const auto extras = rc::gen::tuple(rc::gen::weightedElement<int>({{4, 0}, {1, 1}, {1, 2}}),
                                       rc::gen::weightedElement<bool>({{3, false}, {1, true}}));
    return rc::gen::apply(
        [](int action, bool is_long, int id, int qty, Level limit, Level stop, int profit, int loss, int percent,
           bool now, int trail, std::tuple<int, bool> more) {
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
            o.oca = std::get<0>(more);
            o.comments = std::get<1>(more);
            return o;
        },
        rc::gen::weightedElement<int>({{6, OrderPlan::Entry},
                                       {2, OrderPlan::Order},
                                       {4, OrderPlan::Exit},
                                       {2, OrderPlan::Close},
                                       {1, OrderPlan::Cancel},
                                       {1, OrderPlan::CancelAll},
                                       {2, OrderPlan::TrailingExit}}),
        rc::gen::arbitrary<bool>(), rc::gen::inRange(0, 3), rc::gen::element(0, 1, 2, 5, 12, 30), gen_level(),
        gen_level(), rc::gen::element(0, 0, 150, 600, 100, 300), rc::gen::element(0, 0, 150, 600, 100, 300),
        rc::gen::element(100, 100, 50, 25), rc::gen::weightedElement<bool>({{5, false}, {1, true}}),
        rc::gen::weightedElement<int>({{3, 0}, {1, 1}, {2, 2}, {1, 3}}), extras);
}

inline rc::Gen<BarPlan> gen_bar() {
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
                                       {1, BarPlan::NoOpen},
                                       {1, BarPlan::NoClose}}),
        rc::gen::inRange(-3, 4), rc::gen::inRange(-6, 7), rc::gen::element(0, 0, 1, 2, 3, 4),
        rc::gen::element(0, 0, 1, 2, 3, 4));
}

inline rc::Gen<Plan> gen_plan() {
    const auto step = rc::gen::apply(
        [](BarPlan bar, std::vector<OrderPlan> orders) {
            return Step{bar, std::move(orders)};
        },
        gen_bar(), ::orv::test::gen_list(4, gen_order()));
    const auto more = rc::gen::tuple(rc::gen::weightedElement<int>({{4, 0}, {1, 1}, {1, 2}}),
                                     rc::gen::weightedElement<bool>({{4, true}, {1, false}}),
                                     rc::gen::weightedElement<int>({{4, 100}, {1, 4}, {1, -20}}));
    return rc::gen::apply(
        [](int capital, int pyramiding, int ctype, int commission, int slippage, int qty_type, int allowed, int margin,
           bool on_close, std::tuple<int, bool, int> extra, std::vector<Step> steps) {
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
            p.step = std::get<0>(extra);
            p.v6 = std::get<1>(extra);
            p.start = std::get<2>(extra);
            p.steps = std::move(steps);
            return p;
        },
        rc::gen::weightedElement<int>({{3, 0}, {3, 1}, {3, 2}, {1, 3}}), rc::gen::inRange(0, 4), rc::gen::inRange(0, 3),
        rc::gen::inRange(0, 20), rc::gen::element(0, 0, 0, 3), rc::gen::weightedElement<int>({{4, 0}, {1, 1}, {1, 2}}),
        rc::gen::weightedElement<int>({{4, 2}, {1, 0}, {1, 1}}), rc::gen::element(0, 25, 50, 100),
        rc::gen::weightedElement<bool>({{3, false}, {1, true}}), more, ::orv::test::gen_list(30, step));
}

inline StrategyProps props_of(const Plan& p) {
    StrategyProps props;
    props.initial_capital = capital_of(p);
    props.pyramiding = std::uint32_t(p.pyramiding);
    props.commission_type = static_cast<CommissionType>(p.commission_type);
    props.commission_value = p.commission / 10.0;
    props.slippage = std::uint32_t(p.slippage);
    props.default_qty_type = static_cast<QtyType>(p.qty_type);
    props.default_qty_value = p.qty_type == 0 ? 1.0 : p.qty_type == 1 ? 500.0 : 10.0;
    props.allow_entry_in = static_cast<AllowedDirection>(p.allowed);
    props.margin_long = p.margin;
    props.margin_short = p.margin;
    props.qty_step = p.step == 1 ? 1.0 : p.step == 2 ? 0.001 : 0.0;
    props.process_orders_on_close = p.on_close;
    props.v6_rules = p.v6;
    return props;
}

// The bars of a plan; a bar without prices keeps the last real close for the next.
inline std::vector<Bar> bars_of(const Plan& p) {
    std::vector<Bar> bars;
    double close = p.start;
    std::int64_t time = 1'704'067'200'000;
    for (const Step& s : p.steps) {
        const BarPlan& b = s.bar;
        Bar bar{time, 0, 0, 0, 0, 0};
        time += 86'400'000;
        switch (b.shape) {
            case BarPlan::Missing: bar.open = bar.high = bar.low = bar.close = kNan; break;
            case BarPlan::Zero: break;
            default: {
                const double open = close + b.open_move;
                const double c = open + b.close_move;
                bar.open = open;
                bar.close = c;
                bar.high = std::max(open, c) + b.up;
                bar.low = std::min(open, c) - b.down;
                if (b.shape == BarPlan::NoOpen) bar.open = kNan;
                if (b.shape == BarPlan::NoClose) bar.close = kNan;
                else close = c;
            }
        }
        bars.push_back(bar);
    }
    return bars;
}

inline std::optional<double> level_price(const Level& l, double close, const Bar* next) {
    switch (l.kind) {
        case Level::None: return std::nullopt;
        case Level::Offset: return close + l.offset;
        case Level::NotANumber: return kNan;
        case Level::Zero: return 0.0;
        case Level::NextHigh: return next ? next->high : close;
        case Level::NextLow: return next ? next->low : close;
    }
    return std::nullopt;
}

// The order a plan's line stands for; none for the cancels. `next` is the
// bar after the one it is placed on, when there is one.
inline std::optional<BrokerOrder> order_of(const OrderPlan& p, double close, const Bar* next) {
    const std::string id = kIds[p.id];
    std::optional<BrokerOrder> out;
    switch (p.action) {
        case OrderPlan::Cancel:
        case OrderPlan::CancelAll: return std::nullopt;
        case OrderPlan::Entry:
        case OrderPlan::Order: {
            BrokerOrder o =
                new_broker_order(id, p.action == OrderPlan::Entry ? OrderKind::Entry : OrderKind::Order, p.long_);
            if (p.qty > 0) o.qty = double(p.qty);
            o.limit = level_price(p.limit, close, next);
            o.stop = level_price(p.stop, close, next);
            o.immediately = p.immediately;
            out = std::move(o);
            break;
        }
        case OrderPlan::Exit:
        case OrderPlan::TrailingExit: {
            const bool trailing_only = p.action == OrderPlan::TrailingExit;
            BrokerOrder o = new_broker_order((trailing_only ? "t" : "x") + id, OrderKind::Exit, true);
            o.from_entry = p.long_ ? id : std::string();
            if (p.qty > 0) o.qty = double(p.qty);
            o.qty_percent = p.percent;
            if (!trailing_only) {
                o.limit = level_price(p.limit, close, next);
                o.stop = level_price(p.stop, close, next);
                if (p.profit_ticks > 0) o.profit = double(p.profit_ticks);
                if (p.loss_ticks > 0) o.loss = double(p.loss_ticks);
            }
            const int trail = trailing_only ? std::max(p.trail, 1) : p.trail;
            if (trail > 0) {
                o.trail_points = kTrails[trail][0];
                o.trail_offset = kTrails[trail][1];
            }
            // Now and then activated at a price rather than a distance.
            if (trailing_only && p.limit.kind == Level::Offset) o.trail_price = close + p.limit.offset;
            out = std::move(o);
            break;
        }
        case OrderPlan::Close: {
            BrokerOrder o = new_broker_order(p.long_ ? id : std::string(), OrderKind::Close, true);
            if (p.qty > 0) o.qty = double(p.qty);
            o.qty_percent = p.percent;
            o.immediately = p.immediately;
            out = std::move(o);
            break;
        }
    }
    if (p.oca > 0) {
        out->oca_name = "g";
        out->oca_type = p.oca == 1 ? OcaType::Cancel : OcaType::Reduce;
    }
    if (p.comments) {
        out->comment = "c" + id;
        out->comment_profit = "tp";
        out->comment_loss = "sl";
        out->comment_trailing = "ts";
    }
    return out;
}

// Places a plan's line with the broker, as the strategy built-ins do.
inline void place(Broker& b, const OrderPlan& p, double close, const Bar* next) {
    const std::string id = kIds[p.id];
    if (p.action == OrderPlan::Cancel) return cancel_order_by_id(b, id);
    if (p.action == OrderPlan::CancelAll) return cancel_all_orders(b);
    BrokerOrder o = *order_of(p, close, next);
    if (o.kind == OrderKind::Exit) carry_trailing_state(b, o);
    resolve_order_qty(b, std::move(o));
}

// A plan run with the broker bar by bar as the strategy tester runs one: the
// bar's fills, the plan's lines placed at its close, the fills on the close;
// `after_bar(broker, i)` looks at the broker after each bar.
template <class AfterBar>
Broker run_plan(const Plan& plan, const std::vector<Bar>& bars, AfterBar&& after_bar) {
    Broker b = new_broker(props_of(plan));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        broker_process_bar(b, i, bars[i]);
        for (const OrderPlan& o : plan.steps[i].orders)
            place(b, o, bars[i].close, i + 1 < bars.size() ? &bars[i + 1] : nullptr);
        broker_fill_on_close(b, bars[i]);
        after_bar(b, i);
    }
    return b;
}

}  // namespace orv::engine::broker_plan
