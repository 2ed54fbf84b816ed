// Paper trading's rules, one order at a time (see the header).
//
// Where the plain rule would give a plainly wrong result, the model states
// the sound one, and says so beside it:
// - every finite price is a price, zero and below included (spreads and
//   some futures trade there): it marks, triggers, fills and is margin
//   tested; margin, buying power and commission take its magnitude, and
//   slippage moves it against the trader; a price that is not a number is
//   none ("No price yet for this symbol.");
// - a take-profit or stop-loss that is not a number is refused in words;
// - a buying-power sum that cannot be compared (NaN) refuses;
// - a frame marks every new price before it tests anything, and each
//   account's margin test runs once after the frame's triggering, so a
//   margin call values and closes at this frame's prices.
#include "tests/engine/paper_model.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::test::paper_model {

using engine::KindTag;

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Dollar stablecoins count as USD, so an account in USD and an order in USDT convert at 1 with no
// quoted rate. Any other code is only upper-cased, which makes the comparison ignore case.
std::string normalized(std::string_view code) {
    const std::string u = upper(code);
    if (u == "USDT" || u == "USDC" || u == "BUSD" || u == "TUSD" || u == "FDUSD" || u == "DAI") return "USD";
    return u;
}

bool same_currency(std::string_view a, std::string_view b) { return normalized(a) == normalized(b); }

// The factor that turns an amount in the given currency into the account's currency. An empty code
// on either side means no conversion. Nothing comes back when the rate is missing, not positive or
// not finite, and callers differ on that: place and buying_power refuse, equity leaves the
// position out, margin_used and fill go on with 1.
std::optional<double> rate(const ModelAccount& a, const std::string& currency) {
    if (currency.empty() || a.currency.empty() || same_currency(currency, a.currency)) return 1.0;
    const auto it = a.rates.find(upper(currency));
    if (it == a.rates.end()) return std::nullopt;
    if (!(it->second > 0) || !std::isfinite(it->second)) return std::nullopt;
    return it->second;
}

double leverage_of(const ModelAccount& a) {
    if (a.leverage > 1) return a.leverage;
    return 1;  // below 1, and NaN, act as 1
}

// The pointer leads into a.positions, so adding to or replacing that vector ends its validity.
// After such a change the position has to be looked up again, as fill does before it drops
// orphans.
Position* position_in(ModelAccount& a, const std::string& symbol) {
    for (Position& p : a.positions)
        if (p.symbol == symbol) return &p;
    return nullptr;
}

const Position* position_in(const ModelAccount& a, const std::string& symbol) {
    for (const Position& p : a.positions)
        if (p.symbol == symbol) return &p;
    return nullptr;
}

// Orders and one-cancels-other groups draw from this one counter. Zero is never handed out,
// because an oco of zero means the order belongs to no group.
std::uint64_t next_id(ModelAccount& a) {
    std::uint64_t id = a.next_id;
    if (id == 0) id = 1;
    a.next_id = id + 1;
    return id;
}

bool above_zero(double x) { return std::isfinite(x) && x > 0; }

std::string_view label(KindTag tag) {
    switch (tag) {
        case KindTag::Market: return "Market";
        case KindTag::Limit: return "Limit";
        case KindTag::Stop: return "Stop";
        case KindTag::StopLimit: return "Stop limit";
        case KindTag::Trailing: return "Trailing stop";
    }
    return "";
}

// Whether the order triggers at p; arms a stop limit and moves a trailing
// stop's best price whether it triggers or not.
bool triggers(PaperOrder& o, double p) {
    Kind& k = o.kind;
    if (k.tag == KindTag::Market) return true;
    if (k.tag == KindTag::Limit) {
        if (o.buy) return p <= k.limit;
        return p >= k.limit;
    }
    if (k.tag == KindTag::Stop) {
        if (o.buy) return p >= k.stop;
        return p <= k.stop;
    }
    if (k.tag == KindTag::StopLimit) {
        // Arming and the limit test happen on the same price. A buy with stop 100 and limit 101
        // arms and triggers at once at 100.5; at 103 it only arms, then waits for 101 or lower.
        // Once armed it stays armed.
        if (!k.armed) {
            if (o.buy && p >= k.stop) k.armed = true;
            if (!o.buy && p <= k.stop) k.armed = true;
        }
        if (!k.armed) return false;
        if (o.buy) return p <= k.limit;
        return p >= k.limit;
    }
    // A trailing stop.
    if (std::isnan(k.best)) k.best = p;
    // A buy trails the lowest price seen and triggers on a rise of the full offset. With offset 5
    // and prices 100, 96, 101, best falls to 96 and the order triggers at 101. The sell below
    // mirrors this from the highest price.
    if (o.buy) {
        if (p < k.best) k.best = p;
        return p >= k.best + k.offset;
    }
    if (p > k.best) k.best = p;
    return p <= k.best - k.offset;
}

}  // namespace

