// The watchlist panel: one frame of the panel alone with 20, 200 and 20,000
// quoted symbols (the rows in view formatted, measured and painted into the
// toolkit's draw list; a long list should cost about what a short one does:
// 20 rows leave the panel part empty, 200 fill it as 20,000 do), and one
// sort of a 200-symbol list by a column.
#include "app/panels.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/watchlists/watchlist_actions.hpp"
#include "app/watchlists/watchlist_panel.hpp"
#include "bench/bench_check.hpp"
#include "bench/bench_demo_app.hpp"
#include "app/hub_events_state.hpp"
#include "app/watchlists/watchlists_state.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

namespace {

using namespace orv::app;

constexpr int kSortSymbols = 200;

std::vector<WatchlistItem> many_symbols(std::unordered_map<std::string, LiveQuote>& quotes, int count) {
    std::vector<WatchlistItem> items;
    for (int i = 0; i < count; ++i) {
        if (i % 50 == 0) items.emplace_back(WatchlistSection{"Group " + std::to_string(i / 50), false});
        orv::core::Symbol s;
        s.id = "NASDAQ:SYM" + std::to_string(i);
        s.description = "Company " + std::to_string(i);
        s.tick_size = i % 3 == 0 ? 0.01 : 0.0001;
        quotes[s.id] = LiveQuote{100.0 + i * 1.37, 100.0 + i * 1.31};
        items.emplace_back(std::move(s));
    }
    return items;
}

void BM_WatchlistPanelFrame(benchmark::State& state) {
    orv::bench::DemoApp demo("watchlist");
    if (!demo.ready(state)) return;
    App& app = *demo.app;
    const int count = int(state.range(0));
    app.watchlists.lists[0].items = many_symbols(app.hub_state.live_quotes, count);
    const std::size_t items = app.watchlists.lists[0].items.size();
    int vertices = 0;
    auto frame = [&] {
        vertices = demo.panel_frame([&](PanelEnv& env) {
            (void)watchlist_panel(watchlist_panel_context(app), env, {{1100, 50}, {1400, 880}});
        });
    };
    for (int i = 0; i < 20; ++i) frame();
    // The rows really were painted: a few hundred glyph quads at least.
    if (!orv::bench::work_happened(state, vertices >= 800 && app.watchlists.lists[0].items.size() == items,
                                   "the watchlist panel painted its rows"))
        return;
    for (auto _ : state) frame();
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_WatchlistPanelFrame)->Arg(20)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);

void BM_WatchlistSortByChange(benchmark::State& state) {
    std::unordered_map<std::string, LiveQuote> quotes;
    const std::vector<WatchlistItem> start = many_symbols(quotes, kSortSymbols);
    const QuoteLookup lookup = [&](std::string_view id) -> std::optional<QuotePair> {
        const auto it = quotes.find(std::string(id));
        if (it == quotes.end()) return std::nullopt;
        return QuotePair{it->second.last, it->second.prev_close};
    };
    std::vector<WatchlistItem> items = start;
    sort_watchlist_items(items, 2, lookup);
    if (std::get<orv::core::Symbol>(items[1]).id == std::get<orv::core::Symbol>(start[1]).id) {
        state.SkipWithError("sorting by change left the list as it was");
        return;
    }
    for (auto _ : state) {
        items = start;
        sort_watchlist_items(items, 2, lookup);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_WatchlistSortByChange)->Unit(benchmark::kMicrosecond);

}  // namespace
