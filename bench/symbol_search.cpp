// Scoring and ranking the symbol search's whole catalogue for one query: the
// built-in instruments plus 50,000 exchange-list rows, as the search server
// does on every keystroke (the first answer: hits by position, the shown
// entries copied out).
#include "data/search_catalog.hpp"
#include "data/search_match.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <string>
#include <vector>

namespace {

using orv::core::AssetClass;
using orv::core::Symbol;

std::vector<Symbol> big_catalogue() {
    std::vector<Symbol> out = orv::data::search_catalog(std::nullopt);
    const char* exchanges[] = {"BINANCE", "BYBIT", "OKX", "COINBASE", "KRAKEN"};
    const char* quotes[] = {"USDT", "USDC", "BTC", "ETH", "EUR"};
    for (int i = 0; i < 50'000; ++i) {
        // Base assets of 3 to 6 letters spread over the alphabet.
        std::string base;
        int n = i;
        for (int k = 0; k < 3 + (i % 4); ++k) {
            base.push_back(static_cast<char>('A' + n % 26));
            n = n / 26 + k * 7 + 3;
        }
        const char* quote = quotes[i % 5];
        Symbol s;
        s.id = std::string(exchanges[(i / 5) % 5]) + ":" + base + quote + (i % 3 == 0 ? ".P" : "");
        s.description = base + " / " + quote + (i % 3 == 0 ? " Perpetual" : "");
        s.kind = AssetClass::Crypto;
        out.push_back(std::move(s));
    }
    return out;
}

void search_catalogue(benchmark::State& state, const char* query) {
    static const std::vector<Symbol> catalogue = big_catalogue();
    std::size_t matched = 0;
    {
        std::vector<orv::data::CatalogueHit> hits;
        for (std::size_t i = 0; i < catalogue.size(); ++i)
            if (auto score = orv::data::match_score(catalogue[i], query))
                hits.push_back({*score, static_cast<std::uint32_t>(i)});
        if (!orv::bench::work_happened(state, !orv::data::rank_catalogue_hits(hits, catalogue).empty(),
                                       std::string("nothing matched ") + query))
            return;
    }
    for (auto _ : state) {
        std::vector<orv::data::CatalogueHit> hits;
        for (std::size_t i = 0; i < catalogue.size(); ++i)
            if (auto score = orv::data::match_score(catalogue[i], query))
                hits.push_back({*score, static_cast<std::uint32_t>(i)});
        matched = hits.size();
        auto ranked = orv::data::rank_catalogue_hits(hits, catalogue);
        benchmark::DoNotOptimize(ranked);
    }
    state.counters["entries"] = static_cast<double>(catalogue.size());
    state.counters["matched"] = static_cast<double>(matched);
}

void BM_MatchScoreTwoLetters(benchmark::State& state) { search_catalogue(state, "BT"); }
void BM_MatchScoreWord(benchmark::State& state) { search_catalogue(state, "APPLE"); }
void BM_MatchScoreTypo(benchmark::State& state) { search_catalogue(state, "MICROSFT"); }

}  // namespace

BENCHMARK(BM_MatchScoreTwoLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchScoreWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchScoreTypo)->Unit(benchmark::kMillisecond);
