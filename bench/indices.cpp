// Custom indices: building segments and daily bars from member bars, and one
// frame of the Indices tab with 20 and with 200 indices in its list (a long
// list should cost about what a short one does).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/indices/index_store.hpp"
#include "app/indices/indices_panel.hpp"
#include "app/layout_ops.hpp"
#include "app/modal_state.hpp"
#include "bench/bench_check.hpp"
#include "bench/bench_demo_app.hpp"
#include "engine/indices/index_series.hpp"
#include "engine/indices/index_summary.hpp"
#include "engine/indices/treemap.hpp"
#include "tests/support/store_write.hpp"

namespace {

using namespace orv::engine::indices;
using orv::series::Bar;

// Times building index definitions into segments and bar series, keeping a cache of index results
// current, laying out a treemap and drawing the indices tab. Universe makes the synthetic members,
// and Twenty builds twenty indices on one Universe with the member table the cache reads. An index
// must go through build_index before index_bar_series can use its segments. The benchmarks on a
// demo app also wait for the computation to finish before they time anything.
constexpr std::int64_t day = 86'400'000;

// `members` members of `bars` daily bars each; every fifth member starts later.
struct Universe {
    // Parallel to ids: series[m] holds the bars of ids[m].
    std::vector<std::vector<Bar>> series;
    std::vector<std::string> ids;
    MemberBars bars;

    Universe(int members, int bars_each) {
        series.resize(static_cast<std::size_t>(members));
        for (int m = 0; m < members; ++m) {
            ids.push_back("NSE:M" + std::to_string(m));
            // Members 4, 9, 14 and so on start a third of the way in. With 50 members and 10,000
            // bars, ten of them begin at day 3,333, so the set of members with prices changes
            // once; the full rebuild check expects two segments.
            const int first = m % 5 == 4 ? bars_each / 3 : 0;
            for (int i = first; i < bars_each; ++i) {
                // Each member swings by 10 around its own level of 100 + m, so closes never fall
                // below 90. Adding m inside the sine shifts the phase, so members do not move in
                // step.
                const double c = 100.0 + m + 10.0 * std::sin(i * 0.01 + m);
                series[m].push_back(Bar{i * day, c, c + 1, c - 1, c, 1000});
            }
        }
        // A separate pass, so each entry is made from a finished series.
        for (int m = 0; m < members; ++m) bars.emplace(ids[m], series[m]);
    }

