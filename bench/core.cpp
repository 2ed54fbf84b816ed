// Per-frame market status of a watchlist: every row asks for its market's state.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol.hpp"

namespace {

using orv::core::AssetClass;

std::vector<orv::core::Symbol> watchlist() {
    const std::pair<const char*, AssetClass> ids[] = {
        {"NASDAQ:AAPL", AssetClass::Stock},   {"NYSE:IBM", AssetClass::Stock},       {"NSE:RELIANCE", AssetClass::Stock},
        {"BINANCE:BTCUSDT", AssetClass::Crypto}, {"FX:EURUSD", AssetClass::Forex},   {"TVC:NI225", AssetClass::Index},
        {"TVC:UKX", AssetClass::Index},       {"XETR:DAX", AssetClass::Index},       {"TVC:HSI", AssetClass::Index},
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

void run(benchmark::State& state, std::int64_t now) {
    const auto rows = watchlist();
    for (auto _ : state) {
        for (const auto& row : rows) {
            auto s = orv::core::market_session_state(orv::core::market_of_symbol(row), now);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(state.iterations() * rows.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A Tuesday 15:00 UTC: U.S., London and Frankfurt open, Asia closed until tomorrow.
void BM_WatchlistSessionStateWeekday(benchmark::State& state) { run(state, 1'749'567'600'000); }
// A Saturday: most markets look days ahead for their next opening.
void BM_WatchlistSessionStateWeekend(benchmark::State& state) { run(state, 1'749'297'600'000); }

}  // namespace

BENCHMARK(BM_WatchlistSessionStateWeekday);
BENCHMARK(BM_WatchlistSessionStateWeekend);
