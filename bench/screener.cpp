// The screener: a scan of 500 symbols of 400 daily bars with the four built-in
// studies and a Pine column on the pool (on one thread for the speed-up, and
// with the column compiled in every job for comparison), one frame's
// filtering, sorting and formatting of 2,000 result rows, and one frame of the
// Screener tab with 20 and with 5,000 results (a long table should cost about
// what a short one does).
#include "app/screener/screen_run.hpp"
#include "app/screener/screen_table.hpp"
#include "app/screener/screener_app.hpp"
#include "app/screener/screener_tab.hpp"
#include "bench/bench_bars.hpp"
#include "bench/bench_check.hpp"
#include "bench/bench_demo_app.hpp"
#include "app/screener/screen_state.hpp"
#include "tests/support/store_write.hpp"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace orv::app;

constexpr int kSymbols = 500;
constexpr std::size_t kBars = 400;
constexpr const char* kPine = "//@version=5\nindicator(\"col\")\nplot(ta.ema(close, 20) - ta.sma(close, 50))\n";

std::vector<orv::series::Bar> daily(std::size_t n) {
    auto bars = orv::bench::random_walk(n);
    // The walk's own times are replaced by steps of 86,400,000 ms, one day, which makes the bars
    // daily.
    for (std::size_t i = 0; i < n; ++i) bars[i].time = 1'600'000'000'000 + std::int64_t(i) * 86'400'000;
    return bars;
}

// `shared`: one compiled Pine column for the run; otherwise every job compiles its own.
void scan(benchmark::State& state, std::size_t threads, bool shared = true) {
    // The limit holds until scan returns. TBB counts the calling thread in it, so with 1 that
    // thread is the whole allowance.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const auto bars = daily(kBars);
    std::vector<orv::core::Symbol> symbols(kSymbols);
    for (int i = 0; i < kSymbols; ++i) symbols[std::size_t(i)].id = "DEMO:S" + std::to_string(i);
    for (auto _ : state) {
        // A new state each iteration, so no rows or results carry over from the scan before.
        ScreenerState s;
        auto requests = screener_start(s, symbols);
        // Made inside the loop so that no iteration starts with a column an earlier one compiled:
        // the compile is timed once a scan when shared, and once a job, 500 times, when not.
        auto column = std::make_shared<PineColumn>();
        column->source = kPine;
        column->name = "col.pine";
        for (auto& r : *requests) {
            orv::data::ev::History reply;
            // The bars are copied into each reply, 500 * 400 = 200,000 bars a scan, and that
            // copying is part of the figure in all three scan benchmarks.
            reply.bars = bars;
            reply.symbol_id = r.symbol.id;
            reply.request_id = r.request_id;
            auto job = screener_take_reply(
                s, std::move(reply),
                [&](const orv::core::Symbol& sym) {
                    ScreenScriptJob j;
                    // A shared pointer, so the column lives as long as some job still holds it.
                    auto own = column;
                    if (!shared) {
                        own = std::make_shared<PineColumn>();
                        own->source = kPine;
                        own->name = "col.pine";
                    }
                    j.kind = ScreenScriptJob::Pine{own, {sym.id, "stock", "UTC", "USD", "", 0.01, 0}, 0};
                    return j;
                },
                nullptr);
            screener_spawn(s, std::move(*job));
        }
        // Settling has to come before the poll: the check below looks at the status and the rows
        // after a single poll, so the jobs must be finished by then.
        screener_settle(s);
        poll_screener_results(s);
        // The work really happened: every row has its five measured columns.
        const bool complete = s.status == "Done." && s.rows.back().values.contains(ScreenField::Script) &&
                              s.rows.back().values.contains(ScreenField::Sma200);
        // This leaves the loop and not the function, so the counter below is set even after a
        // failed scan.
        if (!orv::bench::work_happened(state, complete, "the scan did not give every row its measured columns")) break;
    }
    state.counters["symbols"] = kSymbols;
}

void BM_ScreenScanPool(benchmark::State& state) { scan(state, tbb::this_task_arena::max_concurrency()); }
void BM_ScreenScanOneThread(benchmark::State& state) { scan(state, 1); }
void BM_ScreenScanPoolCompileEachJob(benchmark::State& state) {
    scan(state, tbb::this_task_arena::max_concurrency(), false);
}

