// Paper trading held to generated order sequences over generated prices
// (prices at and below zero included): every position is the sum of its
// fills, every fill lies at the price of its own step (less or more its
// slippage), the balance is the initial one plus the fills' results, money
// is conserved across fills (cash is what the fills paid and took in, less
// commission), commission is never negative, equity is cash plus marks, and
// closing a position leaves none.
#include "engine/paper/account.hpp"
#include "engine/paper/orders.hpp"
#include "engine/paper/step.hpp"

#include "tests/support/generated_lists.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace orv::engine::paper_props {

const char* const kSymbols[] = {"NASDAQ:AAPL", "BINANCE:BTCUSDT"};

// One thing the user or the market does. Prices are moves from the symbol's
// last price, in whole units, so that a shrunk case reads as prices.
struct Act {
    enum What : int { Price, Place, Cancel, Close, Move } what = Price;
    int symbol = 0;
    int move = 0;
    enum PriceShape : int { Plain, Gap, Zero, NotANumber, Below } shape = Plain;
    int kind = 0;  // KindTag
    bool buy = true;
    int qty = 1;
    int level = 0;        // the limit or stop, from the last price
    int level2 = 0;       // a stop limit's limit, a trailing stop's offset
    int take_profit = 0;  // from the last price; 0 for none
    int stop_loss = 0;
    int which = 0;  // the working order to cancel or move, by place
};

struct Plan {
    int commission = 0;  // tenths of a percent
    int slippage = 0;
    int leverage = 1;
    std::vector<Act> acts;
};

void showValue(const Plan& p, std::ostream& os) {
    static const char* const whats[] = {"price", "place", "cancel", "close", "move"};
    static const char* const shapes[] = {"", " gap", " zero", " NaN", " below zero"};
    os << "commission " << p.commission / 10.0 << "% slippage " << p.slippage / 10.0 << "% leverage " << p.leverage
       << "\n";
    for (const Act& a : p.acts) {
        os << "  " << whats[a.what] << " " << kSymbols[a.symbol];
        switch (a.what) {
            case Act::Price: os << " move " << a.move << shapes[a.shape]; break;
            case Act::Place:
                os << " " << kind_label(static_cast<KindTag>(a.kind)) << (a.buy ? " buy " : " sell ") << a.qty
                   << " level " << a.level << " level2 " << a.level2 << " tp " << a.take_profit << " sl "
                   << a.stop_loss;
                break;
            case Act::Cancel: os << " order " << a.which; break;
            case Act::Close: break;
            case Act::Move: os << " order " << a.which << " to " << a.level; break;
        }
        os << "\n";
    }
}

rc::Gen<Act> gen_act() {
    return rc::gen::apply(
        [](int what, int symbol, int move, int shape, int kind, bool buy, int qty, int level, int level2, int tp,
           int sl, int which) {
            Act a;
            a.what = static_cast<Act::What>(what);
            a.symbol = symbol;
            a.shape = static_cast<Act::PriceShape>(shape);
            a.move = a.shape == Act::Gap ? move * 8 : move;
            a.kind = kind;
            a.buy = buy;
            a.qty = qty;
            a.level = level;
            a.level2 = level2;
            a.take_profit = tp;
            a.stop_loss = sl;
            a.which = which;
            return a;
        },
        rc::gen::weightedElement<int>(
            {{8, Act::Price}, {6, Act::Place}, {1, Act::Cancel}, {1, Act::Close}, {1, Act::Move}}),
        rc::gen::weightedElement<int>({{3, 0}, {1, 1}}), rc::gen::inRange(-4, 5),
        rc::gen::weightedElement<int>(
            {{12, Act::Plain}, {3, Act::Gap}, {1, Act::Zero}, {1, Act::NotANumber}, {1, Act::Below}}),
        rc::gen::inRange(0, 5), rc::gen::arbitrary<bool>(), rc::gen::inRange(1, 30), rc::gen::inRange(-10, 11),
        rc::gen::inRange(0, 6), rc::gen::element(0, 0, 5, -5, 12), rc::gen::element(0, 0, -5, 5, -12),
        rc::gen::inRange(0, 4));
}

rc::Gen<Plan> gen_plan() {
    return rc::gen::apply(
        [](int commission, int slippage, int leverage, std::vector<Act> acts) {
            return Plan{commission, slippage, leverage, std::move(acts)};
        },
        rc::gen::inRange(0, 6), rc::gen::element(0, 0, 5), rc::gen::element(1, 1, 2, 20),
        ::orv::test::gen_list(60, gen_act()));
}

bool near(double a, double b) { return std::abs(a - b) <= 1e-7 * std::max({1.0, std::abs(a), std::abs(b)}); }