    // Gives a new, unbuilt definition on each call, holding all the members in the order of ids.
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
    // Fills probe.segments, which the next call reads, so the order of these two matters.
    build_index(probe, u.bars, {}, {}, 1);
    const auto series = index_bar_series(probe.segments, u.bars, {}, from_the_start);
    if (!orv::bench::work_happened(state, probe.segments.size() == 2 && series.size() == 10'000,
                                   "two segments and 10,000 index bars"))
        return;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            // A fresh definition each time, so no build starts from the segments of an earlier
            // one.
            IndexDef d = u.def(Weighting::Equal);
            build_index(d, u.bars, {}, {}, 1);
            auto s = index_bar_series(d.segments, u.bars, {}, from_the_start);
            benchmark::DoNotOptimize(s.data());
        }
    }
}
BENCHMARK(BM_FullRebuild20x50x10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A new last bar: only the bars from its time on are computed again.
void BM_ExtendByTheLastBar(benchmark::State& state) {
    const Universe u(50, 10'000);
    IndexDef d = u.def(Weighting::Equal);
    build_index(d, u.bars, {}, {}, 1);
    const auto full = index_bar_series(d.segments, u.bars, {}, from_the_start);
    const std::int64_t last = full.back().time;
    // Passes the finished series and the time of its last bar. No member price changed in between,
    // so the extended series must have the same length and the same last close as the full one.
    auto again = index_bar_series(d.segments, u.bars, full, last);
    if (!orv::bench::work_happened(state, again.size() == full.size() && again.back().close == full.back().close,
                                   "the last bar recomputed"))
        return;
    for (auto _ : state) {
        // full is never replaced, so every iteration extends from the same starting point.
        auto s = index_bar_series(d.segments, u.bars, full, last);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_ExtendByTheLastBar)->Unit(benchmark::kMicrosecond);

// Twenty built indices of fifty members each over one member table.
struct Twenty {
    // Declared before the other fields because members are initialised in order and the
    // constructor body builds everything from it.
    Universe u{50, 10'000};
    std::vector<IndexDef> defs;
    MemberTable members;
    Twenty() {
        for (int i = 0; i < 20; ++i) {
            IndexDef d = u.def(Weighting::Equal);
            d.ticker = "I" + std::to_string(i);
            // Built before it is stored, so every entry of defs already has its segments.
            build_index(d, u.bars, {}, {}, 1);
            defs.push_back(std::move(d));
        }
        for (std::size_t m = 0; m < u.ids.size(); ++m) {
            MemberData data;
            data.prices = PriceState::Loaded;
            data.bars = std::make_shared<const std::vector<Bar>>(u.series[m]);
            data.fundamentals = FundamentalsState::NoData;
            // Stamps run from 1 to 50, one per member, with both kinds equal at the start.
            data.replaced_stamp = data.touched_stamp = m + 1;
            members.emplace(u.ids[m], std::move(data));
        }
    }
};

void BM_ComputeCustomIndicesFullRebuild(benchmark::State& state) {
    const Twenty t;
    IndexCache probe;
    compute_index_cache(probe, t.defs, t.members, {});
    if (!orv::bench::work_happened(state, probe.results.size() == 20 && probe.results.at("I0")->series.size() == 10'000,
                                   "twenty results of 10,000 bars"))
        return;
    for (auto _ : state) {
        // Starting from an empty cache is what makes this a full rebuild; a reused one would still
        // hold the results of the last pass. Creating and destroying it is part of the measured
        // time.
        IndexCache cache;
        compute_index_cache(cache, t.defs, t.members, {});
        benchmark::DoNotOptimize(cache.results.size());
    }
}
BENCHMARK(BM_ComputeCustomIndicesFullRebuild)->Unit(benchmark::kMillisecond);

// A live price moved one member's last close: its figures and every index
// holding it are brought up to date, extended rather than rebuilt.
void BM_ComputeCustomIndicesOneLivePrice(benchmark::State& state) {
    Twenty t;
    IndexCache cache;
    compute_index_cache(cache, t.defs, t.members, {});
    // All twenty indices share the same fifty members, so moving this one affects every index.
    MemberData& moved = t.members.at(t.u.ids[7]);
    // Starts above the 50 stamps given out by Twenty, so each stamp from nudge is newer than any
    // in the table.
    std::uint64_t stamp = 1000;
    auto nudge = [&] {
        // The bars are shared and const, so the change is made on a copy and a new pointer is put
        // in place. Whoever still holds the old pointer keeps the old prices.
        auto bars = *moved.bars;
        bars.back().close *= 1.0001;
        moved.bars = std::make_shared<const std::vector<Bar>>(std::move(bars));
        // Only touched_stamp advances while replaced_stamp stays as it was, which marks the bars
        // as moved and not as exchanged for another history.
        moved.touched_stamp = ++stamp;
    };
    nudge();
    // Read after the nudge but before the next pass, so it is still the level from the old price.
    const double before = cache.results.at("I0")->summary.value;
    const bool did = compute_index_cache(cache, t.defs, t.members, {});
    if (!orv::bench::work_happened(state, did && cache.results.at("I0")->summary.value != before,
                                   "the level moved with the price"))
        return;
    for (auto _ : state) {
        // The nudge copies 10,000 bars, which would otherwise be counted as part of the update.
        state.PauseTiming();
        nudge();
        state.ResumeTiming();
        compute_index_cache(cache, t.defs, t.members, {});
    }
}
BENCHMARK(BM_ComputeCustomIndicesOneLivePrice)->Unit(benchmark::kMicrosecond);

// The frame's call when nothing moved since the last pass.
void BM_ComputeCustomIndicesNothingChanged(benchmark::State& state) {
    orv::bench::DemoApp demo("indices");
    if (!demo.ready(state)) return;
    orv::app::App& app = *demo.app;
    const Twenty t;
    app.custom_indices.defs = t.defs;
    for (const auto& [id, data] : t.members) app.custom_indices.store.members[id].data = data;
    // Raised after the members are written and before the pass that is to pick them up.
    ++app.custom_indices.data_revision;
    // The first call starts the computation and the wait lets it finish. The second call then
    // finds the data unchanged, and the check below confirms that it left no job running.
    orv::app::compute_custom_indices(orv::app::indices_context(app));
    orv::app::wait_for_custom_indices(orv::app::indices_context(app));
    orv::app::compute_custom_indices(orv::app::indices_context(app));
    const bool computed = orv::app::custom_index_series(orv::app::indices_context(app), "I19") != nullptr &&
                          !app.custom_indices.store.job;
    if (!orv::bench::work_happened(state, computed, "every index computed and no pass started again")) return;
    for (auto _ : state) orv::app::compute_custom_indices(orv::app::indices_context(app));
}
BENCHMARK(BM_ComputeCustomIndicesNothingChanged)->Unit(benchmark::kNanosecond);

void BM_TreemapLayout500(benchmark::State& state) {
    std::vector<double> weights;
    // Gives weights from 1 to 101 in a scattered order: i = 1 gives 38 and i = 3 gives 11. Past i
    // = 100 the values repeat, so the layout also meets equal weights.
    for (int i = 0; i < 500; ++i) weights.push_back(1.0 + (i * 37 % 101));
    // Sorting through reverse iterators puts the largest weight first.
    std::sort(weights.rbegin(), weights.rend());
    const TileRect area{0, 0, 1200, 700};
    const auto probe = treemap_layout(weights, area);
    // The tile areas must add up to 1200 * 700 = 840,000 within 1, so a layout that leaves out
    // part of the area fails. The sides are widened to double before multiplying to keep rounding
    // small over 500 tiles.
    double total = 0;
    for (const auto& r : probe) total += double(r.x1 - r.x0) * double(r.y1 - r.y0);
    if (!orv::bench::work_happened(state, probe.size() == 500 && std::abs(total - 1200.0 * 700.0) < 1.0,
                                   "500 tiles covering the area"))
        return;
    for (auto _ : state) {
        auto tiles = treemap_layout(weights, area);
        benchmark::DoNotOptimize(tiles.data());
    }
}
BENCHMARK(BM_TreemapLayout500)->Unit(benchmark::kMicrosecond);

void BM_IndicesTabFrame(benchmark::State& state) {
    orv::bench::DemoApp demo("indices-tab");
    if (!demo.ready(state)) return;
    orv::app::App& app = *demo.app;
    // Only ten members of 300 bars, so preparing even 200 indices stays small beside the member
    // data used above.
    const Universe u(10, 300);
    auto& st = app.custom_indices;
    // Drops any definitions the demo app came with, so the list holds exactly the number asked
    // for.
    st.defs.clear();
    for (int i = 0; i < int(state.range(0)); ++i) {
        IndexDef d = u.def(Weighting::Equal);
        d.ticker = "IDX" + std::to_string(i);
        d.name = "Index number " + std::to_string(i);
        st.defs.push_back(std::move(d));
    }
    for (std::size_t m = 0; m < u.ids.size(); ++m) {
        MemberData data;
        data.prices = PriceState::Loaded;
        data.bars = std::make_shared<const std::vector<Bar>>(u.series[m]);
        data.fundamentals = FundamentalsState::NoData;
        data.replaced_stamp = data.touched_stamp = m + 1;
        st.store.members[u.ids[m]].data = std::move(data);
    }
    ++st.data_revision;
    int vertices = 0;
    // Draws the whole tab once and keeps the vertex count, which the check and the reported
    // counter both read.
    auto frame = [&] {
        vertices = demo.panel_frame([&](orv::app::PanelEnv& env) {
            orv::app::indices_tab(store_write_for_tests(),
                                  {orv::app::indices_context(app), app.logos, app.modal.has_value()}, env,
                                  {{0, 500}, {1440, 900}});
        });
    };
    frame();
    // Waits after the first frame so that the results exist, then draws five more, so the vertex
    // count checked below comes from a frame drawn with them.
    orv::app::wait_for_custom_indices(orv::app::indices_context(app));
    for (int i = 0; i < 5; ++i) frame();
    // Five rows with their levels fill the 400-point list at both sizes.
    const bool computed = orv::app::custom_index_series(orv::app::indices_context(app), "IDX0") != nullptr;
    if (!orv::bench::work_happened(state, computed && vertices >= 600, "the index rows were painted with their levels"))
        return;
    for (auto _ : state) frame();
    state.counters["vertices"] = double(vertices);
}
// Runs with 20 and with 200 indices, so the two times show whether a frame's cost grows with the
// list.
BENCHMARK(BM_IndicesTabFrame)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