// Margin in the account's currency at current marks, with the average entry price standing in
// where a symbol has no mark. Two units marked at 50 with rate 1 and leverage 10 use 2 * 50 / 10 =
// 10. Short positions add to the sum just as long ones do.
double margin_used(const ModelAccount& a) {
    double sum = 0;
    for (const Position& p : a.positions) {
        double mark = p.avg;
        if (a.marks.count(p.symbol)) mark = a.marks.at(p.symbol);
        const double f = rate(a, p.currency).value_or(1.0);
        sum = sum + std::abs(p.qty) * std::abs(mark) * f / leverage_of(a);
    }
    return sum;
}

// Balance plus unrealised profit. The signed quantity makes shorts come out right: -2 units
// entered at 50 and marked at 45 give (45 - 50) * -2 = +10. A position without a mark or a rate
// adds nothing.
double equity(const ModelAccount& a) {
    double e = a.balance;
    for (const Position& p : a.positions) {
        const auto f = rate(a, p.currency);
        if (!f || !a.marks.count(p.symbol)) continue;
        e = e + *f * (a.marks.at(p.symbol) - p.avg) * p.qty;
    }
    return e;
}

// Carries out an order in full and updates balance, positions, orders and fills together. It does
// not test buying power, and it does not take the order itself off a.orders, so callers do both
// first. Nothing is returned, and no fill recorded, for a price that is not finite or a
// reduce-only order with nothing to reduce.
std::optional<PaperFill> fill(ModelAccount& a, PaperOrder o, double price, std::int64_t now) {
    if (!std::isfinite(price)) return std::nullopt;
    // 1. One-cancels-other.
    if (o.oco) {
        // The rest of the group goes before the reduce-only checks, so it is gone even when this
        // order then fills nothing.
        std::vector<PaperOrder> kept;
        for (const PaperOrder& w : a.orders)
            if (w.oco != o.oco) kept.push_back(w);
        a.orders = kept;
    }
    // 2. Quantity.
    double q = o.qty;
    Position* pos = position_in(a, o.symbol);
    if (o.reduce_only) {
        if (!pos || pos->qty == 0) return std::nullopt;
        if (o.buy && pos->qty > 0) return std::nullopt;
        if (!o.buy && pos->qty < 0) return std::nullopt;
        // A reduce-only order can flatten a position but never reverse it: selling 5 against a
        // long of 3 fills 3.
        q = std::min(q, std::abs(pos->qty));
    }
    // 3. Slippage, against the trader.
    double p = price;
    const bool slips = o.kind.tag == KindTag::Market || o.kind.tag == KindTag::Stop || o.kind.tag == KindTag::Trailing;
    // Limit and stop limit orders fill at the given price without slippage. At 1 percent a buy at
    // 100 pays 101, and a buy at -10 pays -9.9, which is also the worse price for the buyer.
    if (slips && a.slippage_pct > 0) {
        const double up = 1 + a.slippage_pct / 100.0;
        const double down = 1 - a.slippage_pct / 100.0;
        // Below zero the magnitude moves the other way for the same side.
        if (o.buy && p >= 0) p = p * up;
        else if (o.buy) p = p * down;
        else if (p >= 0) p = p * down;
        else p = p * up;
    }
    // 4. and 5. Conversion and commission.
    const double f = rate(a, o.currency).value_or(1.0);
    // Commission is taken on the price after slippage and on the whole filled quantity, in the
    // account's currency: 2 units at 100 with 0.1 percent and rate 1 cost 0.2.
    const double c = q * std::abs(p) * f * a.commission_pct / 100.0;
    // h is what the fill does to the balance. A fill that opens or adds to a position realises
    // only its commission.
    double h = -c;
    // 6. The position.
    double sq = -q;
    if (o.buy) sq = q;
    if (!pos) {
        a.positions.push_back(Position{o.symbol, sq, p, now, o.currency});
    } else if ((sq > 0) == (pos->qty > 0)) {
        // The average is weighted by size and has to be computed before the quantity changes.
        // Holding 2 at 100 and buying 1 at 130 gives (130 + 200) / 3 = 110.
        pos->avg = (q * p + pos->avg * std::abs(pos->qty)) / (std::abs(pos->qty) + q);
        pos->qty = pos->qty + sq;
    } else {
        double sign = -1;
        if (pos->qty > 0) sign = 1;
        // Only the part that closes existing size realises profit. Selling 5 at 110 against a long
        // of 3 entered at 100 realises 3 * 10 = 30 less commission, and the other 2 open a short
        // at 110.
        h = f * std::min(q, std::abs(pos->qty)) * (p - pos->avg) * sign - c;
        const double next = pos->qty + sq;
        // A remainder this small is rounding residue and counts as flat; otherwise a closed
        // position would linger with a meaningless size.
        if (std::abs(next) < 1e-12) {
            std::vector<Position> kept;
            bool removed = false;
            for (const Position& x : a.positions) {
                if (!removed && x.symbol == o.symbol) {
                    removed = true;
                    continue;
                }
                kept.push_back(x);
            }
            a.positions = kept;
        } else {
            // A partial close keeps the entry price and opening time. Crossing zero starts a new
            // position, which takes both from this fill.
            const bool went_through_zero = (next > 0) != (pos->qty > 0);
            pos->qty = next;
            if (went_through_zero) {
                pos->avg = p;
                pos->opened = now;
            }
        }
    }
    // 7. The balance.
    a.balance = a.balance + h;
    // 8. Orphans.
    if (!position_in(a, o.symbol)) {
        // With the position gone, its reduce-only orders have nothing left to reduce. Other
        // working orders on the symbol stay.
        std::vector<PaperOrder> kept;
        for (const PaperOrder& w : a.orders)
            if (!(w.reduce_only && w.symbol == o.symbol)) kept.push_back(w);
        a.orders = kept;
    }
    // 9. Children.
    if (o.take_profit || o.stop_loss) {
        // The group number is drawn before the children's ids: if the counter stands at 7, the
        // group is 7, the take-profit 8 and the stop-loss 9. Sharing the group is what makes
        // either child remove the other when it fills.
        const std::uint64_t group = next_id(a);
        if (o.take_profit) {
            PaperOrder child{};
            child.id = next_id(a);
            child.symbol = o.symbol;
            child.buy = !o.buy;
            // The children cover the quantity that filled, not the quantity ordered.
            child.qty = q;
            child.kind = Kind::limit_at(*o.take_profit);
            child.oco = group;
            child.reduce_only = true;
            child.placed = now;
            child.currency = o.currency;
            a.orders.push_back(child);
        }
        if (o.stop_loss) {
            PaperOrder child{};
            child.id = next_id(a);
            child.symbol = o.symbol;
            child.buy = !o.buy;
            child.qty = q;
            child.kind = Kind::stop_at(*o.stop_loss);
            child.oco = group;
            child.reduce_only = true;
            child.placed = now;
            child.currency = o.currency;
            a.orders.push_back(child);
        }
    }
    // 10. The record.
    const PaperFill record{o.id, o.symbol, o.buy, q, p, now, h, c};
    a.fills.push_back(record);
    return record;
}