Kind kind_of(const Act& a, double last) {
    switch (static_cast<KindTag>(a.kind)) {
        case KindTag::Market: return Kind::market();
        case KindTag::Limit: return Kind::limit_at(last + a.level);
        case KindTag::Stop: return Kind::stop_at(last + a.level);
        case KindTag::StopLimit: return Kind::stop_limit(last + a.level, last + a.level + a.level2 - 3);
        case KindTag::Trailing: return Kind::trailing(a.level2, 0.0);
    }
    return Kind::market();
}

// Checks the books after one act; `last` holds each symbol's price, which the act's fills took.
void check_books(const Account& a, std::size_t fills_before, const double (&last)[2]) {
    const double slip = a.slippage_pct / 100.0;
    for (std::size_t i = fills_before; i < a.fills.size(); ++i) {
        const PaperFill& f = a.fills[i];
        const double price = last[f.symbol == kSymbols[0] ? 0 : 1];
        RC_ASSERT(std::isfinite(f.price));
        RC_ASSERT(f.qty > 0.0);
        RC_ASSERT(f.commission >= 0.0);
        RC_ASSERT(f.price >= price - std::abs(price) * slip - 1e-9);
        RC_ASSERT(f.price <= price + std::abs(price) * slip + 1e-9);
        // Slippage only ever costs the trader.
        const bool costs = f.buy ? f.price >= price - 1e-9 : f.price <= price + 1e-9;
        RC_ASSERT(costs);
    }
    std::map<std::string, double> sums;
    double balance = a.initial;
    double cash = a.initial;
    for (const PaperFill& f : a.fills) {
        const double signed_qty = f.buy ? f.qty : -f.qty;
        sums[f.symbol] += signed_qty;
        balance += f.realized;
        cash -= signed_qty * f.price + f.commission;
    }
    RC_ASSERT(near(a.balance, balance));
    double marks = 0.0;
    for (const auto& [symbol, qty] : sums) {
        const Position* p = find_position(a, symbol);
        RC_ASSERT(near(p ? p->qty : 0.0, qty));
        if (p) {
            const auto mark = a.marks.find(symbol);
            RC_ASSERT(mark != a.marks.end());
            marks += p->qty * mark->second;
        }
    }
    for (const Position& p : a.positions) RC_ASSERT(sums.count(p.symbol) == 1);
    RC_ASSERT(near(paper_equity(a), cash + marks));
}

RC_GTEST_PROP(PaperProperties, GeneratedOrdersKeepTheBooks, ()) {
    const Plan plan = *gen_plan();
    Account a = new_paper_account("Paper account", 100000.0);
    a.commission_pct = plan.commission / 10.0;
    a.slippage_pct = plan.slippage / 10.0;
    a.leverage = plan.leverage;
    double last[2] = {100.0, 100.0};
    std::int64_t now = 1'741'789'800'000;
    for (const Act& act : plan.acts) {
        now += 1000;
        const std::string symbol = kSymbols[act.symbol];
        const std::size_t fills_before = a.fills.size();
        double& price = last[act.symbol];
        switch (act.what) {
            case Act::Price: {
                double p = price + act.move;
                if (act.shape == Act::Zero) p = 0.0;
                if (act.shape == Act::Below) p = -std::abs(price) / 4 - 1;
                if (act.shape == Act::NotANumber) p = std::numeric_limits<double>::quiet_NaN();
                std::vector<PaperFill> fills;
                account_price_step(a, symbol, p, now, fills);
                RC_ASSERT(fills.size() == a.fills.size() - fills_before);
                if (!std::isfinite(p)) {
                    RC_ASSERT(fills.empty());
                    break;
                }
                price = p;
                break;
            }
            case Act::Place: {
                OrderRequest r{.symbol = symbol,
                               .currency = "",
                               .kind = kind_of(act, price),
                               .qty = double(act.qty),
                               .buy = act.buy};
                if (act.take_profit != 0) r.take_profit = price + act.take_profit;
                if (act.stop_loss != 0) r.stop_loss = price + act.stop_loss;
                (void)place_paper_order(a, r, price, now);
                break;
            }
            case Act::Cancel:
                if (!a.orders.empty()) (void)cancel_paper_order(a, a.orders[act.which % a.orders.size()].id);
                break;
            case Act::Close: (void)close_position(a, symbol, price, now); break;
            case Act::Move:
                if (!a.orders.empty())
                    (void)modify_paper_order(a.orders, a.orders[act.which % a.orders.size()].id, price + act.level);
                break;
        }
        check_books(a, fills_before, last);
        if (act.what == Act::Close) RC_ASSERT(find_position(a, symbol) == nullptr);
    }
}

}  // namespace orv::engine::paper_props
