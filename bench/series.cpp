// Built-in studies: a full computation of every row over 100,000 bars, and the
// live tick (recomputing the forming bar) of 20 typical studies.
#include <benchmark/benchmark.h>

#include <tbb/parallel_for.h>

#include "bench/bench_bars.hpp"
#include "bench/bench_check.hpp"
#include "bench/catalog_digest.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "series/builtins/catalog.hpp"
#include "series/profile.hpp"
#include "series/study.hpp"

using namespace orv::series;

namespace {

constexpr std::size_t kBars = orv::bench::kDigestBars;

const std::vector<Bar>& bars() {
    static const std::vector<Bar> series = orv::bench::hourly_walk(kBars);
    return series;
}

const std::vector<std::uint8_t>& flags() {
    static const std::vector<std::uint8_t> f =
        new_day_flags(bars().data(), bars().size(), TimeUnit::Hour, "America/New_York");
    return f;
}

StudyInstance compute_once(const BuiltinEntry& entry) {
    StudyInstance inst = create_study(entry, {});
    compute_study(inst, bars().data(), bars().size(), flags().data(), flags().size(), 1, TimeUnit::Hour);
    benchmark::DoNotOptimize(inst.outputs.values.data());
    return inst;
}

// Every bar was stepped (a row without outputs, such as one that only draws,
// still steps them all), and every output is the one recorded for the row
// over these bars (bench/catalog_digest.hpp, which the catalogue's test holds
// the rows to).
bool computed_all_bars(benchmark::State& state, const BuiltinEntry& entry) {
    const StudyInstance inst = compute_once(entry);
    if (!orv::bench::work_happened(state, inst.no_compute || inst.computed + 1 == kBars,
                                   entry.id + " was not computed"))
        return false;
    const auto& recorded = orv::bench::recorded_catalog_digests();
    const auto it = recorded.find(entry.id);
    if (!orv::bench::work_happened(state, it != recorded.end(), "no recorded outputs for " + entry.id)) return false;
    return orv::bench::digest_is(state, orv::bench::outputs_digest(inst, kBars), it->second,
                                 "the digest of " + entry.id + "'s outputs");
}

void BM_Builtin(benchmark::State& state, const BuiltinEntry* entry) {
    if (!computed_all_bars(state, *entry)) return;
    for (auto _ : state) compute_once(*entry);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kBars));
}

void BM_WholeCatalogue(benchmark::State& state) {
    for (const auto& entry : builtin_catalog())
        if (!computed_all_bars(state, entry)) return;
    for (auto _ : state) {
        for (const auto& entry : builtin_catalog()) compute_once(entry);
    }
}

// Every row at once on the data-parallel pool, one task per row, on all cores.
void BM_WholeCataloguePool(benchmark::State& state) {
    const auto& catalog = builtin_catalog();
    for (const auto& entry : catalog)
        if (!computed_all_bars(state, entry)) return;
    for (auto _ : state)
        tbb::parallel_for(std::size_t(0), catalog.size(), [&](std::size_t i) { compute_once(catalog[i]); });
    state.counters["rows"] = double(catalog.size());
}

const char* const kTypical[20] = {"sma", "ema",   "bb",        "rsi",        "macd", "vwap",  "volume",
                                  "atr", "stoch", "ichimoku",  "supertrend", "adx",  "kc",    "obv",
                                  "cci", "psar",  "ma_ribbon", "mfi",        "dc",   "zigzag"};

void BM_LiveTick20(benchmark::State& state) {
    std::vector<StudyInstance> studies;
    std::vector<Bar> live(bars().begin(), bars().end());
    for (const char* id : kTypical) {
        if (!orv::bench::work_happened(state, find_builtin(id) != nullptr, std::string(id) + " is not a built-in"))
            return;
        studies.push_back(create_study(*find_builtin(id), {}));
        compute_study(studies.back(), live.data(), live.size(), flags().data(), flags().size(), 1, TimeUnit::Hour);
    }
    double tick = 0;
    for (auto _ : state) {
        // A new trade moves the close of the forming bar; every study recomputes it.
        tick += 0.001;
        Bar& last = live.back();
        last.close = last.open + std::sin(tick);
        last.high = std::max(last.high, last.close);
        last.low = std::min(last.low, last.close);
        for (auto& s : studies)
            compute_study(s, live.data(), live.size(), flags().data(), flags().size(), 1, TimeUnit::Hour);
    }
    // The ticked studies hold what a whole computation over the last bars gives.
    for (std::size_t k = 0; k < studies.size(); ++k) {
        StudyInstance whole = create_study(*find_builtin(kTypical[k]), {});
        compute_study(whole, live.data(), live.size(), flags().data(), flags().size(), 1, TimeUnit::Hour);
        if (!orv::bench::digest_is(state, orv::bench::outputs_digest(studies[k], live.size()),
                                   orv::bench::outputs_digest(whole, live.size()),
                                   std::string(kTypical[k]) + " after the ticks"))
            return;
    }
}

[[maybe_unused]] const bool registered = [] {
    for (const auto& entry : builtin_catalog()) {
        benchmark::RegisterBenchmark(("Builtin/" + entry.id).c_str(), BM_Builtin, &entry)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::RegisterBenchmark("WholeCatalogue", BM_WholeCatalogue)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("WholeCataloguePool", BM_WholeCataloguePool)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("LiveTick20", BM_LiveTick20)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
