// Paper trading held to a second, plain account of its rules
// (tests/engine/paper_model.hpp) over generated sequences of two accounts:
// orders of every kind placed, moved, cancelled and closed, frames in which
// one or both symbols move (gaps, prices at and below zero, prices that are
// not numbers), an exchange rate that arrives late. After every act each
// fill, position, working order (armed, best price), balance, mark, id and
// message, every refusal's words and every notice of the frame are the
// model's.
#include "engine/paper/account.hpp"
#include "engine/paper/orders.hpp"
#include "engine/paper/step.hpp"

#include "tests/engine/paper_model.hpp"
#include "tests/support/generated_lists.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace orv::engine::paper_model_check {

using ::orv::test::paper_model::ModelAccount;

// kSymbols and kCurrencies run in parallel: an order for kSymbols[i] is placed with
// kCurrencies[i], so an entry added or moved in one needs the same change in the other. The
// generator picks a symbol as 0 or 1, and the frame code and Act's arrays also count on exactly
// two.
const char* const kSymbols[] = {"NASDAQ:AAPL", "BINANCE:BTCUSDT"};
const char* const kCurrencies[] = {"USD", "USDT"};
// Indexed by Plan::currency, separately for each account, so the two accounts of one case may
// differ in currency.
const char* const kAccountCurrencies[] = {"", "USD", "EUR"};
// Missing from the quotes until a Rate act stores it, so frames before that run with no exchange
// rate to be found.
constexpr const char* kRatePair = "FX:USDEUR";

// One thing the user or the market does; prices are whole units from the
// symbol's quote, so a shrunk case reads as prices.
struct Act {
    // The order of these enumerators is also the order of the words in showValue's whats table, as
    // Shape's is of its shapes table. A new one goes into both, or the printed case names the
    // wrong act.
    enum What : int { Frame, Place, Cancel, Close, Move, Rate } what = Frame;
    int account = 0;
    int symbol = 0;
    // A frame: each symbol's move, and how.
    enum Shape : int { Still, Plain, Gap, Zero, Below, NotANumber } shape[2] = {Plain, Still};
    // Drawn from -4 to 4. A Plain frame adds it to the quote, a Gap adds eight times it, and the
    // other shapes ignore it.
    int move[2] = {0, 0};
    int kind = 0;  // KindTag
    bool buy = true;
    int qty = 1;
    int level = 0;   // the limit or stop, from the quote
    // Drawn from 0 to 5, so a trailing offset may be zero. For a stop limit, kind_of subtracts 3,
    // which puts the limit from 3 below the stop to 2 above it.
    int level2 = 0;  // a stop limit's limit, a trailing stop's offset
    // Zero means no such leg, for this and for stop_loss. Both are signed distances from the quote
    // and are drawn without regard to the side, so a bracket may lie on the losing side of its
    // order.
    int take_profit = 0;
    int stop_loss = 0;
    // Taken modulo the number of working orders when the act runs, so it picks an order however
    // many there are: with three orders, 3 picks the first.
    int which = 0;  // the working order to cancel or move, by place
};

// One generated case. Commission, slippage and leverage apply to both accounts. The acts hold
// distances and positions in lists instead of prices and ids, so they keep their meaning when
// shrinking drops the acts before them.
struct Plan {
    int commission = 0;  // tenths of a percent
    int slippage = 0;    // tenths of a percent
    int leverage = 1;
    int currency[2] = {0, 0};
    // The first quote of both symbols, and the base used in place of a quote that is not finite.
    // It is 100 or 3; from 3, a plain move of -4 already takes the price to -1.
    int start = 100;
    std::vector<Act> acts;
};

