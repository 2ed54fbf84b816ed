// Triggering, the margin call and the frame's pass over every account.
#include "engine/paper/step.hpp"
#include "core/symbol_text.hpp"

#include "base/text.hpp"
#include "engine/paper/fills.hpp"
#include "engine/paper/orders.hpp"
#include "engine/trade_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::engine {

bool order_triggers(PaperOrder& o, double p) {
    Kind& k = o.kind;
    switch (k.tag) {
        case KindTag::Market: return true;
        case KindTag::Limit: return o.buy ? p <= k.limit : p >= k.limit;
        case KindTag::Stop: return o.buy ? p >= k.stop : p <= k.stop;
        case KindTag::StopLimit:
            if (!k.armed && (o.buy ? p >= k.stop : p <= k.stop)) k.armed = true;
            return k.armed && (o.buy ? p <= k.limit : p >= k.limit);
        case KindTag::Trailing:
            if (std::isnan(k.best)) k.best = p;
            if (o.buy) {
                k.best = std::min(k.best, p);
                return p >= k.best + k.offset;
            }
            k.best = std::max(k.best, p);
            return p <= k.best - k.offset;
    }
    return false;
}

namespace {

// Fills `symbol`'s orders that trigger at p, one at a time, the scan starting
// again after each (a fill's children are tested at the same price), until a
// whole scan finds none.
void trigger_at(Account& a, std::string_view symbol, double p, std::int64_t now, std::vector<PaperFill>& fills) {
    while (true) {
        auto it = std::find_if(a.orders.begin(), a.orders.end(),
                               [&](PaperOrder& o) { return o.symbol == symbol && order_triggers(o, p); });
        if (it == a.orders.end()) break;
        PaperOrder o = std::move(*it);
        a.orders.erase(it);
        if (auto ok = check_buying_power(a, o, p); !ok) {
            a.messages.push_back(
                fmt::format("{} order {} on {} cancelled: {}", kind_label(o.kind.tag), o.id, o.symbol, ok.error()));
            continue;
        }
        if (auto fill = fill_order(a, o, p, now)) fills.push_back(std::move(*fill));
    }
}

// Below half the margin in use, every position is closed at its mark (its
// average without one), the marks being those of the whole frame.
void margin_call(Account& a, std::int64_t now, std::vector<PaperFill>& fills) {
    if (a.positions.empty()) return;
    const double m = paper_margin_used(a);
    if (!(m > 0.0) || !(paper_equity(a) < 0.5 * m)) return;
    std::vector<std::pair<std::string, double>> closing;
    closing.reserve(a.positions.size());
    for (const Position& pos : a.positions) {
        const auto mark = a.marks.find(pos.symbol);
        closing.emplace_back(pos.symbol, mark != a.marks.end() ? mark->second : pos.avg);
    }
    for (const auto& [s, price] : closing) {
        const std::size_t before = a.fills.size();
        (void)close_position(a, s, price, now);
        if (a.fills.size() > before) fills.push_back(a.fills.back());
    }
    a.messages.emplace_back(kMarginCall);
}

}  // namespace

void account_price_step(Account& a, std::string_view symbol, double p, std::int64_t now,
                        std::vector<PaperFill>& fills) {
    if (!std::isfinite(p)) return;
    set_mark_price(a, symbol, p);
    trigger_at(a, symbol, p, now, fills);
    margin_call(a, now, fills);
}

std::string fx_pair_symbol(std::string_view currency, std::string_view account_currency) {
    const std::string base = same_currency(currency, "USD") ? std::string("USD") : std::string(currency);
    const std::string quote =
        same_currency(account_currency, "USD") ? std::string("USD") : base::to_upper(account_currency);
    return "FX:" + base + quote;
}

std::string fill_notice_text(const PaperFill& f, std::string_view prefix) {
    return fmt::format("{}{} {} {} at {}", prefix, f.buy ? "Bought" : "Sold", format_qty(f.qty),
                       core::symbol_ticker(f.symbol), format_price_auto(f.price));
}

