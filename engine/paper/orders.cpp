// Placement, the buying-power check, moving, cancelling, closing, resetting.
#include "engine/paper/orders.hpp"

#include "engine/paper/fills.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::engine {
namespace {

// An order's own level, typed or moved: an empty field reads as 0.
bool usable_price(double x) { return std::isfinite(x) && x > 0.0; }

constexpr std::string_view kQtyRefused = "Enter a quantity above zero.";
constexpr std::string_view kPriceRefused = "Enter a price.";
constexpr std::string_view kStopLimitRefused = "Enter both the stop and the limit price.";
constexpr std::string_view kTrailRefused = "Enter how far the stop trails the price.";
constexpr std::string_view kBracketNotNumber = "Enter a take-profit and stop-loss that are prices.";
constexpr std::string_view kNoBuyingPower = "Not enough buying power for this order.";

// The reference price of the side checks; none skips them.
std::expected<std::optional<double>, std::string> reference_price(const OrderRequest& r, std::optional<double> price) {
    const Kind& k = r.kind;
    switch (k.tag) {
        // May be empty; the side checks are then skipped and place_paper_order refuses the order
        // further down for lack of a price.
        case KindTag::Market: return price;
        case KindTag::Limit:
            if (!usable_price(k.limit)) return std::unexpected(std::string(kPriceRefused));
            return k.limit;
        case KindTag::Stop:
            if (!usable_price(k.stop)) return std::unexpected(std::string(kPriceRefused));
            return k.stop;
        case KindTag::StopLimit:
            if (!usable_price(k.stop) || !usable_price(k.limit)) return std::unexpected(std::string(kStopLimitRefused));
            // Once armed, the order waits at its limit, so the take-profit and stop-loss are
            // measured from there.
            return k.armed ? k.limit : k.stop;
        case KindTag::Trailing:
            if (!usable_price(k.offset)) return std::unexpected(std::string(kTrailRefused));
            if (!price) return std::optional<double>();
            // The trigger as it stands at placement: with the price at 100 and an offset of 2, a
            // buy triggers at 102 and a sell at 98.
            return r.buy ? *price + k.offset : *price - k.offset;
    }
    return price;
}

}  // namespace

// Validates the request first and touches the account only after the exchange-rate check. A market
// order is then filled at once, while the other kinds join the working orders without a
// buying-power check here.
std::expected<std::uint64_t, std::string> place_paper_order(Account& a, const OrderRequest& r,
                                                            std::optional<double> price, std::int64_t now) {
    // The negated comparison also refuses NaN, which fails every comparison; infinity needs the
    // second test.
    if (!(r.qty > 0.0) || !std::isfinite(r.qty)) return std::unexpected(std::string(kQtyRefused));
    // A take-profit or stop-loss that is not a number would slip through the
    // side checks and reach the document as null.
    if ((r.take_profit && !std::isfinite(*r.take_profit)) || (r.stop_loss && !std::isfinite(*r.stop_loss)))
        return std::unexpected(std::string(kBracketNotNumber));
    const auto ref = reference_price(r, price);
    if (!ref) return std::unexpected(ref.error());
    if (*ref) {
        // The sign lets one comparison serve both sides. For a sell at 100 with a take-profit of
        // 95, (95 - 100) * -1 = 5 passes. A level equal to the entry is refused for either
        // bracket.
        const double d = r.buy ? 1.0 : -1.0;
        const double rp = **ref;
        if (r.take_profit && (*r.take_profit - rp) * d <= 0.0)
            return std::unexpected(
                fmt::format("The take-profit has to be {} the entry price.", r.buy ? "above" : "below"));
        if (r.stop_loss && (*r.stop_loss - rp) * d >= 0.0)
            return std::unexpected(
                fmt::format("The stop-loss has to be {} the entry price.", r.buy ? "below" : "above"));
    }
    // Refused here because fill_order would otherwise convert at a rate of 1.
    if (!fx_rate(a, r.currency))
        return std::unexpected(
            fmt::format("No {}/{} exchange rate yet; try again in a moment.", r.currency, a.currency));
    // Every finite price is a price, zero and below included (spreads and
    // some futures trade there); one that is not a number is none.
    const bool priced = price && std::isfinite(*price);
    // Must come before the buying-power check, which reads marks for both margin and equity. The
    // new mark stays even if the order is then refused.
    if (priced) set_mark_price(a, r.symbol, *price);
    const std::uint64_t id = take_paper_id(a);
    // Market and trailing orders need a price to start from.
    if ((r.kind.tag == KindTag::Trailing || r.kind.tag == KindTag::Market) && !priced)
        return std::unexpected(std::string(kNoPriceYet));
    PaperOrder o{.id = id,
                 .symbol = r.symbol,
                 .buy = r.buy,
                 .qty = r.qty,
                 .kind = r.kind,
                 .take_profit = r.take_profit,
                 .stop_loss = r.stop_loss,
                 .oco = std::nullopt,
                 .reduce_only = false,
                 .placed = now,
                 .currency = r.currency};
    // Reading the price is sound here: an unpriced trailing order has already returned above.
    if (o.kind.tag == KindTag::Trailing) o.kind.best = *price;
    if (o.kind.tag != KindTag::Market) {
        a.orders.push_back(std::move(o));
        return id;
    }
    // On refusal the id is handed back, so the next order gets the same number. This relies on no
    // other id being taken in between.
    if (auto ok = check_buying_power(a, o, *price); !ok) {
        a.next_id = id;
        return std::unexpected(ok.error());
    }
    (void)fill_order(a, o, *price, now);
    return id;
}

