// Custom indices: building segments and daily bars from member bars.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_check.hpp"
#include "engine/indices/index_series.hpp"

namespace {

using namespace orv::engine::indices;
using orv::series::Bar;

constexpr std::int64_t day = 86'400'000;

// `members` members of `bars` daily bars each; every fifth member starts later.
struct Universe {
    std::vector<std::vector<Bar>> series;
    std::vector<std::string> ids;
    MemberBars bars;

    Universe(int members, int bars_each) {
        series.resize(static_cast<std::size_t>(members));
        for (int m = 0; m < members; ++m) {
            ids.push_back("NSE:M" + std::to_string(m));
            const int first = m % 5 == 4 ? bars_each / 3 : 0;
            for (int i = first; i < bars_each; ++i) {
                const double c = 100.0 + m + 10.0 * std::sin(i * 0.01 + m);
                series[m].push_back(Bar{i * day, c, c + 1, c - 1, c, 1000});
            }
        }
        for (int m = 0; m < members; ++m) bars.emplace(ids[m], series[m]);
    }

    IndexDef def(Weighting w) const {
        IndexDef d;
        for (const std::string& id : ids) {
            d.members.emplace_back();
            d.members.back().id = id;
        }
        d.weighting = w;
        d.chain = 1;
        return d;
    }
};

void BM_FullRebuild20x50x10000(benchmark::State& state) {
    const Universe u(50, 10'000);
    IndexDef probe = u.def(Weighting::Equal);
    build_index(probe, u.bars, {}, {}, 1);
    const auto series = index_bar_series(probe.segments, u.bars, {}, from_the_start);
    if (!orv::bench::work_happened(state, probe.segments.size() == 2 && series.size() == 10'000,
                                   "two segments and 10,000 index bars"))
        return;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            IndexDef d = u.def(Weighting::Equal);
            build_index(d, u.bars, {}, {}, 1);
            auto s = index_bar_series(d.segments, u.bars, {}, from_the_start);
            benchmark::DoNotOptimize(s.data());
        }
    }
}
BENCHMARK(BM_FullRebuild20x50x10000)->Unit(benchmark::kMillisecond);

// A new last bar: only the bars from its time on are computed again.
void BM_ExtendByTheLastBar(benchmark::State& state) {
    const Universe u(50, 10'000);
    IndexDef d = u.def(Weighting::Equal);
    build_index(d, u.bars, {}, {}, 1);
    const auto full = index_bar_series(d.segments, u.bars, {}, from_the_start);
    const std::int64_t last = full.back().time;
    auto again = index_bar_series(d.segments, u.bars, full, last);
    if (!orv::bench::work_happened(state, again.size() == full.size() && again.back().close == full.back().close,
                                   "the last bar recomputed"))
        return;
    for (auto _ : state) {
        auto s = index_bar_series(d.segments, u.bars, full, last);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_ExtendByTheLastBar)->Unit(benchmark::kMicrosecond);

}  // namespace