PaperStepOutcome run_paper_step(std::span<Account* const> accounts, std::string_view chart_currency,
                                const PriceLookup& latest_price,
                                std::map<std::string, double, std::less<>>& last_prices,
                                std::vector<std::string>& quote_symbols, std::int64_t now) {
    PaperStepOutcome out;
    // Views into the accounts' own texts: an idle frame copies no symbol.
    std::vector<std::string_view> watched;
    for (const Account* a : accounts) {
        for (const Position& p : a->positions) watched.push_back(p.symbol);
        for (const PaperOrder& o : a->orders) watched.push_back(o.symbol);
    }
    std::sort(watched.begin(), watched.end());
    watched.erase(std::unique(watched.begin(), watched.end()), watched.end());

    std::vector<std::string> pairs;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        Account& a = *accounts[i];
        if (a.currency.empty()) continue;
        std::vector<std::string> foreign = foreign_currencies(a);
        if (i == 0 && !chart_currency.empty() && !same_currency(chart_currency, a.currency))
            foreign.push_back(base::to_upper(chart_currency));
        std::sort(foreign.begin(), foreign.end());
        foreign.erase(std::unique(foreign.begin(), foreign.end()), foreign.end());
        for (const std::string& x : foreign) {
            std::string pair = fx_pair_symbol(x, a.currency);
            if (auto rate = latest_price(pair)) a.rates[x] = *rate;
            pairs.push_back(std::move(pair));
        }
    }

    // New prices are found first: filling changes the accounts the views point into.
    std::vector<std::pair<std::string, double>> moved;
    for (std::string_view s : watched) {
        const auto p = latest_price(s);
        if (!p) continue;
        auto last = last_prices.find(s);
        if (last != last_prices.end() && last->second == *p) continue;
        if (last != last_prices.end()) last->second = *p;
        else last_prices.emplace(std::string(s), *p);
        moved.emplace_back(std::string(s), *p);
    }
    // Every price of the frame is marked before anything is tested, so that
    // the orders and the margin test of one symbol see the others' prices of
    // this frame, not those the frame replaces; a margin call then closes at
    // this frame's prices. A price that is not a number marks nothing.
    for (Account* a : accounts)
        for (const auto& [s, price] : moved)
            if (std::isfinite(price)) set_mark_price(*a, s, price);
    const bool priced = std::any_of(moved.begin(), moved.end(), [](const auto& m) { return std::isfinite(m.second); });
    std::vector<PaperFill> fills;
    auto tell = [&](const Account& a) {
        const std::string prefix = accounts.size() > 1 ? a.name + ": " : std::string();
        for (const PaperFill& f : fills) {
            out.fill_texts.push_back(fill_notice_text(f, prefix));
            out.filled_orders.push_back(f.order);
            out.changed = true;
        }
        fills.clear();
    };
    for (const auto& [s, price] : moved) {
        if (!std::isfinite(price)) continue;
        for (Account* a : accounts) {
            trigger_at(*a, s, price, now, fills);
            tell(*a);
        }
    }
    if (priced) {
        for (Account* a : accounts) {
            margin_call(*a, now, fills);
            tell(*a);
        }
    }

    for (Account* a : accounts) {
        for (std::string& m : a->messages) {
            std::string text = accounts.size() > 1 ? a->name + ": " + m : std::move(m);
            const bool popup = text.find("Margin call") != std::string::npos;
            out.notices.push_back({std::move(text), popup});
            out.changed = true;
        }
        a->messages.clear();
    }

    // Orders may have come and gone with the prices: the views are gathered again then.
    if (!moved.empty()) {
        watched.clear();
        for (const Account* a : accounts) {
            for (const Position& p : a->positions) watched.push_back(p.symbol);
            for (const PaperOrder& o : a->orders) watched.push_back(o.symbol);
        }
    }
    for (const std::string& pair : pairs) watched.push_back(pair);
    std::sort(watched.begin(), watched.end());
    watched.erase(std::unique(watched.begin(), watched.end()), watched.end());
    if (!std::equal(watched.begin(), watched.end(), quote_symbols.begin(), quote_symbols.end())) {
        quote_symbols.assign(watched.begin(), watched.end());
        out.quotes_changed = true;
    }
    return out;
}

}  // namespace orv::engine