// Only an order that enlarges the absolute position needs buying power. It compares equity with
// the margin the account would use after the fill, plus estimated costs.
std::expected<void, std::string> check_buying_power(const Account& a, const PaperOrder& o, double price) {
    if (o.reduce_only) return {};
    const Position* pos = find_position(a, o.symbol);
    const double p = pos ? pos->qty : 0.0;
    const double q = o.buy ? o.qty : -o.qty;
    const double n = std::abs(p + q);
    // Compares sizes before and after: selling 15 against 10 long leaves 5 short, which is smaller
    // and passes. The tiny margin absorbs rounding when the sizes are equal.
    if (1e-12 + std::abs(p) >= n) return {};
    const auto f = fx_rate(a, o.currency);
    if (!f) return std::unexpected(fmt::format("No {}/{} exchange rate yet.", o.currency, a.currency));
    const double l = effective_leverage(a);
    const auto mark = a.marks.find(o.symbol);
    // A position is worth its price's magnitude, below zero too.
    const double m = std::abs(mark != a.marks.end() ? mark->second : price);
    const double value = std::abs(price);
    const double c = a.commission_pct + a.slippage_pct;
    // Takes out this symbol's current margin, adds that of the resulting size at the order price,
    // then commission and slippage on the ordered part. At leverage 2, holding 10 at 100 and
    // buying 5 more at 100 with 0.1 % costs needs 500 - 500 + 750 + 0.5 = 750.5. Other positions'
    // margin stays in the sum.
    const double required =
        paper_margin_used(a) - *f * std::abs(p) * m / l + *f * n * value / l + c * *f * (o.qty * value) / 100.0;
    // Written so that a NaN anywhere refuses: an unknown amount is no buying power.
    if (!(paper_equity(a) + 1e-9 >= required)) return std::unexpected(std::string(kNoBuyingPower));
    return {};
}

std::expected<void, std::string> modify_paper_order(std::vector<PaperOrder>& orders, std::uint64_t id, double n) {
    if (!usable_price(n)) return std::unexpected(std::string("That price isn't valid."));
    for (PaperOrder& o : orders) {
        if (o.id != id) continue;
        switch (o.kind.tag) {
            case KindTag::Market: return std::unexpected(std::string("A market order has no price to move."));
            case KindTag::Trailing:
                return std::unexpected(std::string("A trailing stop follows the price; it can't be moved."));
            case KindTag::Limit: o.kind.limit = n; break;
            case KindTag::Stop: o.kind.stop = n; break;
            // Moves whichever level is active, the same one order_level reports, so the price
            // shown is the price changed.
            case KindTag::StopLimit: (o.kind.armed ? o.kind.limit : o.kind.stop) = n; break;
        }
        return {};
    }
    return std::unexpected(std::string(kOrderGone));
}

