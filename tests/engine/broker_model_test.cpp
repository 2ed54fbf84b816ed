// The broker held to a second, plain account of its fill rules
// (tests/engine/broker_model.hpp) over generated runs: after every bar each
// fill (its bar, price, quantity and side), each closed trade, each open
// entry, each pending order with its trailing and reached-stop state, the
// per-bar equity, its high and low, the position and the margin calls are
// the model's.
#include "engine/broker.hpp"

#include "tests/engine/broker_model.hpp"
#include "tests/engine/broker_plan.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

namespace orv::engine::broker_model_check {

using namespace broker_plan;
using ::orv::test::broker_model::Model;

// Equal, or both not numbers; sums taken in one order agree to the bit, and
// the slack only forgives a different rounding of the same sum.
bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

#define BROKER_MODEL_SAME(what, got, want)                                                                            \
    do {                                                                                                              \
        if (!same((got), (want))) RC_FAIL(fmt::format("{}: broker {}, model {} after bar {}", what, got, want, bar)); \
    } while (false)

#define BROKER_MODEL_EQUAL(what, got, want)                                                               \
    do {                                                                                                  \
        if (!((got) == (want))) RC_FAIL(std::string(what) + " differs after bar " + std::to_string(bar)); \
    } while (false)

// The fills of both, for a failure's message.
std::string fills_text(const Broker& b, const Model& m) {
    std::string out = "\nbroker:";
    for (const FillEvent& f : b.fills) out += fmt::format(" [{} bar {} {} at {}]", f.id, f.bar_index, f.qty, f.price);
    out += "\nmodel: ";
    for (const auto& f : m.fills) out += fmt::format(" [{} bar {} {} at {}]", f.id, f.bar, f.qty, f.price);
    return out;
}

void compare(const Broker& b, const Model& m, std::size_t bar) {
    if (b.fills.size() != m.fills.size())
        RC_FAIL("fill count differs after bar " + std::to_string(bar) + fills_text(b, m));
    for (std::size_t i = 0; i < b.fills.size(); ++i) {
        const FillEvent& f = b.fills[i];
        const auto& g = m.fills[i];
        const std::string at = "fill " + std::to_string(i);
        BROKER_MODEL_EQUAL(at + " id", f.id, g.id);
        BROKER_MODEL_EQUAL(at + " comment", f.comment, g.comment);
        BROKER_MODEL_EQUAL(at + " bar", f.bar_index, g.bar);
        BROKER_MODEL_EQUAL(at + " time", f.time, g.time);
        BROKER_MODEL_EQUAL(at + " exit", f.exit, g.exit);
        BROKER_MODEL_SAME(at + " price", f.price, g.price);
        BROKER_MODEL_SAME(at + " qty", f.qty, g.qty);
    }
    BROKER_MODEL_EQUAL("trade count", b.closed_trades.size(), m.trades.size());
    for (std::size_t i = 0; i < b.closed_trades.size(); ++i) {
        const ClosedTrade& t = b.closed_trades[i];
        const auto& u = m.trades[i];
        const std::string at = "trade " + std::to_string(i);
        BROKER_MODEL_EQUAL(at + " entry id", t.entry_id, u.entry_id);
        BROKER_MODEL_EQUAL(at + " exit id", t.exit_id, u.exit_id);
        BROKER_MODEL_EQUAL(at + " side", t.long_, u.is_long);
        BROKER_MODEL_EQUAL(at + " entry bar", t.entry_bar_index, u.entry_bar);
        BROKER_MODEL_EQUAL(at + " entry time", t.entry_time, u.entry_time);
        BROKER_MODEL_EQUAL(at + " exit bar", t.exit_bar_index, u.exit_bar);
        BROKER_MODEL_EQUAL(at + " exit time", t.exit_time, u.exit_time);
        BROKER_MODEL_EQUAL(at + " entry comment", t.entry_comment, u.entry_comment);
        BROKER_MODEL_EQUAL(at + " exit comment", t.exit_comment, u.exit_comment);
        BROKER_MODEL_SAME(at + " size", t.size, u.size);
        BROKER_MODEL_SAME(at + " entry price", t.entry_price, u.entry_price);
        BROKER_MODEL_SAME(at + " exit price", t.exit_price, u.exit_price);
        BROKER_MODEL_SAME(at + " profit", t.profit, u.profit);
        BROKER_MODEL_SAME(at + " profit percent", t.profit_percent, u.profit_percent);
        BROKER_MODEL_SAME(at + " commission", t.commission, u.commission);
        BROKER_MODEL_SAME(at + " entry commission", t.entry_commission, u.entry_commission);
        BROKER_MODEL_SAME(at + " run-up", t.max_runup, u.max_runup);
        BROKER_MODEL_SAME(at + " drawdown", t.max_drawdown, u.max_drawdown);
    }
    BROKER_MODEL_EQUAL("entry count", b.entries.size(), m.entries.size());
    for (std::size_t i = 0; i < b.entries.size(); ++i) {
        const OpenEntry& e = b.entries[i];
        const auto& f = m.entries[i];
        const std::string at = "entry " + std::to_string(i);
        BROKER_MODEL_EQUAL(at + " id", e.entry_id, f.id);
        BROKER_MODEL_EQUAL(at + " side", e.long_, f.is_long);
        BROKER_MODEL_EQUAL(at + " bar", e.entry_bar_index, f.bar);
        BROKER_MODEL_SAME(at + " size", e.size, f.size);
        BROKER_MODEL_SAME(at + " initial size", e.initial_size, f.initial_size);
        BROKER_MODEL_SAME(at + " price", e.entry_price, f.price);
        BROKER_MODEL_SAME(at + " commission", e.commission, f.commission);
        BROKER_MODEL_SAME(at + " highest", e.highest, f.highest);
        BROKER_MODEL_SAME(at + " lowest", e.lowest, f.lowest);
    }
    BROKER_MODEL_EQUAL("pending count", b.pending.size(), m.pending.size());
    for (std::size_t i = 0; i < b.pending.size(); ++i) {
        const BrokerOrder& o = b.pending[i];
        const auto& p = m.pending[i];
        const std::string at = "pending " + std::to_string(i);
        BROKER_MODEL_EQUAL(at + " id", o.id, p.order.id);
        BROKER_MODEL_EQUAL(at + " kind", o.kind, p.order.kind);
        BROKER_MODEL_EQUAL(at + " reached stop", o.stop_reached, p.armed);
        BROKER_MODEL_EQUAL(at + " has qty", o.qty.has_value(), p.order.qty.has_value());
        if (o.qty) BROKER_MODEL_SAME(at + " qty", *o.qty, *p.order.qty);
        BROKER_MODEL_EQUAL(at + " trailing", o.trail_best.has_value(), p.order.trail_best.has_value());
        if (o.trail_best) BROKER_MODEL_SAME(at + " trailing best", *o.trail_best, *p.order.trail_best);
    }
    BROKER_MODEL_EQUAL("equity count", b.equity.size(), m.equity.size());
    BROKER_MODEL_SAME("equity", b.equity.back(), m.equity.back());
    BROKER_MODEL_SAME("equity high", b.equity_high.back(), m.equity_high.back());
    BROKER_MODEL_SAME("equity low", b.equity_low.back(), m.equity_low.back());
    BROKER_MODEL_SAME("position", b.position.back(), m.position.back());
    BROKER_MODEL_EQUAL("margin call count", b.margin_calls.size(), m.margin_calls.size());
    for (std::size_t i = 0; i < b.margin_calls.size(); ++i)
        BROKER_MODEL_SAME("margin call " + std::to_string(i), b.margin_calls[i], m.margin_calls[i]);
    BROKER_MODEL_SAME("net profit", b.net_profit, m.net_profit);
    BROKER_MODEL_SAME("commission", b.commission, m.commission);
}

// Places a plan's line with the model, carrying an exit's trailing state as
// the strategy built-ins do.
void place_in_model(Model& m, const OrderPlan& p, double close, const Bar* next) {
    if (p.action == OrderPlan::Cancel) return m.cancel(kIds[p.id]);
    if (p.action == OrderPlan::CancelAll) return m.cancel_all();
    BrokerOrder o = *order_of(p, close, next);
    if (o.kind == OrderKind::Exit) {
        for (const auto& q : m.pending) {
            if (q.order.kind == OrderKind::Exit && q.order.id == o.id) {
                o.trail_best = q.order.trail_best;
                break;
            }
        }
    }
    m.place(std::move(o));
}

RC_GTEST_PROP(BrokerModel, EveryFillIsTheModelsFill, ()) {
    const Plan plan = *gen_plan();
    const std::vector<Bar> bars = bars_of(plan);
    Broker b = new_broker(props_of(plan));
    Model m(props_of(plan));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        broker_process_bar(b, i, bars[i]);
        m.process_bar(i, bars[i]);
        const Bar* next = i + 1 < bars.size() ? &bars[i + 1] : nullptr;
        for (const OrderPlan& o : plan.steps[i].orders) {
            place(b, o, bars[i].close, next);
            place_in_model(m, o, bars[i].close, next);
        }
        broker_fill_on_close(b, bars[i]);
        m.fill_on_close(bars[i]);
        compare(b, m, i);
    }
}

#undef BROKER_MODEL_SAME
#undef BROKER_MODEL_EQUAL

}  // namespace orv::engine::broker_model_check
