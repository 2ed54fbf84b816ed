// Paper trading's per-frame step: idle over 3 accounts with 50 working orders
// and 20 positions (every frame pays this), and one new price that triggers
// 50 orders at once.
#include "engine/paper/account.hpp"
#include "engine/paper/orders.hpp"
#include "engine/paper/step.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <fmt/format.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace orv::engine;

struct PaperBook {
    std::vector<Account> accounts;
    std::unordered_map<std::string, double> quotes;  // as the application keeps live quotes
};

// 20 positions and 50 working orders over 3 accounts and 30 symbols; one
// account in euros, so exchange rates are refreshed too.
PaperBook paper_book() {
    PaperBook b;
    for (int a = 0; a < 3; ++a) {
        Account acc = new_paper_account(fmt::format("Account {}", a), 1e9);
        if (a == 2) acc.currency = "EUR";
        b.accounts.push_back(std::move(acc));
    }
    for (int i = 0; i < 30; ++i) b.quotes[fmt::format("NASDAQ:S{:02}", i)] = 100.0 + i;
    b.quotes["FX:USDEUR"] = 0.92;
    for (int i = 0; i < 20; ++i) {
        Account& acc = b.accounts[std::size_t(i % 3)];
        acc.positions.push_back({.symbol = fmt::format("NASDAQ:S{:02}", i), .qty = 5, .avg = 90, .currency = "USD"});
    }
    for (int i = 0; i < 50; ++i) {
        Account& acc = b.accounts[std::size_t(i % 3)];
        acc.orders.push_back({.id = acc.next_id++,
                              .symbol = fmt::format("NASDAQ:S{:02}", i % 30),
                              .buy = true,
                              .qty = 1,
                              .kind = Kind::limit_at(1.0),  // far below: never triggers
                              .currency = "USD"});
    }
    return b;
}

void BM_PaperIdleStep(benchmark::State& state) {
    PaperBook b = paper_book();
    std::vector<Account*> accounts;
    for (Account& a : b.accounts) accounts.push_back(&a);
    const PriceLookup lookup = [&b](std::string_view s) -> std::optional<double> {
        const auto it = b.quotes.find(std::string(s));
        if (it == b.quotes.end()) return std::nullopt;
        return it->second;
    };
    std::map<std::string, double, std::less<>> last;
    std::vector<std::string> quotes;
    // The first frame takes every price in; later frames find nothing new.
    const PaperStepOutcome first = run_paper_step(accounts, "USD", lookup, last, quotes, 1);
    if (last.size() != 30 || first.changed || quotes.size() != 31)
        return state.SkipWithError("the first step did not take the prices in");
    // The euro account values its dollar positions at the pair's rate.
    if (!orv::bench::answer_is(state, b.accounts[2].rates["USD"], 0.92, "the euro account's rate for dollars") ||
        !orv::bench::answer_is(state, paper_equity(b.accounts[2]),
                               1e9 + 0.92 * 5 * (102 + 105 + 108 + 111 + 114 + 117 - 6 * 90),
                               "the euro account's equity"))
        return;
    for (auto _ : state) {
        PaperStepOutcome out = run_paper_step(accounts, "USD", lookup, last, quotes, 2);
        benchmark::DoNotOptimize(out);
        if (out.changed) return state.SkipWithError("an idle step changed something");
    }
}
BENCHMARK(BM_PaperIdleStep)->Unit(benchmark::kMicrosecond);

void BM_PaperFiftyOrdersTrigger(benchmark::State& state) {
    Account base = new_paper_account("A", 1e9);
    for (int i = 0; i < 50; ++i)
        if (!place_paper_order(
                base, {.symbol = "NASDAQ:AAPL", .currency = "USD", .kind = Kind::limit_at(100), .qty = 1}, 101.0, 1))
            return state.SkipWithError("an order was refused");
    std::vector<PaperFill> fills;
    {
        // Every order fills at the new price, into one position of 50 at that price.
        Account a = base;
        account_price_step(a, "NASDAQ:AAPL", 99.5, 2, fills);
        const Position* p = find_position(a, "NASDAQ:AAPL");
        bool at_the_price = fills.size() == 50;
        for (const PaperFill& f : fills) at_the_price = at_the_price && f.price == 99.5 && f.qty == 1;
        if (!orv::bench::work_happened(state, at_the_price && p, "not every order filled at the new price") ||
            !orv::bench::answer_is(state, p->qty, 50.0, "the position") ||
            !orv::bench::answer_is(state, p->avg, 99.5, "the position's average price") ||
            !orv::bench::answer_is(state, a.balance, 1e9, "the balance"))
            return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Account a = base;
        fills.clear();
        state.ResumeTiming();
        account_price_step(a, "NASDAQ:AAPL", 99.5, 2, fills);
        benchmark::DoNotOptimize(a);
        state.PauseTiming();
        if (fills.size() != 50 || !a.orders.empty()) return state.SkipWithError("not every order filled");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaperFiftyOrdersTrigger)->Unit(benchmark::kMicrosecond);

}  // namespace