// RapidCheck finds this by argument-dependent lookup when it prints a failing case, so it has to
// stay in Plan's namespace and keep this name and signature.
void showValue(const Plan& p, std::ostream& os) {
    static const char* const whats[] = {"frame", "place", "cancel", "close", "move", "rate"};
    static const char* const shapes[] = {"still", "move", "gap", "zero", "below zero", "NaN"};
    os << "commission " << p.commission / 10.0 << "% slippage " << p.slippage / 10.0 << "% leverage " << p.leverage
       << " currencies '" << kAccountCurrencies[p.currency[0]] << "' '" << kAccountCurrencies[p.currency[1]]
       << "' start " << p.start << "\n";
    for (const Act& a : p.acts) {
        os << "  " << whats[a.what] << " account " << a.account;
        switch (a.what) {
            case Act::Frame:
                // The move is printed as drawn, even where the shape ignores or scales it: "gap
                // -3" is a fall of 24.
                for (int s = 0; s < 2; ++s) os << " " << kSymbols[s] << " " << shapes[a.shape[s]] << " " << a.move[s];
                break;
            case Act::Place:
                os << " " << kSymbols[a.symbol] << " " << kind_label(static_cast<KindTag>(a.kind))
                   << (a.buy ? " buy " : " sell ") << a.qty << " level " << a.level << " level2 " << a.level2 << " tp "
                   << a.take_profit << " sl " << a.stop_loss;
                break;
            case Act::Cancel: os << " order " << a.which; break;
            case Act::Close: os << " " << kSymbols[a.symbol]; break;
            case Act::Move: os << " order " << a.which << " to " << a.level; break;
            case Act::Rate: break;
        }
        os << "\n";
    }
}

// The weights add up to 17: about half the draws are plain moves, and zero, below zero and NaN
// come once in 17 each, so most sequences still have ordinary prices to trade at.
rc::Gen<Act::Shape> gen_shape() {
    return rc::gen::weightedElement<Act::Shape>(
        {{4, Act::Still}, {8, Act::Plain}, {2, Act::Gap}, {1, Act::Zero}, {1, Act::Below}, {1, Act::NotANumber}});
}

// Every field is drawn whatever the act turns out to be; the property reads just those its act
// needs. The generators are matched to the lambda's parameters by position, and most are int, so
// two swapped ones would still compile.
rc::Gen<Act> gen_act() {
    const auto frame = rc::gen::tuple(gen_shape(), gen_shape(), rc::gen::inRange(-4, 5), rc::gen::inRange(-4, 5));
    return rc::gen::apply(
        [](int what, int account, int symbol, std::tuple<Act::Shape, Act::Shape, int, int> f, int kind, bool buy,
           int qty, int level, int level2, int tp, int sl, int which) {
            Act a;
            a.what = static_cast<Act::What>(what);
            a.account = account;
            a.symbol = symbol;
            a.shape[0] = std::get<0>(f);
            a.shape[1] = std::get<1>(f);
            a.move[0] = std::get<2>(f);
            a.move[1] = std::get<3>(f);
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
            {{8, Act::Frame}, {6, Act::Place}, {1, Act::Cancel}, {1, Act::Close}, {1, Act::Move}, {1, Act::Rate}}),
        rc::gen::weightedElement<int>({{3, 0}, {1, 1}}), rc::gen::weightedElement<int>({{3, 0}, {2, 1}}), frame,
        rc::gen::inRange(0, 5), rc::gen::arbitrary<bool>(), rc::gen::element(1, 2, 5, 10, 30, 200),
        rc::gen::inRange(-10, 11), rc::gen::inRange(0, 6), rc::gen::element(0, 0, 5, -5, 12),
        rc::gen::element(0, 0, -5, 5, -12), rc::gen::inRange(0, 4));
}

// Commission is 0 to 0.5 percent, slippage 0 or 0.5 percent, leverage 1, 2 or 20. As in gen_act,
// generators and parameters are paired by position alone.
rc::Gen<Plan> gen_plan() {
    return rc::gen::apply(
        [](int commission, int slippage, int leverage, int c0, int c1, int start, std::vector<Act> acts) {
            Plan p;
            p.commission = commission;
            p.slippage = slippage;
            p.leverage = leverage;
            p.currency[0] = c0;
            p.currency[1] = c1;
            p.start = start;
            p.acts = std::move(acts);
            return p;
        },
        rc::gen::inRange(0, 6), rc::gen::element(0, 0, 5), rc::gen::element(1, 1, 2, 20),
        rc::gen::weightedElement<int>({{3, 0}, {1, 1}, {1, 2}}),
        rc::gen::weightedElement<int>({{3, 0}, {1, 1}, {1, 2}}), rc::gen::weightedElement<int>({{3, 100}, {1, 3}}),
        ::orv::test::gen_list(60, gen_act()));
}

