// Broker state, order placement and the per-bar walk along the intrabar path.
#include "engine/broker.hpp"
#include "series/ta.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace orv::engine {
namespace {

constexpr double kNothing = 1e-12;  // a quantity at or below this counts as nothing
using series::kNaN;

double dir_of(bool is_long) { return is_long ? 1.0 : -1.0; }

double floor_to_step(double q, double step) {
    if (step > 0) return std::floor(q / step + 1e-9) * step;
    return q;
}

// Removes every element matching `pred`, keeping the order of the rest; `cursor`
// is moved back by the number of removed elements that stood before it, so a
// walk over the list goes on with the element it was about to visit.
template <class Pred>
void erase_keeping_cursor(std::vector<BrokerOrder>& orders, std::size_t& cursor, Pred pred) {
    std::size_t out = 0;
    std::size_t before = 0;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        if (pred(orders[i])) {
            if (i < cursor) ++before;
            continue;
        }
        if (out != i) orders[out] = std::move(orders[i]);
        ++out;
    }
    orders.resize(out);
    cursor -= before;
}

void apply_oca(const BrokerOrder& filled, double qty, std::vector<BrokerOrder>& orders, std::size_t& cursor) {
    if (!(qty > 0) || filled.oca_name.empty()) return;
    const std::string& group = filled.oca_name;
    switch (filled.oca_type) {
        case OcaType::None: return;
        case OcaType::Cancel:
            erase_keeping_cursor(orders, cursor, [&](const BrokerOrder& o) { return o.oca_name == group; });
            return;
        case OcaType::Reduce:
            for (auto& o : orders)
                if (o.oca_name == group && o.qty) *o.qty -= qty;
            erase_keeping_cursor(orders, cursor, [&](const BrokerOrder& o) {
                return o.oca_name == group && o.qty && *o.qty <= kNothing;
            });
            return;
    }
}

// One segment of the intrabar path, from its start to its end.
struct Segment {
    double start;
    double high;
    double low;
};

Segment make_segment(double s, double e) {
    if (std::isnan(e)) return {s, s, s};
    return {s, std::max(s, e), std::min(s, e)};
}

// The raw fill price of a resting entry or netting order in a segment, or
// nothing when it does not trigger there. Marks a stop-limit whose stop the
// segment reaches.
std::optional<double> resting_trigger(BrokerOrder& o, const Segment& g) {
    const double s = g.start;
    if (o.stop && !o.stop_reached) {
        const double stop = *o.stop;
        std::optional<double> t;
        if (o.long_) {
            if (s >= stop) t = s;
            else if (g.high >= stop) t = stop;
        } else {
            if (s <= stop) t = s;
            else if (g.low <= stop) t = stop;
        }
        if (!t || !o.limit || std::isnan(*o.limit)) return t;
        // A stop-limit becomes a limit order where its stop is reached: it
        // fills there when that price is within its limit, later in the
        // segment only when the segment moves on towards the limit (it began
        // past the stop), else on a later segment at its limit, never at a
        // price the bar did not trade.
        o.stop_reached = true;
        if (o.long_ ? *t <= *o.limit : *t >= *o.limit) return t;
        if (*t == s && (o.long_ ? g.low <= *o.limit : g.high >= *o.limit)) return *o.limit;
        return std::nullopt;
    }
    const double limit = *o.limit;
    if (o.long_) {
        if (s <= limit) return s;
        if (g.low <= limit) return limit;
    } else {
        if (s >= limit) return s;
        if (g.high >= limit) return limit;
    }
    return std::nullopt;
}

// Moves the orders matching `pred` to `out` and closes the gaps they leave;
// both lists keep their order. Nothing moves while no order matches.
template <class Pred>
void take_out(std::vector<BrokerOrder>& from, std::vector<BrokerOrder>& out, Pred pred) {
    out.clear();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (pred(from[i])) {
            out.push_back(std::move(from[i]));
            continue;
        }
        if (kept != i) from[kept] = std::move(from[i]);
        ++kept;
    }
    from.resize(kept);
}