// Returns an empty string when the order may go ahead, otherwise the words of the refusal. The
// account is not changed.
std::string buying_power(const ModelAccount& a, const PaperOrder& o, double price) {
    if (o.reduce_only) return {};
    double held = 0;
    if (const Position* pos = position_in(a, o.symbol)) held = pos->qty;
    double q = -o.qty;
    if (o.buy) q = o.qty;
    const double n = std::abs(held + q);
    // An order that leaves the position no larger than before passes untested, even if it changes
    // side. Against a long of 3, selling 5 leaves 2 and passes, while selling 7 leaves 4 and is
    // tested.
    if (1e-12 + std::abs(held) >= n) return {};
    const auto f = rate(a, o.currency);
    if (!f) return fmt::format("No {}/{} exchange rate yet.", o.currency, a.currency);
    const double l = leverage_of(a);
    double m = price;
    if (a.marks.count(o.symbol)) m = a.marks.at(o.symbol);
    const double c = a.commission_pct + a.slippage_pct;
    // The symbol's present margin is swapped for the margin of the resulting size, then costs on
    // the ordered quantity are added. Holding 2 marked at 50 and buying 2 more at 50 with leverage
    // 10 and no costs gives 10 - 10 + 20, so equity of 20 is needed.
    const double required = margin_used(a) - *f * std::abs(held) * std::abs(m) / l + *f * n * std::abs(price) / l +
                            c * *f * (o.qty * std::abs(price)) / 100.0;
    if (equity(a) + 1e-9 < required) return "Not enough buying power for this order.";
    // A comparison with NaN is false, so the test above would let such an order through without
    // this line.
    if (std::isnan(equity(a)) || std::isnan(required)) return "Not enough buying power for this order.";
    return {};
}

