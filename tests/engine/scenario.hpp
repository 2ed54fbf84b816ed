// Small order scenarios for the broker tests: bars, orders placed during given
// bars, and a runner that keeps the hosts' calling order.
#pragma once

#include "engine/broker.hpp"

#include <string>
#include <vector>

namespace orv::engine::test {

inline Bar bar(std::int64_t time, double open, double high, double low, double close) {
    return Bar{time, open, high, low, close, 0.0};
}

// A flat bar at one price.
inline Bar flat(std::int64_t time, double price) { return bar(time, price, price, price, price); }

// Builds orders fluently so a table row reads like the script line it stands for.
struct Ord {
    BrokerOrder o;
    Ord(std::string id, OrderKind kind, bool is_long) : o(new_broker_order(std::move(id), kind, is_long)) {}
    Ord& qty(double v) {
        o.qty = v;
        return *this;
    }
    Ord& limit(double v) {
        o.limit = v;
        return *this;
    }
    Ord& stop(double v) {
        o.stop = v;
        return *this;
    }
    Ord& from(std::string v) {
        o.from_entry = std::move(v);
        return *this;
    }
    Ord& percent(double v) {
        o.qty_percent = v;
        return *this;
    }
    Ord& profit(double v) {
        o.profit = v;
        return *this;
    }
    Ord& loss(double v) {
        o.loss = v;
        return *this;
    }
    Ord& trail(double points, double offset) {
        o.trail_points = points;
        o.trail_offset = offset;
        return *this;
    }
    // Trailing points without an offset: not a trailing stop.
    Ord& trail_points(double points) {
        o.trail_points = points;
        return *this;
    }
    Ord& oca(std::string name, OcaType type) {
        o.oca_name = std::move(name);
        o.oca_type = type;
        return *this;
    }
    Ord& comment(std::string v) {
        o.comment = std::move(v);
        return *this;
    }
    Ord& legs(std::string tp, std::string sl) {
        o.comment_profit = std::move(tp);
        o.comment_loss = std::move(sl);
        return *this;
    }
    Ord& now() {
        o.immediately = true;
        return *this;
    }
    operator BrokerOrder() const { return o; }
};

inline Ord buy(std::string id) { return Ord(std::move(id), OrderKind::Entry, true); }
inline Ord sell(std::string id) { return Ord(std::move(id), OrderKind::Entry, false); }
inline Ord order_buy(std::string id) { return Ord(std::move(id), OrderKind::Order, true); }
inline Ord order_sell(std::string id) { return Ord(std::move(id), OrderKind::Order, false); }
inline Ord exit_order(std::string id) { return Ord(std::move(id), OrderKind::Exit, true); }
inline Ord close_order(std::string id) { return Ord(std::move(id), OrderKind::Close, true); }

struct Placement {
    std::size_t bar;
    BrokerOrder order;
};

// Steps the broker over the bars, placing each order during its bar.
inline Broker run_orders(const StrategyProps& props, const std::vector<Bar>& bars,
                         const std::vector<Placement>& placements) {
    Broker b = new_broker(props);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        broker_process_bar(b, i, bars[i]);
        for (const auto& p : placements)
            if (p.bar == i) resolve_order_qty(b, p.order);
        broker_fill_on_close(b, bars[i]);
    }
    return b;
}

inline StrategyProps plain_props() {
    StrategyProps p;
    p.initial_capital = 100'000;
    p.margin_long = 0;
    p.margin_short = 0;
    p.mintick = 0.25;
    return p;
}

}  // namespace orv::engine::test