std::uint64_t entry_text_bytes(const OpenEntry& e) { return e.entry_id.size() + e.entry_comment.size(); }
std::uint64_t trade_text_bytes(const ClosedTrade& t) {
    return t.entry_id.size() + t.exit_id.size() + t.entry_comment.size() + t.exit_comment.size();
}
std::uint64_t fill_text_bytes(const FillEvent& f) { return f.id.size() + f.comment.size(); }

// Recounts the pending orders' texts after a change to the list; the callers
// walk the list anyway, so this adds no work of another order.
void recount_pending_texts(Broker& b) {
    std::uint64_t n = 0;
    for (const auto& o : b.pending) n += order_text_bytes(o);
    b.pending_text_bytes = n;
}
// The per-bar steps only take orders out of the list (fills, one-cancels-all)
// and change none's texts: a list of the same length holds the same texts.
void recount_pending_texts_if_shorter(Broker& b, std::size_t before) {
    if (b.pending.size() != before) recount_pending_texts(b);
}

bool matches_entry(const OpenEntry& e, const std::string& from_entry) {
    return from_entry.empty() || e.entry_id == from_entry;
}

// Tries one exit bracket in a segment. Returns true when it closed something
// and has to leave the resting list.
bool try_exit_bracket(Broker& b, BrokerOrder& o, const Segment& g, double& closed_qty) {
    const StrategyProps& p = b.props;
    double dir = 0;
    double sum_size = 0;
    double sum_value = 0;
    double sum_basis = 0;
    bool any = false;
    for (const auto& e : b.entries) {
        if (!matches_entry(e, o.from_entry)) continue;
        if (!any) dir = dir_of(e.long_);
        any = true;
        sum_size += e.size;
        sum_value += e.size * e.entry_price;
        sum_basis += e.initial_size > 0 ? e.initial_size : e.size;
    }
    if (!any) return false;
    const double avg = sum_value / sum_size;
    double qty = o.qty ? *o.qty : sum_basis * o.qty_percent / 100.0;
    qty = std::min(qty, sum_size);

    const bool is_long = dir > 0;
    // A level that is not a number is no level: the tick distance of the
    // same leg, when there is one, still places it.
    auto level = [](const std::optional<double>& v) { return v && !std::isnan(*v) ? v : std::nullopt; };
    const std::optional<double> limit = level(o.limit);
    const std::optional<double> stop = level(o.stop);
    std::optional<double> tp;
    if (limit) {
        tp = *limit;
        if (p.v6_rules && o.profit) {
            const double by_ticks = avg + dir * *o.profit * p.mintick;
            tp = is_long ? std::min(*tp, by_ticks) : std::max(*tp, by_ticks);
        }
    } else if (o.profit) {
        tp = avg + dir * *o.profit * p.mintick;
    }
    std::optional<double> sl;
    if (stop) {
        sl = *stop;
        if (p.v6_rules && o.loss) {
            const double by_ticks = avg - dir * *o.loss * p.mintick;
            sl = is_long ? std::max(*sl, by_ticks) : std::min(*sl, by_ticks);
        }
    } else if (o.loss) {
        sl = avg - dir * *o.loss * p.mintick;
    }
    std::optional<double> ts;
    if (o.trail_best) ts = *o.trail_best - dir * o.trail_offset.value_or(0.0) * p.mintick;

    const double s = g.start;
    auto favourable_hit = [&](double level) -> std::optional<double> {
        if (is_long) {
            if (s >= level) return s;
            if (g.high >= level) return level;
        } else {
            if (s <= level) return s;
            if (g.low <= level) return level;
        }
        return std::nullopt;
    };
    auto adverse_hit = [&](double level) -> std::optional<double> {
        if (is_long) {
            if (s <= level) return s;
            if (g.low <= level) return level;
        } else {
            if (s >= level) return s;
            if (g.high >= level) return level;
        }
        return std::nullopt;
    };

    enum Leg { kNone, kProfit, kLoss, kTrail };
    Leg leg = kNone;
    double price = 0;
    double best_distance = 0;
    auto consider = [&](Leg which, std::optional<double> hit) {
        if (!hit) return;
        const double distance = std::abs(*hit - s);
        if (leg == kNone || distance < best_distance) {
            leg = which;
            price = *hit;
            best_distance = distance;
        }
    };
    if (tp) consider(kProfit, favourable_hit(*tp));
    if (sl) consider(kLoss, adverse_hit(*sl));
    if (ts) consider(kTrail, adverse_hit(*ts));

    if (leg != kNone) {
        const std::string* comment = &o.comment;
        if (leg == kProfit) {
            if (!o.comment_profit.empty()) comment = &o.comment_profit;
        } else {
            price -= dir * p.slippage * p.mintick;
            const std::string& own = leg == kLoss ? o.comment_loss : o.comment_trailing;
            if (!own.empty()) comment = &own;
        }
        closed_qty = broker_exit_position(b, o.from_entry, qty, price, o.id, *comment);
        return closed_qty > 0;
    }

    if (o.trail_offset && (o.trail_price || o.trail_points)) {
        const double activation = o.trail_price ? *o.trail_price : avg + dir * *o.trail_points * p.mintick;
        if (!o.trail_best) {
            if (is_long && g.high >= activation) o.trail_best = g.high;
            else if (!is_long && g.low <= activation) o.trail_best = g.low;
        } else {
            o.trail_best = is_long ? std::max(*o.trail_best, g.high) : std::min(*o.trail_best, g.low);
        }
    }
    return false;
}