// Turns the act's distances into prices around the quote of the moment. The caller passes a finite
// quote; a NaN here would end up in the limit and stop prices.
Kind kind_of(const Act& a, double quote) {
    switch (static_cast<KindTag>(a.kind)) {
        case KindTag::Market: return Kind::market();
        case KindTag::Limit: return Kind::limit_at(quote + a.level);
        case KindTag::Stop: return Kind::stop_at(quote + a.level);
        // With a quote of 100, level 4 and level2 1, the stop is 104 and the limit 104 + 1 - 3 =
        // 102.
        case KindTag::StopLimit: return Kind::stop_limit(quote + a.level, quote + a.level + a.level2 - 3);
        case KindTag::Trailing: return Kind::trailing(a.level2, 0.0);
    }
    return Kind::market();
}

// Equality up to rounding, since the engine and the model may do the same sum in a different
// order.
bool same(double a, double b) {
    // NaN compares unequal to itself, so without this line two sides that agree on NaN would be
    // reported as different.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // The tolerance is relative but never below 1e-9: a balance of 10000 may differ by 1e-5, a
    // value of 0.5 by 1e-9.
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

// The engine's value comes first and the model's second; swapped arguments would mislabel the
// message. RC_FAIL throws, so the first difference ends the case.
void expect_same(const std::string& what, double got, double want) {
    if (!same(got, want)) RC_FAIL(fmt::format("{}: engine {}, model {}", what, got, want));
}

// All four prices are compared whatever the tag, so the fields a kind does not use must agree as
// well.
void expect_kind(const std::string& what, const Kind& k, const Kind& m) {
    if (k.tag != m.tag || k.armed != m.armed) RC_FAIL(what + ": kind or armed differs");
    expect_same(what + " stop", k.stop, m.stop);
    expect_same(what + " limit", k.limit, m.limit);
    expect_same(what + " offset", k.offset, m.offset);
    expect_same(what + " best", k.best, m.best);
}

// Lists are compared place by place, so the order of fills, positions and working orders is part
// of what must match. Each size check comes before its loop and leaves by throwing, which keeps
// the index into the model's list in range.
void compare(const Account& a, const ModelAccount& m, const std::string& who) {
    expect_same(who + " balance", a.balance, m.balance);
    if (a.next_id != m.next_id) RC_FAIL(fmt::format("{} next id: engine {}, model {}", who, a.next_id, m.next_id));
    if (a.fills.size() != m.fills.size())
        RC_FAIL(fmt::format("{} fill count: engine {}, model {}", who, a.fills.size(), m.fills.size()));
    for (std::size_t i = 0; i < a.fills.size(); ++i) {
        const PaperFill& f = a.fills[i];
        const PaperFill& g = m.fills[i];
        const std::string at = fmt::format("{} fill {}", who, i);
        if (f.order != g.order || f.symbol != g.symbol || f.buy != g.buy || f.time != g.time)
            RC_FAIL(at + ": order, symbol, side or time differs");
        expect_same(at + " qty", f.qty, g.qty);
        expect_same(at + " price", f.price, g.price);
        expect_same(at + " realized", f.realized, g.realized);
        expect_same(at + " commission", f.commission, g.commission);
    }
    if (a.positions.size() != m.positions.size())
        RC_FAIL(fmt::format("{} position count: engine {}, model {}", who, a.positions.size(), m.positions.size()));
    for (std::size_t i = 0; i < a.positions.size(); ++i) {
        const Position& p = a.positions[i];
        const Position& q = m.positions[i];
        const std::string at = fmt::format("{} position {}", who, i);
        if (p.symbol != q.symbol || p.opened != q.opened || p.currency != q.currency)
            RC_FAIL(at + ": symbol, opening time or currency differs");
        expect_same(at + " qty", p.qty, q.qty);
        expect_same(at + " avg", p.avg, q.avg);
    }
    if (a.orders.size() != m.orders.size())
        RC_FAIL(fmt::format("{} order count: engine {}, model {}", who, a.orders.size(), m.orders.size()));
    for (std::size_t i = 0; i < a.orders.size(); ++i) {
        const PaperOrder& o = a.orders[i];
        const PaperOrder& n = m.orders[i];
        const std::string at = fmt::format("{} order {}", who, i);
        // The bracket prices are held to exact equality here, unlike the quantity and the kind's
        // prices below, which go through the tolerance.
        if (o.id != n.id || o.symbol != n.symbol || o.buy != n.buy || o.oco != n.oco ||
            o.reduce_only != n.reduce_only || o.placed != n.placed || o.currency != n.currency ||
            o.take_profit != n.take_profit || o.stop_loss != n.stop_loss)
            RC_FAIL(at + ": id, symbol, side, group, reduce-only, time, currency or bracket differs");
        expect_same(at + " qty", o.qty, n.qty);
        expect_kind(at, o.kind, n.kind);
    }
    if (a.marks.size() != m.marks.size()) RC_FAIL(who + " mark count differs");
    // Equal sizes and every model mark found in the engine's map together mean both hold the same
    // symbols, so one direction is enough.
    for (const auto& [s, p] : m.marks) {
        const auto it = a.marks.find(s);
        if (it == a.marks.end()) RC_FAIL(who + " has no mark of " + s);
        expect_same(who + " mark of " + s, it->second, p);
    }
}

// Runs the engine and the model in lockstep: each act is given to both with the same inputs, their
// answers are compared, then the whole state of both accounts.
RC_GTEST_PROP(PaperModel, EveryFillAndStateIsTheModels, ()) {
    const Plan plan = *gen_plan();
    const char* const names[] = {"Paper account", "Second"};
    Account accounts[2];
    ModelAccount models[2];
    for (int i = 0; i < 2; ++i) {
        accounts[i] = new_paper_account(names[i], 10000.0);
        accounts[i].commission_pct = plan.commission / 10.0;
        accounts[i].slippage_pct = plan.slippage / 10.0;
        accounts[i].leverage = plan.leverage;
        accounts[i].currency = kAccountCurrencies[plan.currency[i]];
        models[i].name = names[i];
        models[i].initial = models[i].balance = 10000.0;
        // Copied from the engine's account, not computed again, so both sides start from the very
        // same doubles.
        models[i].commission_pct = accounts[i].commission_pct;
        models[i].slippage_pct = accounts[i].slippage_pct;
        models[i].leverage = accounts[i].leverage;
        models[i].currency = accounts[i].currency;
    }
    // The quotes the frames read; the exchange rate comes when an act says so.
    std::map<std::string, double, std::less<>> quotes{{kSymbols[0], double(plan.start)},
                                                      {kSymbols[1], double(plan.start)}};
    // The engine and the model each keep their own record of last prices across frames. With a
    // shared one, the side that runs first would change what the other sees.
    std::map<std::string, double, std::less<>> last_prices;
    std::map<std::string, double> model_last;
    std::vector<std::string> quote_symbols;
    std::int64_t now = 1'741'789'800'000;
    for (const Act& act : plan.acts) {
        // Time moves on before every act, so no two acts share a timestamp and a wrong fill, order
        // or opening time shows up in compare.
        now += 1000;
        Account& a = accounts[act.account];
        ModelAccount& m = models[act.account];
        const std::string symbol = kSymbols[act.symbol];
        // The quote before the act, possibly NaN after an earlier frame. at() cannot fail: both
        // symbols are put in at the start and nothing is erased.
        const double quote = quotes.at(symbol);
        switch (act.what) {
            case Act::Frame: {
                for (int s = 0; s < 2; ++s) {
                    double& q = quotes[kSymbols[s]];
                    // After a NaN the next move starts again from the plan's first price; adding
                    // to the NaN would keep the symbol at NaN for nearly all the remaining frames.
                    // A Still frame does leave the NaN in place.
                    const double base = std::isfinite(q) ? q : double(plan.start);
                    switch (act.shape[s]) {
                        case Act::Still: break;
                        case Act::Plain: q = base + act.move[s]; break;
                        case Act::Gap: q = base + 8 * act.move[s]; break;
                        case Act::Zero: q = 0; break;
                        // The extra 1 keeps the price below zero even from a base of 0, which
                        // gives -1; a base of 100 gives -26.
                        case Act::Below: q = -std::abs(base) / 4 - 1; break;
                        case Act::NotANumber: q = std::numeric_limits<double>::quiet_NaN(); break;
                    }
                }
                // A symbol without a quote gives nullopt, while a NaN quote is handed over as a
                // value, so both cases reach the engine. The model's lookup below does the same
                // over the same map, after both symbols have moved.
                const PriceLookup lookup = [&](std::string_view s) -> std::optional<double> {
                    const auto it = quotes.find(s);
                    if (it == quotes.end()) return std::nullopt;
                    return it->second;
                };
                // The same order as the models below. Fills are compared by place, so listing the
                // accounts differently would fail even when each account is right.
                Account* both[] = {&accounts[0], &accounts[1]};
                const PaperStepOutcome out = run_paper_step(both, "", lookup, last_prices, quote_symbols, now);
                const auto model_out = ::orv::test::paper_model::frame(
                    {&models[0], &models[1]},
                    [&](const std::string& s) -> std::optional<double> {
                        const auto it = quotes.find(s);
                        if (it == quotes.end()) return std::nullopt;
                        return it->second;
                    },
                    model_last, now);
                if (out.fill_texts.size() != model_out.fills.size())
                    RC_FAIL(
                        fmt::format("frame fills: engine {}, model {}", out.fill_texts.size(), model_out.fills.size()));
                for (std::size_t i = 0; i < model_out.fills.size(); ++i) {
                    const auto& [who, f] = model_out.fills[i];
                    // The expected text is made from the model's fill with the engine's own
                    // formatter, so this checks the fill's contents and its account's name, not
                    // the wording.
                    RC_ASSERT(out.fill_texts[i] == fill_notice_text(f, std::string(names[who]) + ": "));
                    RC_ASSERT(out.filled_orders[i] == f.order);
                }
                if (out.notices.size() != model_out.notices.size()) RC_FAIL("frame notice count differs");
                for (std::size_t i = 0; i < out.notices.size(); ++i)
                    RC_ASSERT(out.notices[i].text == model_out.notices[i]);
                break;
            }
            case Act::Place: {
                OrderRequest r{.symbol = symbol,
                               .currency = kCurrencies[act.symbol],
                               .kind = kind_of(act, std::isfinite(quote) ? quote : double(plan.start)),
                               .qty = double(act.qty),
                               .buy = act.buy};
                // The request's prices need a finite base, but the quote itself goes to both sides
                // as it is, so placing while the price is NaN is tried too.
                const double base = std::isfinite(quote) ? quote : double(plan.start);
                if (act.take_profit != 0) r.take_profit = base + act.take_profit;
                if (act.stop_loss != 0) r.stop_loss = base + act.stop_loss;
                const auto got = place_paper_order(a, r, quote, now);
                const auto want = ::orv::test::paper_model::place(m, r, quote, now);
                // This has to come first: once both are known to agree on acceptance, the id or
                // the refusal read below exists on both sides.
                if (got.has_value() != want.id.has_value()) RC_FAIL("placing: accepted by one only");
                if (got) RC_ASSERT(*got == *want.id);
                else if (got.error() != want.refusal)
                    RC_FAIL(fmt::format("placing refused: engine '{}', model '{}'", got.error(), want.refusal));
                break;
            }
            case Act::Cancel:
                // With no working orders there is nothing to pick, and the modulo would divide by
                // zero.
                if (!a.orders.empty()) {
                    // The id is read from the engine's list but serves for both, since compare has
                    // held the two lists equal after the previous act.
                    const std::uint64_t id = a.orders[std::size_t(act.which) % a.orders.size()].id;
                    RC_ASSERT(cancel_paper_order(a, id) == ::orv::test::paper_model::cancel(m, id));
                }
                break;
            case Act::Close: {
                const auto got = close_position(a, symbol, quote, now);
                const std::string want = ::orv::test::paper_model::close_position(m, symbol, quote, now);
                // The model answers with an empty string for success, so the engine's having a
                // value must go with an empty text.
                RC_ASSERT(got.has_value() == want.empty());
                if (!got) RC_ASSERT(got.error() == want);
                break;
            }
            case Act::Move:
                if (!a.orders.empty()) {
                    const std::uint64_t id = a.orders[std::size_t(act.which) % a.orders.size()].id;
                    // The price is set around the quote of the act's symbol, while the order is
                    // picked from all the account's orders. It may belong to the other symbol,
                    // which puts the new price far from its market.
                    const double to = (std::isfinite(quote) ? quote : plan.start) + act.level;
                    const auto got = modify_paper_order(a.orders, id, to);
                    const std::string want = ::orv::test::paper_model::modify(m, id, to);
                    RC_ASSERT(got.has_value() == want.empty());
                    if (!got) RC_ASSERT(got.error() == want);
                }
                break;
            // Changes only the quotes, so it is first seen by the lookup of a later frame.
            // Repeating the act stores the same 0.5 again.
            case Act::Rate: quotes[kRatePair] = 0.5; break;
        }
        // Both accounts are compared after every act, even one that names a single account, so a
        // change that spills into the other is caught at the act that caused it.
        compare(accounts[0], models[0], names[0]);
        compare(accounts[1], models[1], names[1]);
    }
}

}  // namespace orv::engine::paper_model_check
