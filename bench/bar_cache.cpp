// The bar cache on its hot paths: storing a long history, reading the newest
// 40,000 bars back, and folding one-minute bars into hours.
#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include <date/tz.h>

#include <cstdlib>
#include <filesystem>

#include "data/cached_bars.hpp"
#include "data/resample.hpp"

namespace {

using namespace orv::data;
using orv::core::Timeframe;
using orv::core::TimeUnit;
using orv::series::Bar;
namespace fs = std::filesystem;

constexpr int kBars = 40'000;

std::vector<Bar> minute_bars(int n) {
    std::vector<Bar> out;
    out.reserve(n);
    std::int64_t t = 1'700'000'000'000;
    for (int i = 0; i < n; ++i, t += 60'000) {
        double p = 100 + (i % 1000) * 0.01;
        out.push_back(Bar{t, p, p + 0.5, p - 0.5, p + 0.1, 10.0 + i});
    }
    return out;
}

struct Folder {
    Folder() {
        std::string templ = (fs::temp_directory_path() / "orv-bench-XXXXXX").string();
        if (::mkdtemp(templ.data())) path = templ;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void BM_WriteBars(benchmark::State& state) {
    Folder dir;
    BarCacheRegistry registry;
    auto h = registry.open(dir.path);
    if (!h) return state.SkipWithError(h.error().message.c_str());
    const auto bars = minute_bars(kBars);
    const Timeframe tf{1, TimeUnit::Minute};
    // Another long series beside it, as in a cache in use.
    if (!write_bars(*h, "BENCH:OTHER", tf, bars)) return state.SkipWithError("write failed");
    for (auto _ : state) {
        // A fresh history each round, as after a first fetch.
        state.PauseTiming();
        if (!delete_bar_series(*h, "BENCH:X", tf)) return state.SkipWithError("delete failed");
        state.ResumeTiming();
        auto ok = write_bars(*h, "BENCH:X", tf, bars);
        if (!ok) return state.SkipWithError(ok.error().message.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_WriteBars)->Unit(benchmark::kMillisecond);

void BM_ReadLatestBars(benchmark::State& state) {
    Folder dir;
    BarCacheRegistry registry;
    auto h = registry.open(dir.path);
    if (!h) return state.SkipWithError(h.error().message.c_str());
    const Timeframe tf{1, TimeUnit::Minute};
    // A longer history than is read, so the read stops inside the series.
    if (!write_bars(*h, "BENCH:X", tf, minute_bars(2 * kBars)))
        return state.SkipWithError("write failed");
    for (auto _ : state) {
        auto bars = read_latest_bars(*h, "BENCH:X", tf, kBars);
        if (!bars || bars->size() != std::size_t(kBars)) return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bars->data());
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_ReadLatestBars)->Unit(benchmark::kMillisecond);

void BM_ResampleMinutesToHours(benchmark::State& state) {
    const auto bars = minute_bars(kBars);
    const auto* zone = date::locate_zone("America/New_York");
    if (!orv::bench::work_happened(state, !resample_bars(bars, 1, TimeUnit::Hour, zone).empty(), "no hour bars")) return;
    for (auto _ : state) {
        auto out = resample_bars(bars, 1, TimeUnit::Hour, zone);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_ResampleMinutesToHours)->Unit(benchmark::kMillisecond);

}  // namespace