void walk_segment(Broker& b, std::vector<BrokerOrder>& resting, const Segment& g) {
    std::size_t i = 0;
    while (i < resting.size()) {
        BrokerOrder& o = resting[i];
        if (o.kind == OrderKind::Exit) {
            double closed = 0;
            if (try_exit_bracket(b, o, g, closed)) {
                BrokerOrder done = std::move(o);
                resting.erase(resting.begin() + std::ptrdiff_t(i));
                apply_oca(done, closed, resting, i);
            } else {
                ++i;
            }
            continue;
        }
        // A market or close order waiting through a bar without an open is
        // not a price order: it waits for the next open.
        if (!o.limit && !o.stop) {
            ++i;
            continue;
        }
        const auto raw = resting_trigger(o, g);
        if (!raw) {
            ++i;
            continue;
        }
        BrokerOrder done = std::move(o);
        resting.erase(resting.begin() + std::ptrdiff_t(i));
        const double filled = broker_fill_order(b, done, *raw);
        apply_oca(done, filled, resting, i);
    }
}

}  // namespace

Broker new_broker(const StrategyProps& props) {
    Broker b;
    b.props = props;
    return b;
}

void broker_reserve_bars(Broker& b, std::size_t bars) {
    b.equity.reserve(bars);
    b.equity_high.reserve(bars);
    b.equity_low.reserve(bars);
    b.position.reserve(bars);
}

std::uint64_t order_text_bytes(const BrokerOrder& o) {
    return o.id.size() + o.from_entry.size() + o.comment.size() + o.comment_profit.size() + o.comment_loss.size() +
           o.comment_trailing.size() + o.oca_name.size();
}

BrokerOrder new_broker_order(std::string id, OrderKind kind, bool long_) {
    BrokerOrder o;
    o.id = std::move(id);
    o.kind = kind;
    o.long_ = long_;
    return o;
}

void broker_close_trade(Broker& b, ClosedTrade t) {
    ClosedTally& k = b.closed_tally;
    k.profit_sum += t.profit;
    k.percent_sum += t.profit / (t.entry_price * t.size) * 100.0;
    if (t.profit > 0) {
        k.win_sum += t.profit;
        ++k.wins;
    } else if (t.profit < 0) {
        k.loss_sum += t.profit;
        ++k.losses;
    } else if (t.profit == 0) {
        ++k.evens;
    }
    b.closed_trades.push_back(std::move(t));
}

double net_position(const Broker& b) {
    double net = 0;
    for (const auto& e : b.entries) net += dir_of(e.long_) * e.size;
    return net;
}

double open_profit_at(const Broker& b, double price) {
    double sum = 0;
    for (const auto& e : b.entries) sum += (price - e.entry_price) * e.size * dir_of(e.long_);
    return sum;
}

double equity_at_price(const Broker& b, double price) {
    return b.props.initial_capital + b.net_profit + open_profit_at(b, price);
}