// Removes by id alone: the other order of a one-cancels-other group keeps working. A pending
// order's take-profit and stop-loss are fields of the order, so they disappear with it.
bool cancel_paper_order(Account& a, std::uint64_t id) {
    return std::erase_if(a.orders, [&](const PaperOrder& o) { return o.id == id; }) > 0;
}

std::expected<void, std::string> close_position(Account& a, std::string_view symbol, double price, std::int64_t now) {
    const Position* pos = find_position(a, symbol);
    if (!pos) return {};
    if (!std::isfinite(price)) return std::unexpected(std::string(kNoPriceYet));
    // A copy, because fill_order erases the position and the pointer would dangle.
    const Position held = *pos;
    std::erase_if(a.orders, [&](const PaperOrder& o) { return o.reduce_only && o.symbol == held.symbol; });
    // Takes the opposite side at full size: a position of -3 is closed by buying 3. It goes
    // straight to fill_order, as a reduce-only order needs no buying power.
    PaperOrder o{.id = take_paper_id(a),
                 .symbol = held.symbol,
                 .buy = held.qty < 0.0,
                 .qty = std::abs(held.qty),
                 .kind = Kind::market(),
                 .reduce_only = true,
                 .placed = now,
                 .currency = held.currency};
    set_mark_price(a, held.symbol, price);
    (void)fill_order(a, o, price, now);
    return {};
}

// Keeps the name, starting capital, costs, leverage and currency. Positions, orders, fills,
// messages and marks go, and ids start again from 1. The rates still apply because the account
// currency is unchanged.
void reset_paper_account(Account& a) {
    Account fresh = new_paper_account(a.name, a.initial);
    fresh.commission_pct = a.commission_pct;
    fresh.slippage_pct = a.slippage_pct;
    fresh.leverage = a.leverage;
    fresh.currency = a.currency;
    fresh.rates = std::move(a.rates);
    a = std::move(fresh);
}

std::optional<double> order_level(const PaperOrder& o) {
    const Kind& k = o.kind;
    switch (k.tag) {
        case KindTag::Market: return std::nullopt;
        case KindTag::Limit: return k.limit;
        case KindTag::Stop: return k.stop;
        case KindTag::StopLimit: return k.armed ? k.limit : k.stop;
        // The trigger lies on the losing side of the best price: with an offset of 2, a buy whose
        // lowest price was 95 triggers at 97, and a sell whose highest was 110 triggers at 108.
        case KindTag::Trailing: return o.buy ? k.best + k.offset : k.best - k.offset;
    }
    return std::nullopt;
}

std::vector<OrderListRow> order_list_rows(std::span<const PaperOrder> orders) {
    std::vector<OrderListRow> rows;
    rows.reserve(orders.size());
    for (const PaperOrder& o : orders) {
        rows.push_back({.order = o, .leg = false});
        if (o.reduce_only) continue;
        const auto leg = [&](Kind kind) {
            // The copy keeps the parent's id, since a leg gets its own only when fill_order
            // creates it. Cancelling by a leg row's id therefore removes the whole pending order.
            PaperOrder l = o;
            l.buy = !o.buy;
            l.kind = kind;
            // Cleared so that the leg row doesn't carry brackets of its own.
            l.take_profit = l.stop_loss = std::nullopt;
            l.oco = std::nullopt;
            l.reduce_only = true;
            rows.push_back({.order = std::move(l), .leg = true});
        };
        if (o.take_profit) leg(Kind::limit_at(*o.take_profit));
        if (o.stop_loss) leg(Kind::stop_at(*o.stop_loss));
    }
    return rows;
}

std::string_view order_type_label(const PaperOrder& o) {
    if (!o.reduce_only) return kind_label(o.kind.tag);
    // Matches how fill_order builds the children: the take-profit is a limit and the stop-loss a
    // stop. Any other reduce-only kind also reads as "Stop loss".
    return o.kind.tag == KindTag::Limit ? "Take profit" : "Stop loss";
}

}  // namespace orv::engine