// Checks a request, then fills a market order at once or queues any other kind. The refusals up to
// the exchange rate leave the account untouched; after that the mark has been stored and stays
// even if the order is refused.
Placed place(ModelAccount& a, const OrderRequest& r, std::optional<double> price, std::int64_t now) {
    Placed out;
    // 1. The quantity.
    if (!(r.qty > 0) || !std::isfinite(r.qty)) {
        out.refusal = "Enter a quantity above zero.";
        return out;
    }
    if ((r.take_profit && !std::isfinite(*r.take_profit)) || (r.stop_loss && !std::isfinite(*r.stop_loss))) {
        out.refusal = "Enter a take-profit and stop-loss that are prices.";
        return out;
    }
    // 2. The reference price of the side checks.
    std::optional<double> ref;
    const Kind& k = r.kind;
    if (k.tag == KindTag::Market) {
        ref = price;
    } else if (k.tag == KindTag::Limit) {
        if (!above_zero(k.limit)) {
            out.refusal = "Enter a price.";
            return out;
        }
        ref = k.limit;
    } else if (k.tag == KindTag::Stop) {
        if (!above_zero(k.stop)) {
            out.refusal = "Enter a price.";
            return out;
        }
        ref = k.stop;
    } else if (k.tag == KindTag::StopLimit) {
        if (!above_zero(k.stop) || !above_zero(k.limit)) {
            out.refusal = "Enter both the stop and the limit price.";
            return out;
        }
        // The side checks need the price the entry is waiting for: the stop until the order is
        // armed, the limit afterwards.
        ref = k.armed ? k.limit : k.stop;
    } else {
        if (!above_zero(k.offset)) {
            out.refusal = "Enter how far the stop trails the price.";
            return out;
        }
        if (price) {
            // This is where the order would trigger if the price turned now: a buy at 100 trailing
            // by 5 is checked against 105.
            if (r.buy) ref = *price + k.offset;
            else ref = *price - k.offset;
        }
    }
    // 3. The side checks.
    if (ref) {
        // The sign lets one comparison serve both sides. With an entry at 100, a take-profit at 95
        // gives -5 for a buy, which is refused, and +5 for a sell, which passes. A price equal to
        // the entry is refused too.
        double d = -1;
        if (r.buy) d = 1;
        if (r.take_profit && (*r.take_profit - *ref) * d <= 0) {
            out.refusal = fmt::format("The take-profit has to be {} the entry price.", r.buy ? "above" : "below");
            return out;
        }
        if (r.stop_loss && (*r.stop_loss - *ref) * d >= 0) {
            out.refusal = fmt::format("The stop-loss has to be {} the entry price.", r.buy ? "below" : "above");
            return out;
        }
    }
    // 4. The exchange rate.
    if (!rate(a, r.currency)) {
        out.refusal = fmt::format("No {}/{} exchange rate yet; try again in a moment.", r.currency, a.currency);
        return out;
    }
    // 5. The mark, at any price that is a number.
    const bool priced = price && std::isfinite(*price);
    if (priced) a.marks[r.symbol] = *price;
    // 6. The id.
    const std::uint64_t id = next_id(a);
    // 7. A price to start from.
    if ((k.tag == KindTag::Market || k.tag == KindTag::Trailing) && !priced) {
        // The id has already been drawn here and stays used, unlike after a buying-power refusal
        // below.
        out.refusal = "No price yet for this symbol.";
        return out;
    }
    // 8. The order.
    PaperOrder o{};
    o.id = id;
    o.symbol = r.symbol;
    o.buy = r.buy;
    o.qty = r.qty;
    o.kind = r.kind;
    o.take_profit = r.take_profit;
    o.stop_loss = r.stop_loss;
    o.reduce_only = false;
    o.placed = now;
    o.currency = r.currency;
    // The trail is measured from the price at placement rather than from the first frame that
    // tests the order.
    if (k.tag == KindTag::Trailing) o.kind.best = *price;
    // 9. Working orders wait.
    if (k.tag != KindTag::Market) {
        // Buying power is not tested for a waiting order; frame tests it when the order triggers.
        a.orders.push_back(o);
        out.id = id;
        return out;
    }
    // 10. A market order fills at once.
    const std::string refused = buying_power(a, o, *price);
    if (!refused.empty()) {
        // Puts the counter back, so the next order gets the id this one would have had.
        a.next_id = id;
        out.refusal = refused;
        return out;
    }
    (void)fill(a, o, *price, now);
    // The fill cannot have come back empty: the price is finite and the order is not reduce-only.
    out.id = id;
    return out;
}