double margin_in_use_at(const Broker& b, double price) {
    double sum = 0;
    for (const auto& e : b.entries) {
        const double m = e.long_ ? b.props.margin_long : b.props.margin_short;
        sum += e.size * std::abs(price) * std::max(m, 0.0) / 100.0;
    }
    return sum;
}

double position_avg_price(const Broker& b) {
    double value = 0;
    double size = 0;
    for (const auto& e : b.entries) {
        value += e.size * e.entry_price;
        size += e.size;
    }
    if (size == 0) return kNaN;
    return value / size;
}

double default_order_size(const Broker& b, double price) {
    const StrategyProps& p = b.props;
    // A contract is worth its price's magnitude: spreads and futures trade below zero.
    const double value = std::abs(price);
    double q = 0;
    switch (p.default_qty_type) {
        case QtyType::Fixed: return p.default_qty_value;
        case QtyType::Cash: q = value > 0 ? p.default_qty_value / value : 0.0; break;
        case QtyType::PercentOfEquity: {
            if (!(value > 0)) {
                q = 0;
                break;
            }
            const double c = p.default_qty_value * equity_at_price(b, price) / 100.0;
            switch (p.commission_type) {
                case CommissionType::CashPerOrder: q = std::max(c - p.commission_value, 0.0) / value; break;
                case CommissionType::CashPerContract: q = c / (value + p.commission_value); break;
                case CommissionType::Percent: q = c / (value * (1.0 + p.commission_value / 100.0)); break;
            }
            break;
        }
    }
    return floor_to_step(q, p.qty_step);
}

void resolve_order_qty(Broker& b, BrokerOrder order) {
    if (!order.qty && (order.kind == OrderKind::Entry || order.kind == OrderKind::Order) && b.bar_close > 0)
        order.qty = default_order_size(b, b.bar_close);
    // An order placed again at the same stop and limit keeps a stop already reached.
    for (const auto& o : b.pending)
        if (o.kind == order.kind && o.id == order.id && o.stop_reached && o.stop == order.stop &&
            o.limit == order.limit)
            order.stop_reached = true;
    std::erase_if(b.pending, [&](const BrokerOrder& o) { return o.kind == order.kind && o.id == order.id; });
    b.pending.push_back(std::move(order));
    recount_pending_texts(b);
}

void cancel_order_by_id(Broker& b, std::string_view id) {
    std::erase_if(b.pending, [&](const BrokerOrder& o) { return o.id == id && o.kind != OrderKind::Close; });
    recount_pending_texts(b);
}

void cancel_all_orders(Broker& b) {
    std::erase_if(b.pending, [](const BrokerOrder& o) { return o.kind != OrderKind::Close; });
    recount_pending_texts(b);
}

void apply_oca_after_fill(const BrokerOrder& filled, double qty, std::vector<BrokerOrder>& orders) {
    std::size_t cursor = 0;
    apply_oca(filled, qty, orders, cursor);
}

void check_margin_call(Broker& b, double x) {
    if (!std::isfinite(x) || b.entries.empty()) return;
    const double net = net_position(b);
    if (net == 0) return;
    double m = net > 0 ? b.props.margin_long : b.props.margin_short;
    m = std::max(m, 0.0) / 100.0;
    if (m == 0) return;
    // Equity and margin in use at x, summed in one pass in entry order.
    double open = 0;
    double used = 0;
    for (const auto& e : b.entries) {
        open += (x - e.entry_price) * e.size * dir_of(e.long_);
        const double em = e.long_ ? b.props.margin_long : b.props.margin_short;
        used += e.size * std::abs(x) * std::max(em, 0.0) / 100.0;
    }
    const double equity = b.props.initial_capital + b.net_profit + open;
    const double free = equity - used;
    // A shortfall the sums' rounding explains is none: the entry's own margin
    // test allows that much of the capital, so a position sized to all free
    // equity is not called at its own fill or, held at full margin, at any
    // later price.
    if (free >= 0 || free >= -money_slack(equity, used, b.props.initial_capital)) return;
    double q = std::abs(free / m / x);
    if (b.props.qty_step > 0) q = std::trunc(q / b.props.qty_step) * b.props.qty_step;
    q = std::min(4.0 * q, std::abs(net));
    if (!(q > 0)) return;
    const double closed = broker_exit_position(b, "", q, x, "Margin call", "Margin call");
    if (closed > 0) b.margin_calls.push_back(closed);
}

