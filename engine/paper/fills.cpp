// One fill: the only place where positions, balance and fills change.
#include "engine/paper/fills.hpp"

#include <algorithm>
#include <cmath>

namespace orv::engine {

std::optional<PaperFill> fill_order(Account& a, const PaperOrder& o, double price, std::int64_t now) {
    if (!std::isfinite(price)) return std::nullopt;
    // Removes the rest of the group before anything else. The order passed in must not be an
    // element of this vector, since erasing would shift or destroy it while it is still read
    // below.
    if (o.oco) std::erase_if(a.orders, [&](const PaperOrder& w) { return w.oco == o.oco; });
    double q = o.qty;
    auto pos_it =
        std::find_if(a.positions.begin(), a.positions.end(), [&](const Position& p) { return p.symbol == o.symbol; });
    if (o.reduce_only) {
        // A reduce-only order must face the position: a buy against a long would add to it. The
        // cut below then keeps it from turning the position around.
        if (pos_it == a.positions.end() || pos_it->qty == 0.0 || (o.buy == (pos_it->qty > 0.0))) return std::nullopt;
        q = std::min(q, std::abs(pos_it->qty));
    }
    double p = price;
    const bool slips = o.kind.tag == KindTag::Market || o.kind.tag == KindTag::Stop || o.kind.tag == KindTag::Trailing;
    // Slippage moves the price against the trader, below zero too: a buy
    // pays more, a sell gets less.
    if (slips && a.slippage_pct > 0.0) {
        // With 0.5 % slippage a buy at 100 fills at 100.5. At -10 the factor flips: a buy fills at
        // -9.95 and a sell at -10.05.
        const bool magnitude_grows = o.buy == (p >= 0.0);
        p = p * (magnitude_grows ? 1.0 + a.slippage_pct / 100.0 : 1.0 - a.slippage_pct / 100.0);
    }
    const double f = fx_rate(a, o.currency).value_or(1.0);
    const double c = q * std::abs(p) * f * a.commission_pct / 100.0;
    // Opening or adding costs only the commission; the closing branch replaces this with the
    // realized result.
    double h = -c;
    const double sq = o.buy ? q : -q;
    if (pos_it == a.positions.end()) {
        a.positions.push_back({.symbol = o.symbol, .qty = sq, .avg = p, .opened = now, .currency = o.currency});
    } else if ((sq > 0.0) == (pos_it->qty > 0.0)) {
        const double held = std::abs(pos_it->qty);
        // Size-weighted average: 10 held at 100 plus 5 at 106 gives 1530 / 15 = 102. It must be
        // computed before the quantity changes.
        pos_it->avg = (q * p + pos_it->avg * held) / (held + q);
        pos_it->qty += sq;
    } else {
        const double sign = pos_it->qty > 0.0 ? 1.0 : -1.0;
        // Only the part that closes earns a result: selling 15 at 110 against 10 long from 100
        // realizes 10 * 10 = 100 before commission. The sign turns a price fall into a gain for a
        // short.
        h = f * std::min(q, std::abs(pos_it->qty)) * (p - pos_it->avg) * sign - c;
        const double next = pos_it->qty + sq;
        // A rounding remainder this small counts as flat, so no dust position stays behind.
        if (std::abs(next) < 1e-12) {
            a.positions.erase(pos_it);
        } else {
            const bool flipped = (next > 0.0) != (pos_it->qty > 0.0);
            pos_it->qty = next;
            // In the same example the 5 units left over are a new short, entered at 110 now. A
            // plain reduction keeps its average and opening time.
            if (flipped) {
                pos_it->avg = p;
                pos_it->opened = now;
            }
        }
    }
    a.balance += h;
    if (!find_position(a, o.symbol))
        std::erase_if(a.orders, [&](const PaperOrder& w) { return w.reduce_only && w.symbol == o.symbol; });
    if (o.take_profit || o.stop_loss) {
        // The group number comes from the same counter as order ids: with next_id at 7 the group
        // is 7 and the two children are 8 and 9.
        const std::uint64_t group = take_paper_id(a);
        auto child = [&](Kind kind) {
            a.orders.push_back({.id = take_paper_id(a),
                                .symbol = o.symbol,
                                .buy = !o.buy,
                                .qty = q,
                                .kind = kind,
                                .oco = group,
                                .reduce_only = true,
                                .placed = now,
                                .currency = o.currency});
        };
        if (o.take_profit) child(Kind::limit_at(*o.take_profit));
        if (o.stop_loss) child(Kind::stop_at(*o.stop_loss));
    }
    // Records the executed size and price, after the reduce-only cut and slippage, not the
    // requested ones.
    a.fills.push_back({.order = o.id,
                       .symbol = o.symbol,
                       .buy = o.buy,
                       .qty = q,
                       .price = p,
                       .time = now,
                       .realized = h,
                       .commission = c});
    return a.fills.back();
}

}  // namespace orv::engine
