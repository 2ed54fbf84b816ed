// Per-frame market status of a watchlist: every row asks for its market's state.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

#include "bench/bench_check.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol.hpp"

namespace {

using orv::core::AssetClass;

std::vector<orv::core::Symbol> watchlist() {
    const std::pair<const char*, AssetClass> ids[] = {
        {"NASDAQ:AAPL", AssetClass::Stock},      {"NYSE:IBM", AssetClass::Stock},  {"NSE:RELIANCE", AssetClass::Stock},
        {"BINANCE:BTCUSDT", AssetClass::Crypto}, {"FX:EURUSD", AssetClass::Forex}, {"TVC:NI225", AssetClass::Index},
        {"TVC:UKX", AssetClass::Index},          {"XETR:DAX", AssetClass::Index},  {"TVC:HSI", AssetClass::Index},
        {"COMEX:GC1!", AssetClass::Commodity},
    };
    std::vector<orv::core::Symbol> rows;
    for (int i = 0; i < 200; ++i) {
        orv::core::Symbol s;
        s.id = ids[i % 10].first;
        s.kind = ids[i % 10].second;
        rows.push_back(s);
    }
    return rows;
}

using Kind = orv::core::SessionState::Kind;

// Each row's state at `now`, as the timed loop works it out.
std::vector<Kind> states_at(const std::vector<orv::core::Symbol>& rows, std::int64_t now) {
    std::vector<Kind> kinds;
    for (const auto& row : rows)
        kinds.push_back(orv::core::market_session_state(orv::core::market_of_symbol(row), now).kind);
    return kinds;
}

// `expected` holds the state of each of the ten kinds of row.
void run(benchmark::State& state, std::int64_t now, const std::array<Kind, 10>& expected) {
    const auto rows = watchlist();
    const auto kinds = states_at(rows, now);
    bool as_expected = true;
    for (std::size_t i = 0; i < kinds.size(); ++i) as_expected = as_expected && kinds[i] == expected[i % 10];
    if (!orv::bench::work_happened(state, as_expected, "the markets' states are not the ones of that time")) return;
    for (auto _ : state) {
        for (const auto& row : rows) {
            auto s = orv::core::market_session_state(orv::core::market_of_symbol(row), now);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
    state.counters["ns_per_row"] = benchmark::Counter(static_cast<double>(state.iterations() * rows.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A Tuesday 15:00 UTC: U.S., London and Frankfurt open, Asia closed until tomorrow.
void BM_WatchlistSessionStateWeekday(benchmark::State& state) {
    run(state, 1'749'567'600'000,
        {Kind::Open, Kind::Open, Kind::OpensAt, Kind::Open, Kind::Open, Kind::OpensAt, Kind::Open, Kind::Open,
         Kind::OpensAt, Kind::Open});
}
// A Saturday: most markets look days ahead for their next opening.
void BM_WatchlistSessionStateWeekend(benchmark::State& state) {
    run(state, 1'749'297'600'000,
        {Kind::OpensAt, Kind::OpensAt, Kind::OpensAt, Kind::Open, Kind::OpensAt, Kind::OpensAt, Kind::OpensAt,
         Kind::OpensAt, Kind::OpensAt, Kind::OpensAt});
}

}  // namespace

BENCHMARK(BM_WatchlistSessionStateWeekday);
BENCHMARK(BM_WatchlistSessionStateWeekend);