void broker_process_bar(Broker& b, std::uint64_t bar_index, const Bar& bar) {
    b.bar_index = bar_index;
    b.bar_time = bar.time;
    b.bar_close = bar.close;
    const std::size_t pending_before = b.pending.size();

    // Resting orders (price orders and exit brackets) stay in `pending` and
    // wait for their level; immediate ones (market and close orders) are taken
    // out and fill at the open. Both keep the placing order.
    // Without an opening price (a gap in the data) they wait for the next bar's.
    auto& immediate = b.scratch_orders;
    const double open = bar.open;
    const double high = bar.high;
    const double low = bar.low;
    if (std::isfinite(open))
        take_out(b.pending, immediate, [](const BrokerOrder& o) {
            return o.kind == OrderKind::Close || (o.kind != OrderKind::Exit && !o.limit && !o.stop);
        });
    for (const auto& o : immediate) {
        const double filled = broker_fill_order(b, o, open);
        apply_oca_after_fill(o, filled, b.pending);
    }
    immediate.clear();
    check_margin_call(b, open);

    // The assumed path: open, the nearer extreme (the high on a tie), the other, close.
    const bool low_first = std::abs(high - open) > std::abs(open - low);
    const double path[4] = {open, low_first ? low : high, low_first ? high : low, bar.close};
    for (int k = 0; k < 3; ++k) {
        if (!b.pending.empty()) walk_segment(b, b.pending, make_segment(path[k], path[k + 1]));
        check_margin_call(b, path[k + 1]);
    }

    for (auto& e : b.entries) {
        if (!std::isnan(bar.high)) e.highest = std::max(e.highest, bar.high);
        if (!std::isnan(bar.low)) e.lowest = std::min(e.lowest, bar.low);
    }
    recount_pending_texts_if_shorter(b, pending_before);
}

void broker_fill_on_close(Broker& b, const Bar& bar) {
    const bool on_close = b.props.process_orders_on_close;
    auto is_due = [&](const BrokerOrder& o) {
        if (o.kind == OrderKind::Exit) return false;
        if (o.kind != OrderKind::Close && (o.limit || o.stop)) return false;
        return on_close || o.immediately;
    };
    auto& due = b.scratch_orders;
    const std::size_t pending_before = b.pending.size();
    if (std::isfinite(bar.close)) take_out(b.pending, due, is_due);
    for (const auto& o : due) {
        const double filled = broker_fill_order(b, o, bar.close);
        apply_oca_after_fill(o, filled, b.pending);
    }
    due.clear();
    recount_pending_texts_if_shorter(b, pending_before);

    b.last_close = bar.close;
    const double ec = equity_at_price(b, bar.close);
    const double eh = equity_at_price(b, bar.high);
    const double el = equity_at_price(b, bar.low);
    if (!std::isnan(ec)) {
        if (b.peak_equity && b.trough_equity) {
            b.peak_equity = std::max(*b.peak_equity, ec);
            b.trough_equity = std::min(*b.trough_equity, ec);
        } else {
            b.peak_equity = std::max(ec, b.props.initial_capital);
            b.trough_equity = std::min(ec, b.props.initial_capital);
        }
        const double fall = *b.peak_equity - ec;
        const double rise = ec - *b.trough_equity;
        const double cap = b.props.initial_capital;
        if (fall > b.max_drawdown && fall > money_slack(cap, *b.peak_equity)) b.max_drawdown = fall;
        if (rise > b.max_runup && rise > money_slack(cap, *b.trough_equity)) b.max_runup = rise;
    }
    b.equity.push_back(ec);
    // The largest and smallest of the three, NaN values skipped.
    double high = ec;
    double low = ec;
    for (double v : {eh, el}) {
        if (v > high || std::isnan(high)) high = v;
        if (v < low || std::isnan(low)) low = v;
    }
    b.equity_high.push_back(high);
    b.equity_low.push_back(low);
    const double held = net_position(b);
    b.position.push_back(held);
    b.max_held_all = std::max(b.max_held_all, std::fabs(held));
    b.max_held_long = std::max(b.max_held_long, held);
    b.max_held_short = std::max(b.max_held_short, -held);
}