// Moves the price of a working order; an empty string means it was moved. Nothing is triggered
// here, as orders are tested in frame, when the symbol has a new price.
std::string modify(ModelAccount& a, std::uint64_t id, double n) {
    if (!above_zero(n)) return "That price isn't valid.";
    for (PaperOrder& o : a.orders) {
        if (o.id != id) continue;
        if (o.kind.tag == KindTag::Market) return "A market order has no price to move.";
        if (o.kind.tag == KindTag::Trailing) return "A trailing stop follows the price; it can't be moved.";
        if (o.kind.tag == KindTag::Limit) o.kind.limit = n;
        if (o.kind.tag == KindTag::Stop) o.kind.stop = n;
        // A stop limit moves whichever price it is waiting for, so the same call shifts the stop
        // before arming and the limit after.
        if (o.kind.tag == KindTag::StopLimit) {
            if (o.kind.armed) o.kind.limit = n;
            else o.kind.stop = n;
        }
        return {};
    }
    return "That order isn't working any more.";
}

// Removes the one order with this id and leaves others in its group working. The result tells
// whether it was still there.
bool cancel(ModelAccount& a, std::uint64_t id) {
    std::vector<PaperOrder> kept;
    for (const PaperOrder& o : a.orders)
        if (o.id != id) kept.push_back(o);
    const bool removed = kept.size() != a.orders.size();
    a.orders = kept;
    return removed;
}

// Closes the whole position with a reduce-only market order, so slippage and commission apply but
// no buying-power test. An empty string is returned both after a close and when there was no
// position.
std::string close_position(ModelAccount& a, const std::string& symbol, double price, std::int64_t now) {
    const Position* pos = position_in(a, symbol);
    if (!pos) return {};
    if (!std::isfinite(price)) return "No price yet for this symbol.";
    const Position held = *pos;
    std::vector<PaperOrder> kept;
    for (const PaperOrder& o : a.orders)
        if (!(o.reduce_only && o.symbol == symbol)) kept.push_back(o);
    a.orders = kept;
    PaperOrder o{};
    o.id = next_id(a);
    o.symbol = symbol;
    o.buy = held.qty < 0;
    o.qty = std::abs(held.qty);
    o.kind = Kind::market();
    o.reduce_only = true;
    o.placed = now;
    o.currency = held.currency;
    a.marks[symbol] = price;
    (void)fill(a, o, price, now);
    return {};
}