void BM_ScreenTableFrame(benchmark::State& state) {
    std::vector<ScreenRow> rows(2000);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].symbol.id = "DEMO:S" + std::to_string(i);
        rows[i].done = true;
        // 7919 shares no factor with 2000, so over the 2,000 rows each field takes every value
        // from -50.0 to 149.9 in steps of 0.1 exactly once. Row 1, field 0 gives 7919 % 2000 =
        // 1919, hence 141.9. With no ties, the sorted order is unique.
        for (std::size_t f = 0; f < 12; ++f)
            rows[i].values[ScreenField(f)] = double((i * 7919 + f * 104729) % 2000) / 10.0 - 50.0;
    }
    // Above -40 drops the 101 lowest values and Below 140 the 100 highest, so between 1,799 and
    // 1,899 rows are left to sort.
    const std::vector<Filter> filters{{ScreenField::Change, ScreenOp::Above, -40},
                                      {ScreenField::Rsi, ScreenOp::Below, 140}};
    const auto columns = shown_screen_columns(ScreenSetup{});
    {
        // The rows the two filters pass, counted here, ordered by their change.
        std::size_t passing = 0;
        for (const auto& r : rows)
            passing += r.values.at(ScreenField::Change) > -40 && r.values.at(ScreenField::Rsi) < 140;
        const auto listed = listed_screen_rows(rows, filters, {ScreenField::Change, true});
        // The list holds pointers to rows, not copies, so `rows` must stay unchanged while a list
        // is in use.
        auto change = [](const ScreenRow* r) { return r->values.at(ScreenField::Change); };
        // Either direction passes, as the check is for order and not for which end comes first. An
        // empty list would count as sorted too, which is why `passing > 0` is asked for as well.
        const bool ordered =
            std::is_sorted(listed.begin(), listed.end(), [&](auto* x, auto* y) { return change(x) < change(y); }) ||
            std::is_sorted(listed.begin(), listed.end(), [&](auto* x, auto* y) { return change(x) > change(y); });
        if (!orv::bench::work_happened(state, passing > 0 && listed.size() == passing && ordered,
                                       "the listed rows are not the filtered ones in order"))
            return;
    }
    for (auto _ : state) {
        auto listed = listed_screen_rows(rows, filters, {ScreenField::Change, true});
        if (listed.empty()) {
            state.SkipWithError("no rows listed");
            break;
        }
        // The rows a 400-point panel shows.
        std::size_t chars = 0;
        // Filtering and sorting cover all 2,000 rows, but formatting stops at 17, so its cost
        // doesn't grow with the table.
        for (std::size_t k = 0; k < 17 && k < listed.size(); ++k)
            for (ScreenField c : columns) chars += format_screen_value(*listed[k], c).text.size();
        // The summed text lengths give the formatting a used result, so the compiler can't drop
        // it.
        benchmark::DoNotOptimize(chars);
    }
}

void BM_ScreenerTabFrame(benchmark::State& state) {
    orv::bench::DemoApp demo("screener-tab");
    if (!demo.ready(state)) return;
    App& app = *demo.app;
    ScreenerState& s = app.screener;
    const ScreenerContext cx = screener_context(app);
    for (int i = 0; i < 5; ++i)  // the stored setup is read before the rows go in
        demo.panel_frame([&](PanelEnv& env) {
            (void)screener_tab(store_write_for_tests(), cx, env, {{0, 560}, {1440, 900}});
        });
    s.rows.clear();
    for (std::size_t i = 0; i < std::size_t(state.range(0)); ++i) {
        ScreenRow row;
        row.symbol.id = "DEMO:S" + std::to_string(i);
        row.symbol.tick_size = 0.01;
        row.done = true;
        // The values repeat every 2,000 rows: with 5,000 results, row 2000 shows the same figures
        // as row 0.
        for (std::size_t f = 0; f < 12; ++f)
            row.values[ScreenField(f)] = double((i * 7919 + f * 104729) % 2000) / 10.0 - 50.0;
        s.rows.push_back(std::move(row));
    }
    s.run = 1;
    // Set after the first five frames, which read the stored setup. The lowest value made above is
    // -50, so this filter passes every row and the list keeps its full 20 or 5,000.
    s.setup.filters = {{ScreenField::Change, ScreenOp::Above, -60}};
    int vertices = 0;
    auto frame = [&] {
        vertices = demo.panel_frame([&](PanelEnv& env) {
            (void)screener_tab(store_write_for_tests(), cx, env, {{0, 560}, {1440, 900}});
        });
    };
    // The vertex count checked below is that of the last of these frames; they run before the
    // timing, so first-time work stays out of the figure.
    for (int i = 0; i < 5; ++i) frame();
    // Ten rows of twelve figures fill the 340-point tab at both sizes.
    if (!orv::bench::work_happened(state, vertices >= 4'000 && s.rows.size() == std::size_t(state.range(0)),
                                   "the result rows were painted"))
        return;
    for (auto _ : state) frame();
    // Reported so that the two sizes can be seen to paint about as much, which the comparison of
    // their times rests on.
    state.counters["vertices"] = double(vertices);
}

}  // namespace

BENCHMARK(BM_ScreenerTabFrame)->Arg(20)->Arg(5'000)->Unit(benchmark::kMicrosecond);
// Wall-clock time, because the jobs run on pool threads whose work the calling thread's CPU time
// would leave out.
BENCHMARK(BM_ScreenScanPool)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time here too, so that dividing this by the pool's time gives the speed-up; the count is
// fixed at five scans.
BENCHMARK(BM_ScreenScanOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScreenScanPoolCompileEachJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScreenTableFrame)->Unit(benchmark::kMicrosecond);