double broker_open_entry(Broker& b, const BrokerOrder& order, double q, double price) {
    if (!std::isfinite(q) || !(q > 0)) return 0;
    const StrategyProps& p = b.props;
    const double m = std::max(order.long_ ? p.margin_long : p.margin_short, 0.0) / 100.0;
    if (m != 0) {
        const double free = equity_at_price(b, price) - margin_in_use_at(b, price);
        if (!(q * std::abs(price) * m <= free + money_slack(free))) return 0;
    }
    double c = 0;
    switch (p.commission_type) {
        case CommissionType::Percent: c = q * std::abs(price) * p.commission_value / 100.0; break;
        case CommissionType::CashPerContract: c = p.commission_value * q; break;
        case CommissionType::CashPerOrder: c = p.commission_value; break;
    }
    b.commission += c;

    OpenEntry e;
    e.entry_id = order.id;
    e.long_ = order.long_;
    e.size = q;
    e.initial_size = q;
    e.entry_price = price;
    e.entry_bar_index = b.bar_index;
    e.entry_time = b.bar_time;
    e.commission = c;
    e.entry_comment = order.comment;
    e.highest = price;
    e.lowest = price;
    b.list_text_bytes += entry_text_bytes(e);
    b.entries.push_back(std::move(e));

    b.fills.push_back(FillEvent{order.id, order.comment, b.bar_index, b.bar_time, price, order.long_ ? q : -q, false});
    b.list_text_bytes += fill_text_bytes(b.fills.back());
    return q;
}

double broker_exit_position(Broker& b, std::string_view from, double q, double price, std::string_view exit_id,
                            std::string_view exit_comment) {
    const StrategyProps& p = b.props;
    double left = q;
    double total = 0;
    bool last_long = true;
    std::size_t i = 0;
    while (i < b.entries.size() && left > kNothing) {
        OpenEntry& e = b.entries[i];
        if (!from.empty() && e.entry_id != from) {
            ++i;
            continue;
        }
        const double f = std::min(e.size, left);
        double v = 0;
        switch (p.commission_type) {
            case CommissionType::Percent: v = std::abs(price) * f * p.commission_value / 100.0; break;
            case CommissionType::CashPerContract: v = p.commission_value * f; break;
            case CommissionType::CashPerOrder: v = p.commission_value; break;
        }
        b.commission += v;

        const double dir = dir_of(e.long_);
        const double best = e.long_ ? std::max(e.highest, price) : std::min(e.lowest, price);
        const double worst = e.long_ ? std::min(e.lowest, price) : std::max(e.highest, price);
        const double share = f / e.size * e.commission;

        ClosedTrade t;
        t.entry_id = e.entry_id;
        t.exit_id = exit_id;
        t.long_ = e.long_;
        t.size = f;
        t.entry_price = e.entry_price;
        t.entry_bar_index = e.entry_bar_index;
        t.entry_time = e.entry_time;
        t.exit_price = price;
        t.exit_bar_index = b.bar_index;
        t.exit_time = b.bar_time;
        t.profit = (price - e.entry_price) * f * dir - share - v;
        t.profit_percent = e.entry_price == 0 ? 0.0 : (price / e.entry_price - 1.0) * 100.0 * dir;
        t.commission = v + share;
        t.entry_commission = share;
        t.max_runup = std::max(0.0, (best - e.entry_price) * f * dir);
        t.max_drawdown = std::min(0.0, (worst - e.entry_price) * f * dir);
        t.entry_comment = e.entry_comment;
        t.exit_comment = exit_comment;
        b.net_profit += t.profit;
        b.list_text_bytes += trade_text_bytes(t);
        broker_close_trade(b, std::move(t));

        last_long = e.long_;
        if (f >= e.size - kNothing) {
            b.list_text_bytes -= entry_text_bytes(e);
            b.entries.erase(b.entries.begin() + std::ptrdiff_t(i));
        } else {
            e.size -= f;
            e.commission -= share;
            ++i;
        }
        left -= f;
        total += f;
    }
    if (total > 0) {
        b.fills.push_back(FillEvent{std::string(exit_id), std::string(exit_comment), b.bar_index, b.bar_time, price,
                                    last_long ? -total : total, true});
        b.list_text_bytes += fill_text_bytes(b.fills.back());
    }
    return total;
}