// Runs one step for all accounts: refresh rates, mark new prices, trigger orders, test margin,
// collect messages. last must be kept between calls, since it is how a price is known to be new.
// Each fill is returned with the index of its account.
FrameOutcome frame(std::vector<ModelAccount*> accounts, const Prices& latest, std::map<std::string, double>& last,
                   std::int64_t now) {
    FrameOutcome out;
    // 1. The watched symbols.
    std::vector<std::string> watched;
    for (const ModelAccount* a : accounts) {
        for (const Position& p : a->positions) watched.push_back(p.symbol);
        for (const PaperOrder& o : a->orders) watched.push_back(o.symbol);
    }
    // Sorting lets unique drop every repeat, and it also fixes the order in which symbols are
    // processed.
    std::sort(watched.begin(), watched.end());
    watched.erase(std::unique(watched.begin(), watched.end()), watched.end());
    // 2. The exchange rates (no chart currency here).
    for (ModelAccount* a : accounts) {
        if (a->currency.empty()) continue;
        std::vector<std::string> foreign;
        for (const Position& p : a->positions)
            if (!p.currency.empty() && !same_currency(p.currency, a->currency)) foreign.push_back(upper(p.currency));
        for (const PaperOrder& o : a->orders)
            if (!o.currency.empty() && !same_currency(o.currency, a->currency)) foreign.push_back(upper(o.currency));
        std::sort(foreign.begin(), foreign.end());
        foreign.erase(std::unique(foreign.begin(), foreign.end()), foreign.end());
        for (const std::string& x : foreign) {
            // The quote is asked for under USD but stored under the code the position uses, where
            // rate looks for it. A USDT position in a EUR account reads FX:USDEUR and stores it as
            // USDT. If there is no quote, the earlier rate stays.
            const std::string base = same_currency(x, "USD") ? std::string("USD") : x;
            const std::string quote = same_currency(a->currency, "USD") ? std::string("USD") : upper(a->currency);
            if (const auto r = latest("FX:" + base + quote)) a->rates[x] = *r;
        }
    }
    // 3. The new prices.
    std::vector<std::pair<std::string, double>> moved;
    for (const std::string& s : watched) {
        const auto p = latest(s);
        if (!p) continue;
        // An unchanged price tests nothing, so a newly placed order waits for the next change of
        // price.
        if (last.count(s) && last.at(s) == *p) continue;
        last[s] = *p;
        if (std::isfinite(*p)) moved.emplace_back(s, *p);
    }
    for (ModelAccount* a : accounts)
        for (const auto& [s, p] : moved) a->marks[s] = p;
    for (const auto& [s, p] : moved) {
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            ModelAccount& a = *accounts[i];
            // The scan restarts after each order because a fill can remove group members and
            // orphans and append children. Children are tested at the same price: a buy limit at
            // 100 with a stop-loss at 95, filled at 90, is stopped out in this same loop. It ends
            // because each pass removes an order and children have no children.
            while (true) {
                std::size_t at = a.orders.size();
                for (std::size_t k = 0; k < a.orders.size(); ++k) {
                    if (a.orders[k].symbol == s && triggers(a.orders[k], p)) {
                        at = k;
                        break;
                    }
                }
                if (at == a.orders.size()) break;
                // The order is copied before the erase, which would invalidate a reference, and
                // erased before the fill, so it cannot trigger twice.
                const PaperOrder o = a.orders[at];
                a.orders.erase(a.orders.begin() + std::ptrdiff_t(at));
                // Refusal means cancellation, since the order has already left the list; the
                // message is its only trace.
                const std::string refused = buying_power(a, o, p);
                if (!refused.empty()) {
                    a.messages.push_back(
                        fmt::format("{} order {} on {} cancelled: {}", label(o.kind.tag), o.id, o.symbol, refused));
                    continue;
                }
                if (auto f = fill(a, o, p, now)) out.fills.emplace_back(i, *f);
            }
        }
    }
    // The margin test, once, at this frame's marks.
    if (!moved.empty()) {
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            ModelAccount& a = *accounts[i];
            if (a.positions.empty()) continue;
            const double m = margin_used(a);
            // With 100 of margin in use, equity of 40 is below 50 and closes everything; exactly
            // 50 does not.
            if (!(m > 0) || !(equity(a) < 0.5 * m)) continue;
            // Symbols and prices are gathered first because close_position changes a.positions,
            // which must not happen while looping over it.
            std::vector<std::pair<std::string, double>> closing;
            for (const Position& pos : a.positions) {
                double price = pos.avg;
                if (a.marks.count(pos.symbol)) price = a.marks.at(pos.symbol);
                closing.emplace_back(pos.symbol, price);
            }
            for (const auto& [s, price] : closing) {
                // close_position does not hand back its fill, so a longer fill list is the sign
                // that one was made.
                const std::size_t before = a.fills.size();
                (void)close_position(a, s, price, now);
                if (a.fills.size() > before) out.fills.emplace_back(i, a.fills.back());
            }
            a.messages.push_back(
                "Margin call: equity fell below half the margin in use, so every position was closed.");
        }
    }
    // 4. The messages.
    for (ModelAccount* a : accounts) {
        for (const std::string& m : a->messages) {
            // The account's name is needed only when several accounts share the notices.
            if (accounts.size() > 1) out.notices.push_back(a->name + ": " + m);
            else out.notices.push_back(m);
        }
        // Cleared so that the next frame does not report the same messages again.
        a->messages.clear();
    }
    return out;
}

}  // namespace orv::test::paper_model
