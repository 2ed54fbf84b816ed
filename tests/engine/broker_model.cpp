// The broker's fill rules, one order at a time (see the header).
//
// Where the plain rule would give a plainly wrong result, the model states
// the sound one, and says so beside it:
// - a stop-limit whose stop is reached past its limit waits there as a limit
//   order, instead of filling at a price the bar never traded;
// - market and close orders wait through a bar without an open (or a close)
//   instead of filling at no price, and are not tried along its path;
// - any price that is a number fills, zero and below included (spreads and
//   futures trade there); sizes, margin and commission take its magnitude;
// - an exit's level that is not a number is no level (its tick distance
//   still places the leg);
// - a margin call needs a shortfall that rounding cannot explain (the slack
//   the entry's own margin test allows), so its quantity is always one that
//   can be traded (a whole number of steps, above the position's rounding).
#include "tests/engine/broker_model.hpp"

#include <cmath>
#include <set>

namespace orv::test::broker_model {

using engine::AllowedDirection;
using engine::CommissionType;
using engine::OcaType;
using engine::OrderKind;
using engine::QtyType;

namespace {

double dir_of(bool is_long) {
    if (is_long) return 1.0;
    return -1.0;
}

// Infinities count as numbers here; code that must also refuse those tests std::isfinite instead.
bool is_number(double x) { return !std::isnan(x); }

// When either argument is NaN the comparison is false and b comes back, so the order of the
// arguments matters: a NaN in a is dropped, a NaN in b is passed on. The same holds for smaller.
double larger(double a, double b) {
    if (a > b) return a;
    return b;
}
double smaller(double a, double b) {
    if (a < b) return a;
    return b;
}

// An exit rests even with no level set. An entry or plain order rests only if it has a limit or a
// stop; otherwise it is a market order, and like a close order it takes the next usable open.
bool is_resting(const BrokerOrder& o) {
    if (o.kind == OrderKind::Exit) return true;
    if (o.kind == OrderKind::Entry || o.kind == OrderKind::Order) return o.limit.has_value() || o.stop.has_value();
    return false;
}

}  // namespace

// Signed sum over the open entries: positive is long, negative short, zero flat.
double Model::net_position() const {
    double net = 0;
    for (const ModelEntry& e : entries) net = net + dir_of(e.is_long) * e.size;
    return net;
}

// The commission paid on entries still open is not in this figure: it reaches net_profit only
// through the trades that close them. With 10000 of capital and 2 long from 100, the equity at 110
// is 10020.
double Model::equity_at(double p) const {
    double open_profit = 0;
    for (const ModelEntry& e : entries) open_profit = open_profit + (p - e.price) * e.size * dir_of(e.is_long);
    return props.initial_capital + net_profit + open_profit;
}

// Margin is a percentage of each entry's value at p, by the entry's own side. 10 contracts at 50
// with a margin of 20 use 100. A negative percentage counts as zero.
double Model::margin_in_use_at(double p) const {
    double used = 0;
    for (const ModelEntry& e : entries) {
        double m = props.margin_short;
        if (e.is_long) m = props.margin_long;
        if (m < 0) m = 0;
        used = used + e.size * std::abs(p) * m / 100.0;
    }
    return used;
}

// A fixed size is returned as it stands, without rounding to the quantity step. The other types
// divide an amount of money by the price.
double Model::default_size(double p) const {
    if (props.default_qty_type == QtyType::Fixed) return props.default_qty_value;
    const double value = std::abs(p);
    double q = 0;
    // Written as a negation so that a NaN price also ends in size zero, as a price of zero does.
    if (!(value > 0)) {
        q = 0;
    } else if (props.default_qty_type == QtyType::Cash) {
        q = props.default_qty_value / value;
    } else {
        // The share of equity has to cover the commission as well as the position. With 1010 to
        // spend, a price of 100 and 1 percent commission, the size is 1010 / 101 = 10, not 10.1.
        const double c = props.default_qty_value * equity_at(p) / 100.0;
        if (props.commission_type == CommissionType::CashPerOrder) {
            double left = c - props.commission_value;
            if (left < 0) left = 0;
            q = left / value;
        } else if (props.commission_type == CommissionType::CashPerContract) {
            q = c / (value + props.commission_value);
        } else {
            q = c / (value * (1.0 + props.commission_value / 100.0));
        }
    }
    // Rounds down to whole steps. The small addition keeps a quotient such as 2.9999999999 from
    // losing a step to floating-point error.
    if (props.qty_step > 0) q = std::floor(q / props.qty_step + 1e-9) * props.qty_step;
    return q;
}

void Model::place(BrokerOrder o) {
    const bool sized_here = o.kind == OrderKind::Entry || o.kind == OrderKind::Order;
    // Fixes the default size now, at the latest bar's close. If that close is zero, negative or
    // NaN the quantity stays empty and fill_order sizes the order at its fill price. Exits and
    // closes keep an empty quantity because their percentage applies then.
    if (!o.qty && sized_here && bar_close > 0) o.qty = default_size(bar_close);
    bool armed = false;
    std::vector<ModelOrder> kept;
    for (const ModelOrder& p : pending) {
        // Id and kind together identify an order, so an entry and an exit may share an id without
        // replacing each other.
        if (p.order.id == o.id && p.order.kind == o.kind) {
            // The same order placed again at the same levels keeps its reached stop.
            if (p.armed && p.order.stop == o.stop && p.order.limit == o.limit) armed = true;
            continue;
        }
        kept.push_back(p);
    }
    // A replaced order moves to the end of the list, and so is tried after the orders that were
    // already waiting.
    kept.push_back(ModelOrder{o, armed});
    pending = kept;
}

// Close orders survive a cancel even when the id matches, and cancel_all spares them too.
void Model::cancel(std::string_view id) {
    std::vector<ModelOrder> kept;
    for (const ModelOrder& p : pending)
        if (p.order.id != id || p.order.kind == OrderKind::Close) kept.push_back(p);
    pending = kept;
}

void Model::cancel_all() {
    std::vector<ModelOrder> kept;
    for (const ModelOrder& p : pending)
        if (p.order.kind == OrderKind::Close) kept.push_back(p);
    pending = kept;
}

// Applies the filled order's group rule to the orders in list; x is the quantity it really traded.
// Zero or NaN does nothing, so an order that triggered but was refused leaves its group alone.
// Membership goes by name only, and the filled order's own type decides what happens.
void Model::one_cancels_all(const BrokerOrder& filled, double x, std::vector<ModelOrder>& list) {
    if (!(x > 0) || filled.oca_name.empty()) return;
    if (filled.oca_type == OcaType::Cancel) {
        std::vector<ModelOrder> kept;
        for (const ModelOrder& p : list)
            if (p.order.oca_name != filled.oca_name) kept.push_back(p);
        list = kept;
    } else if (filled.oca_type == OcaType::Reduce) {
        // Orders without a quantity of their own are not reduced. A member of 5 falls to 2 after a
        // fill of 3, and a further fill of 2 brings it to zero, where the loop below drops it.
        for (ModelOrder& p : list)
            if (p.order.oca_name == filled.oca_name && p.order.qty) p.order.qty = *p.order.qty - x;
        std::vector<ModelOrder> kept;
        for (const ModelOrder& p : list) {
            const bool used_up = p.order.oca_name == filled.oca_name && p.order.qty && *p.order.qty <= 1e-12;
            if (!used_up) kept.push_back(p);
        }
        list = kept;
    }
}

// Opens the whole quantity or nothing, and returns what was opened. p already includes slippage.
double Model::open_entry(const BrokerOrder& o, double q, double p) {
    if (!std::isfinite(q) || !(q > 0)) return 0;
    double m = props.margin_short;
    if (o.long_) m = props.margin_long;
    if (m < 0) m = 0;
    m = m / 100.0;
    if (m != 0) {
        // Free margin is taken at the fill price, after whatever fill_order closed first, so a
        // reversal can use the margin its close released.
        const double free = equity_at(p) - margin_in_use_at(p);
        double slack_base = std::abs(free);
        if (slack_base < 1) slack_base = 1;
        // With 1000 free and a 50 percent margin, up to 20 contracts at 100 pass. The slack scales
        // with the free amount but never falls below 1e-9, and the negated form refuses the entry
        // when a value is NaN.
        if (!(q * std::abs(p) * m <= free + 1e-9 * slack_base)) return 0;
    }
    double c = 0;
    if (props.commission_type == CommissionType::Percent) c = q * std::abs(p) * props.commission_value / 100.0;
    if (props.commission_type == CommissionType::CashPerContract) c = props.commission_value * q;
    if (props.commission_type == CommissionType::CashPerOrder) c = props.commission_value;
    // The commission joins the running total at once, but lowers net_profit only as the entry is
    // closed, by way of the share in exit_position.
    commission = commission + c;
    entries.push_back(ModelEntry{o.id, o.long_, q, q, p, bar_index, bar_time, c, o.comment, p, p});
    double signed_qty = -q;
    if (o.long_) signed_qty = q;
    fills.push_back(ModelFill{o.id, o.comment, bar_index, bar_time, p, signed_qty, false});
    return q;
}

// Closes up to q, oldest entry first, from the entries whose id is from, or from every entry when
// from is empty. Each entry touched gives its own trade, while the whole exit gives one fill.
// Closing 4 out of entries of 3 and 5 records trades of 3 and 1 and leaves 4 open. Returns the
// quantity closed.
double Model::exit_position(const std::string& from, double q, double p, const std::string& exit_id,
                            const std::string& comment) {
    double left = q;
    double total = 0;
    bool last_long = true;
    std::size_t i = 0;
    while (i < entries.size() && left > 1e-12) {
        ModelEntry& e = entries[i];
        if (!from.empty() && e.id != from) {
            i = i + 1;
            continue;
        }
        const double f = smaller(e.size, left);
        double v = 0;
        if (props.commission_type == CommissionType::Percent) v = std::abs(p) * f * props.commission_value / 100.0;
        if (props.commission_type == CommissionType::CashPerContract) v = props.commission_value * f;
        // This amount is charged for each entry touched, so an exit that spans three entries pays
        // it three times.
        if (props.commission_type == CommissionType::CashPerOrder) v = props.commission_value;
        commission = commission + v;
        const double dir = dir_of(e.is_long);
        double best = 0;
        double worst = 0;
        // highest and lowest are brought up to date only at the end of process_bar. For an exit
        // along the bar's path they therefore hold earlier bars' extremes, and the exit price
        // itself is added here.
        if (e.is_long) {
            best = larger(e.highest, p);
            worst = smaller(e.lowest, p);
        } else {
            best = smaller(e.lowest, p);
            worst = larger(e.highest, p);
        }
        // The entry's commission is spread over its exits by size. An entry of 10 that paid 4
        // gives 2 to an exit of 5 and keeps 2 for the remaining 5, so the rate per contract stays
        // the same.
        const double share = f / e.size * e.commission;
        ModelTrade t;
        t.entry_id = e.id;
        t.exit_id = exit_id;
        t.is_long = e.is_long;
        t.size = f;
        t.entry_price = e.price;
        t.entry_bar = e.bar;
        t.entry_time = e.time;
        t.exit_price = p;
        t.exit_bar = bar_index;
        t.exit_time = bar_time;
        t.profit = (p - e.price) * f * dir - share - v;
        t.profit_percent = 0;
        if (e.price != 0) t.profit_percent = (p / e.price - 1.0) * 100.0 * dir;
        t.commission = v + share;
        t.entry_commission = share;
        // Run-up is zero or more and drawdown zero or less; both are measured on the part closed
        // and leave commission out.
        t.max_runup = larger(0.0, (best - e.price) * f * dir);
        t.max_drawdown = smaller(0.0, (worst - e.price) * f * dir);
        t.entry_comment = e.comment;
        t.exit_comment = comment;
        net_profit = net_profit + t.profit;
        trades.push_back(t);
        last_long = e.is_long;
        // Remainders within rounding count as fully closed. After the erase the next entry moves
        // into place i, so i must not advance, and e must not be used any more.
        if (f >= e.size - 1e-12) {
            entries.erase(entries.begin() + std::ptrdiff_t(i));
        } else {
            e.size = e.size - f;
            e.commission = e.commission - share;
            i = i + 1;
        }
        left = left - f;
        total = total + f;
    }
    if (total > 0) {
        double signed_qty = total;
        // Closing longs is a sale, so its quantity is negative.
        if (last_long) signed_qty = -total;
        fills.push_back(ModelFill{exit_id, comment, bar_index, bar_time, p, signed_qty, true});
    }
    return total;
}

// Fills an order that has triggered at raw, the price before slippage, and returns the quantity
// closed plus the quantity opened, which one_cancels_all then uses. Exits are handled by try_exit
// and do nothing here.
double Model::fill_order(const BrokerOrder& o, double raw) {
    // Slippage is counted in ticks and works against the order: 2 ticks of 0.25 make a buy 0.5
    // dearer and a sale 0.5 cheaper.
    const double s = double(props.slippage) * props.mintick;
    const double net = net_position();
    if (o.kind == OrderKind::Exit) return 0;

    // A plain order nets against the position and looks at neither the allowed direction nor the
    // pyramiding limit. Selling 5 against a long 3 closes 3 and opens a short of 2.
    if (o.kind == OrderKind::Order) {
        double price = raw - s;
        if (o.long_) price = raw + s;
        double q = 0;
        if (o.qty) q = *o.qty;
        else q = default_size(price);
        double closed = 0;
        const bool against = (!o.long_ && net > 0) || (o.long_ && net < 0);
        if (against) {
            const double c = smaller(q, std::abs(net));
            closed = exit_position("", c, price, o.id, o.comment);
            q = q - c;
        }
        double opened = 0;
        if (q > 1e-12) opened = open_entry(o, q, price);
        return closed + opened;
    }

    // An entry reverses instead of netting: a short entry of 5 against a long 3 closes the 3, then
    // opens the full 5, and returns 8.
    if (o.kind == OrderKind::Entry) {
        const AllowedDirection allow = props.allow_entry_in;
        bool allowed = allow == AllowedDirection::All;
        if (allow == AllowedDirection::Long && o.long_) allowed = true;
        if (allow == AllowedDirection::Short && !o.long_) allowed = true;
        double price = raw - s;
        if (o.long_) price = raw + s;
        auto close_every_entry = [&] {
            double size = 0;
            for (const ModelEntry& e : entries) size = size + e.size;
            return exit_position("", size, price, o.id, o.comment);
        };
        double closed = 0;
        if (entries.empty()) {
            if (!allowed) return 0;
        } else if (!o.long_ && net > 0) {
            // Where only longs are allowed, a short entry still closes the long position but opens
            // nothing. The mirrored case, a long entry where only shorts are allowed, is handled
            // in the last branch.
            closed = close_every_entry();
            if (allow == AllowedDirection::Long) return closed;
        } else if (allowed) {
            if (o.long_ && net < 0) {
                closed = close_every_entry();
            } else {
                // The limit counts open entries on the same side, and a setting of zero still
                // allows one. At a limit of 2, a third entry is refused.
                std::size_t most = props.pyramiding;
                if (most < 1) most = 1;
                if (net != 0 && entries.size() >= most) return 0;
            }
        } else {
            if (o.long_ && net < 0) return close_every_entry();
            return 0;
        }
        // Default sizing comes after any close above, so the equity it reads already holds that
        // close's result.
        double q = 0;
        if (o.qty) q = *o.qty;
        else q = default_size(price);
        return closed + open_entry(o, q, price);
    }

    // A close order.
    double target = 0;
    // An empty id aims at every entry. If nothing matches, the target is zero and exit_position
    // closes nothing.
    for (const ModelEntry& e : entries)
        if (o.id.empty() || e.id == o.id) target = target + e.size;
    double q = 0;
    if (o.qty) q = smaller(*o.qty, target);
    else q = target * o.qty_percent / 100.0;
    double price = raw + s;
    if (net > 0) price = raw - s;
    std::string named = o.id;
    if (named.empty()) named = "all";
    return exit_position(o.id, q, price, "Close entry(s) order " + named, o.comment);
}

// Closes part of the position when equity at x no longer covers the margin in use. It fills at x
// itself, without slippage, and a price that is not finite is skipped.
void Model::margin_call(double x) {
    if (!std::isfinite(x)) return;
    const double net = net_position();
    if (net == 0) return;
    double m = props.margin_short;
    if (net > 0) m = props.margin_long;
    if (m < 0) m = 0;
    m = m / 100.0;
    if (m == 0) return;
    const double eq = equity_at(x);
    const double used = margin_in_use_at(x);
    const double shortfall = eq - used;
    double slack_base = std::abs(eq);
    // The tolerance follows the largest of equity, margin in use and starting capital, since
    // rounding error grows with the sums involved.
    if (used > slack_base) slack_base = used;
    if (std::abs(props.initial_capital) > slack_base) slack_base = std::abs(props.initial_capital);
    if (slack_base < 1) slack_base = 1;
    if (shortfall >= -1e-9 * slack_base) return;
    // The quantity that would make up the shortfall, cut down to whole steps, is closed four times
    // over but never beyond the position. With equity 450, margin in use 500, a price of 100 and
    // 50 percent margin, the shortfall of 50 equals 1 contract, so 4 are closed. At a price of
    // zero the quotient is infinite and the whole position goes.
    double q = std::abs(shortfall / m / x);
    if (props.qty_step > 0) q = std::trunc(q / props.qty_step) * props.qty_step;
    q = smaller(4 * q, std::abs(net));
    if (!(q > 0)) return;
    const double closed = exit_position("", q, x, "Margin call", "Margin call");
    if (closed > 0) margin_calls.push_back(closed);
}

// Tests an entry or plain order against one straight segment that starts at s and spans lo to hi.
// On a trigger it returns true with the price before slippage in raw. The order must have a limit
// or a stop, which is_resting ensures for the caller.
bool Model::try_price_order(ModelOrder& p, double s, double hi, double lo, double& raw) {
    const BrokerOrder& o = p.order;
    if (o.stop && !p.armed) {
        const double stop = *o.stop;
        bool reached = false;
        double t = 0;
        if (o.long_) {
            // A stop already passed at the start triggers at the start price, not at its level. A
            // buy stop at 105 gives 107 if the segment starts at 107, and 105 if it climbs there
            // from 100.
            if (s >= stop) {
                reached = true;
                t = s;
            } else if (hi >= stop) {
                reached = true;
                t = stop;
            }
        } else {
            if (s <= stop) {
                reached = true;
                t = s;
            } else if (lo <= stop) {
                reached = true;
                t = stop;
            }
        }
        if (!reached) return false;
        if (!o.limit || !is_number(*o.limit)) {
            raw = t;
            return true;
        }
        const double limit = *o.limit;
        // Remembered in the list across segments and bars: from here on the stop is ignored and
        // only the limit counts.
        p.armed = true;
        // A buy with stop 105 and limit 106 that is reached at 105 fills there. Reached at 107, it
        // must wait for 106.
        if (o.long_ && t <= limit) {
            raw = t;
            return true;
        }
        if (!o.long_ && t >= limit) {
            raw = t;
            return true;
        }
        // Reached past its limit: only a segment that began there and moves
        // on towards the limit brings it back within this segment.
        if (t == s && o.long_ && lo <= limit) {
            raw = limit;
            return true;
        }
        if (t == s && !o.long_ && hi >= limit) {
            raw = limit;
            return true;
        }
        return false;
    }
    // The limit is present here: either the order has no stop, or it is armed, and only orders
    // with a limit become armed. A start already at or better than the limit fills at the start
    // price, otherwise the limit itself is the price.
    const double limit = *o.limit;
    if (o.long_) {
        if (s <= limit) {
            raw = s;
            return true;
        }
        if (lo <= limit) {
            raw = limit;
            return true;
        }
        return false;
    }
    if (s >= limit) {
        raw = s;
        return true;
    }
    if (hi >= limit) {
        raw = limit;
        return true;
    }
    return false;
}

// Tries an exit's profit target, stop and trailing stop on one segment. It returns true only if
// something was closed, with the quantity in closed; otherwise the exit stays, and may have
// started or moved its trailing peak.
bool Model::try_exit(ModelOrder& p, double s, double hi, double lo, double& closed) {
    BrokerOrder& o = p.order;
    bool any = false;
    double dir = 0;
    double total = 0;
    double value = 0;
    double basis = 0;
    for (const ModelEntry& e : entries) {
        if (!o.from_entry.empty() && e.id != o.from_entry) continue;
        if (!any) dir = dir_of(e.is_long);
        any = true;
        total = total + e.size;
        value = value + e.size * e.price;
        // A percentage refers to the size first opened, not to what is left. For an entry of 10
        // with 4 already closed, 50 percent means 5; 80 percent means 8 and is capped at the 6
        // still open.
        if (e.initial_size > 0) basis = basis + e.initial_size;
        else basis = basis + e.size;
    }
    if (!any) return false;
    const double avg = value / total;
    double qty = 0;
    if (o.qty) qty = *o.qty;
    else qty = basis * o.qty_percent / 100.0;
    qty = smaller(qty, total);
    const bool is_long = dir > 0;
    const double tick = props.mintick;

    // A level that is not a number is no level.
    const bool has_limit = o.limit && is_number(*o.limit);
    const bool has_stop = o.stop && is_number(*o.stop);
    bool has_tp = false;
    double tp = 0;
    if (has_limit) {
        has_tp = true;
        tp = *o.limit;
        // Under these rules a price level and a tick distance compete, and the one nearer the
        // entry wins. For a long from 100 with limit 103 and 20 ticks of 0.25, the target is 103
        // rather than 105. Otherwise the tick distance counts only when there is no price level.
        if (props.v6_rules && o.profit) {
            const double by_ticks = avg + dir * *o.profit * tick;
            if (is_long) tp = smaller(tp, by_ticks);
            else tp = larger(tp, by_ticks);
        }
    } else if (o.profit) {
        has_tp = true;
        tp = avg + dir * *o.profit * tick;
    }
    bool has_sl = false;
    double sl = 0;
    if (has_stop) {
        has_sl = true;
        sl = *o.stop;
        if (props.v6_rules && o.loss) {
            // Of the two stops the tighter one wins: the higher for a long, the lower for a short.
            const double by_ticks = avg - dir * *o.loss * tick;
            if (is_long) sl = larger(sl, by_ticks);
            else sl = smaller(sl, by_ticks);
        }
    } else if (o.loss) {
        has_sl = true;
        sl = avg - dir * *o.loss * tick;
    }
    bool has_ts = false;
    double ts = 0;
    // The trailing stop exists only once a best price has been recorded. With a best of 110 and an
    // offset of 8 ticks of 0.25, a long's stop stands at 108.
    if (o.trail_best) {
        has_ts = true;
        double offset = 0;
        if (o.trail_offset) offset = *o.trail_offset;
        ts = *o.trail_best - dir * offset * tick;
    }

    // Hits: a level already passed at the segment's start fills there.
    struct Hit {
        bool hit = false;
        double price = 0;
    };
    auto favourable = [&](double level) {
        Hit h;
        if (is_long) {
            if (s >= level) h = {true, s};
            else if (hi >= level) h = {true, level};
        } else {
            if (s <= level) h = {true, s};
            else if (lo <= level) h = {true, level};
        }
        return h;
    };
    auto adverse = [&](double level) {
        Hit h;
        if (is_long) {
            if (s <= level) h = {true, s};
            else if (lo <= level) h = {true, level};
        } else {
            if (s >= level) h = {true, s};
            else if (hi >= level) h = {true, level};
        }
        return h;
    };
    Hit hits[3];
    if (has_tp) hits[0] = favourable(tp);
    if (has_sl) hits[1] = adverse(sl);
    if (has_ts) hits[2] = adverse(ts);
    int chosen = -1;
    // The level closest to the start is met first along the segment. The strict comparison settles
    // ties in the order target, stop, trailing stop.
    for (int k = 0; k < 3; ++k) {
        if (!hits[k].hit) continue;
        if (chosen < 0 || std::abs(hits[k].price - s) < std::abs(hits[chosen].price - s)) chosen = k;
    }
    if (chosen >= 0) {
        double price = hits[chosen].price;
        std::string comment = o.comment;
        if (chosen == 0 && !o.comment_profit.empty()) comment = o.comment_profit;
        if (chosen == 1 && !o.comment_loss.empty()) comment = o.comment_loss;
        if (chosen == 2 && !o.comment_trailing.empty()) comment = o.comment_trailing;
        // The profit target fills without slippage; both kinds of stop pay it.
        if (chosen != 0) price = price - dir * double(props.slippage) * tick;
        closed = exit_position(o.from_entry, qty, price, o.id, comment);
        return closed > 0;
    }
    // The peak moves only after the hits were tested, so a high made in this segment can tighten
    // the stop for later segments but not for this one. A given trail price takes precedence over
    // trail points.
    if (o.trail_offset && (o.trail_price || o.trail_points)) {
        double activation = 0;
        if (o.trail_price) activation = *o.trail_price;
        else activation = avg + dir * *o.trail_points * tick;
        if (!o.trail_best) {
            if (is_long && hi >= activation) o.trail_best = hi;
            if (!is_long && lo <= activation) o.trail_best = lo;
        } else {
            if (is_long) o.trail_best = larger(*o.trail_best, hi);
            else o.trail_best = smaller(*o.trail_best, lo);
        }
    }
    return false;
}

// Tries the resting orders on one leg of the bar's path, and takes those that are done out of the
// list. If the end is NaN, only the start price is tested.
void Model::walk_segment(std::vector<ModelOrder>& resting, double s, double e) {
    // A segment that starts at no price reaches nothing.
    if (!is_number(s)) return;
    double hi = s;
    double lo = s;
    if (is_number(e)) {
        hi = larger(s, e);
        lo = smaller(s, e);
    }
    // Each order still resting is tried once, in list order, whatever the
    // fills before it removed; the orders are told apart by their place when
    // the segment began.
    for (std::size_t k = 0; k < resting.size(); ++k) resting[k].serial = k;
    std::set<std::size_t> tried;
    while (true) {
        // The search restarts from the front each time because a fill may erase any of the group's
        // orders and shift the indexes, while the serials stay with their orders.
        std::size_t at = resting.size();
        for (std::size_t k = 0; k < resting.size(); ++k) {
            if (!tried.count(resting[k].serial)) {
                at = k;
                break;
            }
        }
        if (at == resting.size()) return;
        tried.insert(resting[at].serial);
        if (!is_resting(resting[at].order)) continue;  // a market order waiting for an open
        bool leaves = false;
        double done_qty = 0;
        double raw = 0;
        if (resting[at].order.kind == OrderKind::Exit) {
            leaves = try_exit(resting[at], s, hi, lo, done_qty);
        } else if (try_price_order(resting[at], s, hi, lo, raw)) {
            // A triggered order leaves the list whether or not it filled.
            leaves = true;
            // Copied first, because the erase below destroys the list's own record, and the fill
            // and the group rule still need it.
            const BrokerOrder order = resting[at].order;
            resting.erase(resting.begin() + std::ptrdiff_t(at));
            done_qty = fill_order(order, raw);
            one_cancels_all(order, done_qty, resting);
            continue;
        }
        if (leaves) {
            const BrokerOrder order = resting[at].order;
            resting.erase(resting.begin() + std::ptrdiff_t(at));
            one_cancels_all(order, done_qty, resting);
        }
    }
}

// Runs the orders left from earlier through a new bar: market and close orders at the open, then
// the resting ones along the path. The bar fields set first are read by every fill and by place.
void Model::process_bar(std::uint64_t index, const Bar& bar) {
    bar_index = index;
    bar_time = bar.time;
    bar_close = bar.close;

    std::vector<ModelOrder> resting;
    std::vector<ModelOrder> immediate;
    for (const ModelOrder& p : pending) {
        if (is_resting(p.order) || !std::isfinite(bar.open)) resting.push_back(p);
        else immediate.push_back(p);
    }
    for (const ModelOrder& p : immediate) {
        const double filled = fill_order(p.order, bar.open);
        // The group rule reaches only the resting orders here, so market orders of one group that
        // fill at the same open do not cancel each other.
        one_cancels_all(p.order, filled, resting);
    }
    margin_call(bar.open);

    double first = bar.high;
    double second = bar.low;
    // The price is taken to visit the extreme nearer the open first. With open 100, high 108 and
    // low 97 the path is 100, 97, 108, then the close. On a tie the high comes first.
    if (std::abs(bar.high - bar.open) > std::abs(bar.open - bar.low)) {
        first = bar.low;
        second = bar.high;
    }
    const double path[4] = {bar.open, first, second, bar.close};
    for (int k = 0; k < 3; ++k) {
        walk_segment(resting, path[k], path[k + 1]);
        // Margin is checked at the end of each leg, after that leg's orders, so a stop met on the
        // way can shrink the position before a margin call does.
        margin_call(path[k + 1]);
    }
    pending = resting;

    // Done after the whole path, so an entry opened during this bar also takes in the bar's full
    // range.
    for (ModelEntry& e : entries) {
        if (is_number(bar.high)) e.highest = larger(e.highest, bar.high);
        if (is_number(bar.low)) e.lowest = smaller(e.lowest, bar.low);
    }
}

// Fills what may trade at the close, then records one equity and position sample for the bar,
// whether or not anything filled.
void Model::fill_on_close(const Bar& bar) {
    std::vector<ModelOrder> due;
    if (std::isfinite(bar.close)) {
        std::vector<ModelOrder> kept;
        for (const ModelOrder& p : pending) {
            const BrokerOrder& o = p.order;
            // Due are close orders and market orders, provided either the strategy setting or the
            // order itself asks for a fill at the close. Levels are ignored on a close order but
            // hold back the other kinds.
            bool is_due = o.kind != OrderKind::Exit;
            if (o.kind != OrderKind::Close && (o.limit || o.stop)) is_due = false;
            if (!props.process_orders_on_close && !o.immediately) is_due = false;
            if (is_due) due.push_back(p);
            else kept.push_back(p);
        }
        // The due orders are taken out before any fill, so the group rule below acts on the orders
        // that stay pending and not on others due at this close.
        pending = kept;
    }
    for (const ModelOrder& p : due) {
        const double filled = fill_order(p.order, bar.close);
        one_cancels_all(p.order, filled, pending);
    }
    // Measured with the position left after the fills. For a short position the bar's high gives
    // the lowest equity, which is why the three values are compared instead of using high and low
    // directly.
    const double ec = equity_at(bar.close);
    const double eh = equity_at(bar.high);
    const double el = equity_at(bar.low);
    equity.push_back(ec);
    // The largest and the smallest of the three that are numbers.
    double most = ec;
    double least = ec;
    for (double v : {eh, el}) {
        if (!is_number(v)) continue;
        if (!is_number(most) || v > most) most = v;
        if (!is_number(least) || v < least) least = v;
    }
    equity_high.push_back(most);
    equity_low.push_back(least);
    position.push_back(net_position());
}

}  // namespace orv::test::broker_model