double broker_fill_order(Broker& b, const BrokerOrder& o, double raw) {
    const StrategyProps& p = b.props;
    const double slip = p.slippage * p.mintick;
    switch (o.kind) {
        case OrderKind::Exit: return 0;

        case OrderKind::Order: {
            const double price = o.long_ ? raw + slip : raw - slip;
            double q = o.qty ? *o.qty : default_order_size(b, price);
            const double net = net_position(b);
            double closed = 0;
            if ((!o.long_ && net > 0) || (o.long_ && net < 0)) {
                const double c = std::min(q, std::abs(net));
                closed = broker_exit_position(b, "", c, price, o.id, o.comment);
                q -= c;
            }
            double opened = 0;
            if (q > kNothing) opened = broker_open_entry(b, o, q, price);
            return closed + opened;
        }

        case OrderKind::Entry: {
            const AllowedDirection allow = b.props.allow_entry_in;
            const bool allowed = allow == AllowedDirection::All || (allow == AllowedDirection::Long) == o.long_;
            const double net = net_position(b);
            double price = o.long_ ? raw + slip : raw - slip;
            double closed = 0;
            auto close_all = [&] {
                double size = 0;
                for (const auto& e : b.entries) size += e.size;
                return broker_exit_position(b, "", size, price, o.id, o.comment);
            };
            if (b.entries.empty()) {
                if (!allowed) return 0;
            } else if (!o.long_ && net > 0) {
                closed = close_all();
                if (allow == AllowedDirection::Long) return closed;
            } else if (allowed) {
                if (o.long_ && net < 0) {
                    closed = close_all();
                } else if (net != 0 && b.entries.size() >= std::max<std::size_t>(p.pyramiding, 1)) {
                    return 0;
                }
            } else {
                if (o.long_ && net < 0) return close_all();
                return 0;
            }
            const double q = o.qty ? *o.qty : default_order_size(b, price);
            return closed + broker_open_entry(b, o, q, price);
        }

        case OrderKind::Close: {
            double target = 0;
            for (const auto& e : b.entries)
                if (matches_entry(e, o.id)) target += e.size;
            const double q = o.qty ? std::min(*o.qty, target) : target * o.qty_percent / 100.0;
            const double price = net_position(b) > 0 ? raw - slip : raw + slip;
            const std::string exit_id = "Close entry(s) order " + (o.id.empty() ? std::string("all") : o.id);
            return broker_exit_position(b, o.id, q, price, exit_id, o.comment);
        }
    }
    return 0;
}

std::optional<Broker> broker_snapshot(const Broker* committed, const Broker* forming, std::span<const Bar> bars,
                                      std::size_t bar_count, bool process_last) {
    const Broker* source = process_last ? committed : (forming ? forming : committed);
    if (!source) return std::nullopt;
    const std::size_t n = std::min(bar_count, bars.size());
    // A copy's series have no room beyond their size, so the last bar's step
    // would move each of them again: the room is made first and the copy
    // assigned into it (a vector's assignment keeps the room it has).
    Broker copy;
    if (process_last && n > 0) broker_reserve_bars(copy, source->equity.size() + 1);
    copy = *source;
    if (process_last && n > 0) {
        broker_process_bar(copy, n - 1, bars[n - 1]);
        broker_fill_on_close(copy, bars[n - 1]);
    }
    return copy;
}

bool has_open_entry(const Broker& b, std::string_view entry_id) {
    return std::any_of(b.entries.begin(), b.entries.end(), [&](const OpenEntry& e) { return e.entry_id == entry_id; });
}

void carry_trailing_state(const Broker& b, BrokerOrder& exit_order) {
    for (const auto& o : b.pending) {
        if (o.kind == OrderKind::Exit && o.id == exit_order.id) {
            exit_order.trail_best = o.trail_best;
            return;
        }
    }
}

}  // namespace orv::engine
